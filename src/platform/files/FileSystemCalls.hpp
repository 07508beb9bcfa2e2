#pragma once
#include <cstddef>

#include <sys/types.h>

namespace qv {

// The system's calls around a written file, the one seam of the file writer and reader:
// a test replaces one to make it fail or to look at what it is asked. Each has the system
// call's arguments and its way of failing (-1 and errno). Where the system lacks a call (the
// browser build has no exclusive rename, no getrandom and no extended attributes), the call
// here fails with ENOSYS or ENOTSUP, which the writer takes as "not on this file system".
struct FileSystemCalls {
    // The creation of a temporary and the opening of a source, with the flags and mode asked.
    int (*openat)(int directory, const char* path, int flags, mode_t mode);
    ssize_t (*write)(int fd, const void* bytes, std::size_t count);
    int (*fsync)(int fd);
    int (*fchmod)(int fd, mode_t mode);
    // The rename into place; renameNoReplace fails with EEXIST when something stands at `to`.
    int (*renameat)(int fromDirectory, const char* from, int toDirectory, const char* to);
    int (*renameNoReplace)(int fromDirectory, const char* from, int toDirectory, const char* to);
    // Extended attributes of an open file, and of a path without following a last link.
    ssize_t (*flistxattr)(int fd, char* names, std::size_t size);
    ssize_t (*fgetxattr)(int fd, const char* name, void* value, std::size_t size);
    ssize_t (*llistxattr)(const char* path, char* names, std::size_t size);
    ssize_t (*lgetxattr)(const char* path, const char* name, void* value, std::size_t size);
    int (*fsetxattr)(int fd, const char* name, const void* value, std::size_t size, int flags);
    int (*fremovexattr)(int fd, const char* name);
    // Random bytes from the kernel.
    ssize_t (*getrandom)(void* bytes, std::size_t count, unsigned flags);
};

// The calls the writer and reader make: the system's, unless a test has changed them.
extern FileSystemCalls fileSystemCalls;
// The system's own, for a test to put back.
FileSystemCalls systemFileCalls();

}  // namespace qv
