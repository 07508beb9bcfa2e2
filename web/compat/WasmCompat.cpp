// What this emscripten's C library declares or needs but does not have, for the WebAssembly
// programs alone: each does the least that keeps the shared code's own fallbacks working.
#include "WasmCompat.hpp"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>

extern "C" {

int renameat2(int, const char*, int, const char*, unsigned int) {
    errno = ENOSYS;
    return -1;
}

// The random device is backed by the page's (or node's) cryptographic random numbers.
ssize_t getrandom(void* buffer, size_t length, unsigned int) {
    static int device = -1;
    if (device < 0) device = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (device < 0) return -1;
    return ::read(device, buffer, length);
}

// The in-memory file system keeps no extended attributes: there is nothing to list, read or
// copy, as on a file system without them.
ssize_t flistxattr(int, char*, size_t) { return 0; }
ssize_t llistxattr(const char*, char*, size_t) { return 0; }
ssize_t fgetxattr(int, const char*, void*, size_t) {
    errno = ENODATA;
    return -1;
}
ssize_t lgetxattr(const char*, const char*, void*, size_t) {
    errno = ENODATA;
    return -1;
}
int fsetxattr(int, const char*, const void*, size_t, int) {
    errno = ENOTSUP;
    return -1;
}

// No thread of the page is ever parked by a signal.
int pthread_kill(pthread_t, int) { return ENOSYS; }

}  // extern "C"
