// Preloaded into qvtool by end-to-end tests that need its flush to the disk to go otherwise:
// QV_FSYNC=stop stops the process (SIGSTOP) at each fsync, so that a test can signal it while
// its file is written but not yet in place; QV_FSYNC=fail makes every fsync fail with EIO.
#include <dlfcn.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" int fsync(int fd) {
    const char* how = std::getenv("QV_FSYNC");
    if (how != nullptr && std::strcmp(how, "stop") == 0) ::raise(SIGSTOP);
    if (how != nullptr && std::strcmp(how, "fail") == 0) {
        errno = EIO;
        return -1;
    }
    using Fsync = int (*)(int);
    static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}
