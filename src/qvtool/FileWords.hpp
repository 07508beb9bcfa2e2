#pragma once
#include <sys/types.h>

#include <string>

#include "base/RuntimeFailure.hpp"

namespace qv::tool {

// qvtool says a failed file operation in the program's words: the short message the
// program's screen shows ("File not found", "Disk full"), then the reason its Reason row
// gives, where there is more to say.

// "File not found: No such file or directory" for ENOENT, and so on.
std::string errorWords(int error, const char* missing = "File not found");
// A failure of the safe reader or writer: its message, and its reason where that says more.
std::string failureWords(const RuntimeFailure& failure);
// What a file that is not a regular file is ("a directory", "a FIFO", "a device").
std::string kindWords(mode_t mode);

}  // namespace qv::tool
