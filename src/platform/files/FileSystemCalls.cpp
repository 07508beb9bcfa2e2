#include "platform/files/FileSystemCalls.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#ifndef __EMSCRIPTEN__
#include <sys/random.h>
#include <sys/xattr.h>
#endif

namespace qv {
namespace {

int openAt(int directory, const char* path, int flags, mode_t mode) { return ::openat(directory, path, flags, mode); }

#ifndef __EMSCRIPTEN__

int renameNoReplace(int fromDirectory, const char* from, int toDirectory, const char* to) {
    return ::renameat2(fromDirectory, from, toDirectory, to, RENAME_NOREPLACE);
}
ssize_t randomBytes(void* bytes, std::size_t count, unsigned flags) { return ::getrandom(bytes, count, flags); }
int removeAttribute(int fd, const char* name) { return ::fremovexattr(fd, name); }

#else

// The browser's system has no exclusive rename and no extended attributes: the writer falls
// back to a look before the plain rename, and keeps no attributes (its files have none).
int renameNoReplace(int, const char*, int, const char*) {
    errno = ENOSYS;
    return -1;
}
ssize_t flistxattr(int, char*, std::size_t) {
    errno = ENOTSUP;
    return -1;
}
ssize_t fgetxattr(int, const char*, void*, std::size_t) {
    errno = ENOTSUP;
    return -1;
}
ssize_t llistxattr(const char*, char*, std::size_t) {
    errno = ENOTSUP;
    return -1;
}
ssize_t lgetxattr(const char*, const char*, void*, std::size_t) {
    errno = ENOTSUP;
    return -1;
}
int fsetxattr(int, const char*, const void*, std::size_t, int) {
    errno = ENOTSUP;
    return -1;
}
int removeAttribute(int, const char*) {
    errno = ENOTSUP;
    return -1;
}
// Its random device stands in for getrandom.
ssize_t randomBytes(void* bytes, std::size_t count, unsigned) {
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const ssize_t n = ::read(fd, bytes, count);
    ::close(fd);
    return n;
}

#endif

#ifndef __EMSCRIPTEN__
constexpr FileSystemCalls kSystemCalls = {openAt,         ::write,      ::fsync,       ::fchmod,     ::renameat,
                                          renameNoReplace, ::flistxattr, ::fgetxattr,   ::llistxattr, ::lgetxattr,
                                          ::fsetxattr,    removeAttribute, randomBytes};
#else
constexpr FileSystemCalls kSystemCalls = {openAt,         ::write,    ::fsync,   ::fchmod,   ::renameat,
                                          renameNoReplace, flistxattr, fgetxattr, llistxattr, lgetxattr,
                                          fsetxattr,      removeAttribute, randomBytes};
#endif

}  // namespace

FileSystemCalls systemFileCalls() { return kSystemCalls; }

FileSystemCalls fileSystemCalls = kSystemCalls;

}  // namespace qv
