#include "platform/files/Temporaries.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/files/Destination.hpp"
#include "platform/files/FailureWords.hpp"
#include "platform/files/FileSystemCalls.hpp"

namespace qv {

namespace {

constexpr std::size_t kNameKept = 200;     // of the destination's name, in a temporary's name
constexpr std::size_t kRandomDigits = 16;  // 64 bits from the kernel, in hex
constexpr int kMostRefusedLocks = 8;       // new temporaries someone else opened first, before giving up

// Built by appending: g++ 12's -Wrestrict takes "." + a temporary string for an overlapping copy.
std::string temporaryPrefix(const std::string& name) {
    std::string prefix = ".";
    prefix.append(name, 0, kNameKept);
    return prefix + ".qv-";
}

// A temporary's name ends in random digits from the kernel: a name another user cannot guess
// ahead, so cannot take ahead, and that no other writer (in another container, with the same
// process id) makes too.
std::string randomDigits() {
    unsigned char bytes[kRandomDigits / 2];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = fileSystemCalls.getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            failWith(errno, "Path not found", "cannot make a name for a file beside it");
        }
        got += static_cast<std::size_t>(n);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string digits;
    for (const unsigned char b : bytes) {
        digits += kHex[b >> 4];
        digits += kHex[b & 15];
    }
    return digits;
}

// Whether the entry is named as the writer names a temporary of this destination.
bool isTemporaryName(const std::string& entry, const std::string& prefix) {
    return entry.size() == prefix.size() + kRandomDigits && entry.compare(0, prefix.size(), prefix) == 0 &&
           std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// An open-file-description lock on the whole file, without waiting. Such a lock belongs to the
// open file, not to the process: it is seen across PID namespaces (a process id is not), and
// a second open of the same file in this process does not share it.
bool lockWhole(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

// A temporary file of this destination left by a process that was killed before it could
// clean up (SIGKILL, a power cut) holds a copy of what was being written, plain text perhaps.
// Its writer held a lock on it for as long as it wrote, so a temporary whose lock can be taken
// has no writer any more; one whose lock cannot is being written (by this process or another,
// whatever its id) and stays. Only regular files of our own user are touched, each checked
// again once opened (it must be the file looked at) and once locked (it must still stand there).
void removeStaleTemporaries(int directoryFd, const std::string& name) {
    // A descriptor of its own for the listing (closedir closes it); not dup, which some
    // systems make by opening the path again.
    const int listFd = ::openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return;
    DIR* dir = ::fdopendir(listFd);
    if (dir == nullptr) {
        ::close(listFd);
        return;
    }
    const std::string prefix = temporaryPrefix(name);
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(dir)) {
        if (isTemporaryName(entry->d_name, prefix)) candidates.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const auto& entryName : candidates) {
        struct stat seen {};
        if (::fstatat(directoryFd, entryName.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(seen.st_mode) || seen.st_uid != ::geteuid()) continue;
        // Read access takes a read lock, which the writer's write lock refuses just the same;
        // a temporary of mode 0200 can only be opened for writing.
        short type = F_RDLCK;
        int fd = ::openat(directoryFd, entryName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno == EACCES) {
            type = F_WRLCK;
            fd = ::openat(directoryFd, entryName.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        }
        if (fd < 0) continue;
        struct stat opened {}, now {};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && sameFile(seen, opened) && lockWhole(fd, type) &&
            ::fstatat(directoryFd, entryName.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(now, opened)) {
            ::unlinkat(directoryFd, entryName.c_str(), 0);
        }
        ::close(fd);
    }
}

// A fresh temporary file beside the destination, ours alone (O_EXCL, mode 0600, so that no
// other user can open it: its access is given only when it is complete) and locked for as long
// as it is written. A name that is taken is tried again with new digits, as often as it takes:
// a bound would be a number of names another user could take. A lock that is refused on a file
// just created means someone opened it first (a sweep that took it for stale, or root): the
// file is removed, if its name still stands for it, and a new name tried, a few times only, for
// whoever holds each new file as it appears would otherwise keep the writer going for ever. A
// file system without such locks has none for a sweep to take either, so nothing there is ever
// taken for stale and the file is written unlocked.
int createTemporary(int directoryFd, const std::string& name, std::string& temporary) {
    const std::string prefix = temporaryPrefix(name);
    for (int refused = 0;;) {
        temporary = prefix + randomDigits();
        const int fd = fileSystemCalls.openat(directoryFd, temporary.c_str(),
                                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            failWith(errno, "Path not found", "cannot create a file beside it");
        }
        const bool locked = lockWhole(fd, F_WRLCK);
        if (!locked && errno != EAGAIN && errno != EACCES) return fd;
        struct stat mine {}, named {};
        const bool standsThere = ::fstat(fd, &mine) == 0 &&
                                 ::fstatat(directoryFd, temporary.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                                 sameFile(mine, named);
        if (locked && standsThere) return fd;
        if (standsThere) ::unlinkat(directoryFd, temporary.c_str(), 0);
        ::close(fd);
        if (++refused == kMostRefusedLocks) {
            throw FileFailure("Permission denied", "cannot lock a file beside it: another process opens each one first");
        }
    }
}

}  // namespace qv
