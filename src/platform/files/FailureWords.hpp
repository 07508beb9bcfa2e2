#pragma once
#include <string>

#include <sys/types.h>

namespace qv {

// The words both programs use for a failed file operation: one vocabulary, so that the
// program and qvtool say the same failure the same way.

// The short message for a host error number ("File not found", "Path not found", "Permission
// denied", "Disk full", "Bad file name", "Device unavailable", "Device I/O error"); `missing`
// stands for ENOENT.
std::string shortMessageFor(int error, const char* missing = "File not found");

// What a file that is not a regular file is, in the words a user knows ("a directory",
// "a FIFO", "a device", "a socket", "a symbolic link", "a special file").
std::string kindOf(mode_t mode);

}  // namespace qv
