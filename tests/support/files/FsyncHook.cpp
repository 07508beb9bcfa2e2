// Preloaded into qvtool by end-to-end tests that need its flush to the disk or its writes to
// go otherwise:
//   QV_FSYNC=stop       stops the process (SIGSTOP) at each fsync, so that a test can signal it
//                       while its file is written but not yet in place;
//   QV_FSYNC=fail       makes every fsync fail with EIO;
//   QV_FSYNC=hold:PATH  at each fsync creates PATH.held and waits until PATH.go exists (a
//                       minute at most), so that a test can run a second writer meanwhile;
//   QV_WRITE=zero       makes every write to a regular file other than the standard streams
//                       return 0, as some network and user-space file systems do when full.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void holdUntilGo(const std::string& path) {
    const int held = ::open((path + ".held").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (held >= 0) ::close(held);
    for (int waited = 0; waited < 60000 && ::access((path + ".go").c_str(), F_OK) != 0; ++waited) ::usleep(1000);
}

}  // namespace

extern "C" int fsync(int fd) {
    const char* how = std::getenv("QV_FSYNC");
    if (how != nullptr && std::strcmp(how, "stop") == 0) ::raise(SIGSTOP);
    if (how != nullptr && std::strcmp(how, "fail") == 0) {
        errno = EIO;
        return -1;
    }
    if (how != nullptr && std::strncmp(how, "hold:", 5) == 0) holdUntilGo(how + 5);
    using Fsync = int (*)(int);
    static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
    const char* how = std::getenv("QV_WRITE");
    struct stat st {};
    if (how != nullptr && std::strcmp(how, "zero") == 0 && fd > 2 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        return 0;
    }
    using Write = ssize_t (*)(int, const void*, size_t);
    static const auto real = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
    return real(fd, bytes, count);
}
