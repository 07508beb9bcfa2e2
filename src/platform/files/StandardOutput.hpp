#pragma once
#include <string_view>

namespace qv {

// Writes the text to standard output and flushes it. Returns 0; or, when it could not be
// written (a full disk, a closed pipe), writes "PROGRAM: cannot write to standard output:
// MESSAGE: REASON" (shortMessageFor's words, then the host's) on standard error and returns 1.
int writeStandardOutput(std::string_view program, std::string_view text);

}  // namespace qv
