#pragma once
#include <string>

#include "base/RuntimeFailure.hpp"

namespace qv::tool {

// qvtool says a failed file operation in the program's words (platform/files/FailureWords):
// the short message the program's screen shows ("File not found", "Disk full"), then the
// reason its Reason row gives, where there is more to say. What a file is that is not a
// regular one is kindOf's ("a directory", "a FIFO", "a device").

// "File not found: No such file or directory" for ENOENT, and so on.
std::string errorWords(int error, const char* missing = "File not found");
// A failure of the safe reader or writer: its message, and its reason where that says more.
std::string failureWords(const RuntimeFailure& failure);

}  // namespace qv::tool
