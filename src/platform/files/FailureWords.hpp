#pragma once
#include <string>

#include <sys/types.h>

#include "base/RuntimeFailure.hpp"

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

// A file operation that was refused. what() is the short message the program's failure trap
// knows ("File not found", "Path not found", "Permission denied", "Disk full", ...); reason
// says in full what is wrong, for a user who sees it next to the file's name ("a FIFO, not a
// regular file", "read-only (mode 0444)", "write failed: File too large").
struct FileFailure : RuntimeFailure {
    FileFailure(const std::string& message, std::string reason);
    std::string reason;
};

// The reason of a failure: FileFailure's reason, or what() for any other failure.
std::string reasonOf(const RuntimeFailure& failure);

// The failure for a host error number: its short message (`missing` for ENOENT), its reason
// the host's own words, after what was being done when `doing` says it.
FileFailure failureFor(int error, const char* missing, const std::string& doing = "");
[[noreturn]] void failWith(int error, const char* missing, const std::string& doing = "");

// "Permission denied", because what stands there (by its mode) is not a regular file.
FileFailure notARegularFile(mode_t mode);

}  // namespace qv
