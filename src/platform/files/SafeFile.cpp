#include "platform/files/SafeFile.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/files/ExitCleanup.hpp"

namespace qv {

FileSystemCalls fileSystemCalls = {::fsync, ::renameat};

namespace {

constexpr std::size_t kNameKept = 200;      // of the destination's name, in a temporary's name
constexpr std::size_t kFirstReserve = 1 << 20;
constexpr std::size_t kChunk = 1 << 16;

// The failure for a host error number, its reason said as the host says it, after what was
// being done when there is more to say than that.
FileFailure failureFor(int error, const char* missing, const std::string& doing = "") {
    const std::string text = std::strerror(error);
    return FileFailure(shortMessageFor(error, missing), doing.empty() ? text : doing + ": " + text);
}

[[noreturn]] void failWith(int error, const char* missing, const std::string& doing = "") {
    throw failureFor(error, missing, doing);
}

// What a file that is not a regular file is, in the words a user knows.
std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

[[noreturn]] void refuseKind(mode_t mode) {
    throw FileFailure("Permission denied", kindOf(mode) + ", not a regular file");
}

std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

bool inGroup(gid_t gid) {
    if (gid == ::getegid()) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Root may write any file, so access() cannot tell a file that its owner made read-only; the
// mode bits can. Root is held to a write bit anywhere, everyone else to the bits that apply.
bool writableByModeBits(const struct stat& st) {
    const uid_t uid = ::geteuid();
    if (uid == 0) return (st.st_mode & 0222) != 0;
    if (st.st_uid == uid) return (st.st_mode & S_IWUSR) != 0;
    if (inGroup(st.st_gid)) return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

// The destination as the writer sees it: the directory it stands in, its name there and
// what stands there now.
struct Destination {
    std::string directory;
    std::string name;
    bool exists = false;
    struct stat st {};
};

void splitPath(const std::string& path, Destination& d) {
    const std::size_t slash = path.rfind('/');
    d.directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    d.name = slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void refuseExisting() { throw FileFailure("Permission denied", "exists already"); }

Destination examineDestination(const std::string& path, IfExists ifExists) {
    if (path.empty()) throw FileFailure("Bad file name", "an empty file name");
    Destination d;
    std::string target = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) failWith(errno, "Path not found");
    } else if (ifExists == IfExists::Refuse) {
        refuseExisting();
    } else if (S_ISLNK(st.st_mode)) {
        // Follow the link to the file it names: that file is replaced, the link stays.
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (resolved == nullptr) {
            if (errno == ENOENT) throw FileFailure("File not found", "a symbolic link to a file that does not exist");
            failWith(errno, "Path not found");
        }
        target = resolved;
        std::free(resolved);
        if (::lstat(target.c_str(), &st) != 0) failWith(errno, "Path not found");
        d.exists = true;
    } else {
        d.exists = true;
    }
    splitPath(target, d);
    if (d.name.empty() || d.name == "." || d.name == "..") {
        if (d.exists) refuseKind(st.st_mode);
        throw FileFailure("Bad file name", "not a file name");
    }
    if (d.exists) {
        if (!S_ISREG(st.st_mode)) refuseKind(st.st_mode);
        if (!writableByModeBits(st)) throw FileFailure("Permission denied", "read-only (mode " + octal(st.st_mode) + ")");
        d.st = st;
    }
    return d;
}

std::string temporaryPrefix(const std::string& name) { return "." + name.substr(0, kNameKept) + ".qv-"; }

// The path a temporary file is registered under with the exit cleanup. The sweep of stale
// temporaries asks for the same path to spare the ones this process is still writing, so both
// build it here.
std::string registeredPath(const std::string& directory, const std::string& temporary) {
    return directory + "/" + temporary;
}

// The process id in a temporary's name (".NAME.qv-PID-N"), or 0 when the name is not one.
pid_t writerOf(const std::string& entry, const std::string& prefix) {
    if (entry.compare(0, prefix.size(), prefix) != 0) return 0;
    const std::string rest = entry.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 1 == rest.size() || dash > 9) return 0;
    const auto digits = [](const std::string& s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1))) return 0;
    return static_cast<pid_t>(std::stol(rest.substr(0, dash)));
}

bool processGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// A temporary file of this destination left by a process that was killed before it could
// clean up (SIGKILL, a power cut) holds a copy of what was being written, plain text perhaps.
// It is removed when its writer has gone: no process of its id exists, or the id is ours
// (reused, as in a container that starts each run with the same ids) and this process is
// not writing it. Only regular files of our own user are touched.
void removeStaleTemporaries(int directoryFd, const std::string& directory, const std::string& name) {
    const int listFd = ::dup(directoryFd);
    if (listFd < 0) return;
    DIR* dir = ::fdopendir(listFd);
    if (dir == nullptr) {
        ::close(listFd);
        return;
    }
    const std::string prefix = temporaryPrefix(name);
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string entryName = entry->d_name;
        const pid_t pid = writerOf(entryName, prefix);
        if (pid <= 0) continue;
        const bool ours = pid == ::getpid();
        if (ours ? isRegisteredTemporaryFile(registeredPath(directory, entryName)) : !processGone(pid)) continue;
        struct stat st {};
        if (::fstatat(directoryFd, entryName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) stale.push_back(entryName);
    }
    ::closedir(dir);
    for (const auto& entryName : stale) ::unlinkat(directoryFd, entryName.c_str(), 0);
}

// A fresh temporary file beside the destination. O_EXCL makes it ours alone; the counter
// moves past any name that is taken.
int createTemporary(int directoryFd, const std::string& name, mode_t mode, std::string& temporary) {
    static std::atomic<unsigned> counter{0};
    const std::string prefix = temporaryPrefix(name) + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 1000; ++attempt) {
        temporary = prefix + std::to_string(counter++);
        const int fd = ::openat(directoryFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0) return fd;
        if (errno != EEXIST) failWith(errno, "Path not found", "cannot create a file beside it");
    }
    throw FileFailure("Permission denied", "cannot create a file beside it: every temporary name is taken");
}

// Writes to the temporary file; commit puts it in the destination's place.
class SafeOutputFile : public OutputFile {
public:
    SafeOutputFile(int fd, int directoryFd, const std::string& directory, std::string temporary, std::string name,
                   IfExists ifExists)
        : fd_(fd), directoryFd_(directoryFd), temporary_(std::move(temporary)), name_(std::move(name)),
          registered_(registeredPath(directory, temporary_)), ifExists_(ifExists) {
        registerTemporaryFile(registered_);
    }

    ~SafeOutputFile() override {
        if (!committed_) discard();
        if (directoryFd_ >= 0) ::close(directoryFd_);
    }

    void write(std::string_view bytes) override {
        checkUsable();
        buffer_.append(bytes);
        if (buffer_.size() >= kBufferSize) flushBuffer();
    }

    void commit() override {
        checkUsable();
        flushBuffer();
        // The data must be on the disk before the rename makes it the destination, or a crash
        // could leave an empty file where the earlier one stood.
        if (fileSystemCalls.fsync(fd_) != 0) fail(errno, "write failed");
        if (::close(std::exchange(fd_, -1)) != 0) fail(errno, "write failed");
        // The destination was checked when the file was created, which may have been minutes
        // ago (the program asks for a message meanwhile): whatever came to stand there since
        // must not be replaced unless it is a regular file.
        if (ifExists_ == IfExists::Refuse) {
            putInPlaceWithoutReplacing();
        } else {
            struct stat st {};
            if (::fstatat(directoryFd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
                failed(FileFailure("Permission denied", kindOf(st.st_mode) + " now stands there, not a regular file"));
            }
            if (fileSystemCalls.renameat(directoryFd_, temporary_.c_str(), directoryFd_, name_.c_str()) != 0) {
                fail(errno, "cannot put the written file in its place");
            }
        }
        committed_ = true;
        unregisterTemporaryFile(registered_);
        // Best effort: make the rename itself durable.
        ::fsync(directoryFd_);
    }

private:
    static constexpr std::size_t kBufferSize = 1 << 16;

    // The file was looked for when it was created; whatever came to stand there since must
    // stay. The kernel's exclusive rename closes the gap between a look and the rename; a file
    // system that cannot do it gets the look just before the plain rename, the best it offers.
    void putInPlaceWithoutReplacing() {
        if (::renameat2(directoryFd_, temporary_.c_str(), directoryFd_, name_.c_str(), RENAME_NOREPLACE) == 0) return;
        if (errno == EEXIST) failed(FileFailure("Permission denied", "exists already"));
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) fail(errno, "cannot put the written file in its place");
        struct stat st {};
        if (::fstatat(directoryFd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) failed(FileFailure("Permission denied", "exists already"));
        if (errno != ENOENT) fail(errno, "cannot put the written file in its place");
        if (fileSystemCalls.renameat(directoryFd_, temporary_.c_str(), directoryFd_, name_.c_str()) != 0) {
            fail(errno, "cannot put the written file in its place");
        }
    }

    void checkUsable() {
        if (failure_) throw *failure_;
        if (committed_ || fd_ < 0) throw FileFailure("Bad file number", "the file is already closed");
    }

    void discard() {
        if (discarded_) return;
        discarded_ = true;
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
        ::unlinkat(directoryFd_, temporary_.c_str(), 0);
        unregisterTemporaryFile(registered_);
    }

    // A failed file stays failed: every later write and the commit report the same failure,
    // and the temporary file is gone at once.
    [[noreturn]] void failed(const FileFailure& failure) {
        discard();
        failure_ = std::make_unique<FileFailure>(failure);
        throw failure;
    }
    [[noreturn]] void fail(int error, const char* doing) { failed(failureFor(error, "File not found", doing)); }

    void flushBuffer() {
        std::size_t done = 0;
        while (done < buffer_.size()) {
            const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                fail(errno, "write failed");
            }
            done += static_cast<std::size_t>(n);
        }
        buffer_.clear();
    }

    int fd_;
    int directoryFd_;
    std::string temporary_;
    std::string name_;
    std::string registered_;
    std::string buffer_;
    std::unique_ptr<FileFailure> failure_;
    IfExists ifExists_;
    bool committed_ = false;
    bool discarded_ = false;
};

}  // namespace

FileFailure::FileFailure(const std::string& message, std::string reason)
    : RuntimeFailure(message), reason(std::move(reason)) {}

std::string reasonOf(const RuntimeFailure& failure) {
    if (const auto* file = dynamic_cast<const FileFailure*>(&failure)) return file->reason;
    return failure.what();
}

std::string shortMessageFor(int error, const char* missing) {
    switch (error) {
        case ENOENT: return missing;
        case ENOTDIR:
        case ELOOP: return "Path not found";
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case ETXTBSY:
        case EBUSY: return "Permission denied";
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return "Disk full";
        case ENAMETOOLONG:
        case EINVAL:
        case EILSEQ: return "Bad file name";
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM: return "Device unavailable";
        default: return "Device I/O error";
    }
}

std::string readRegularFile(const std::string& path, std::size_t atMost) {
    // Looked at before it is opened, so that a device is never opened at all (opening some
    // rewinds a tape or hangs up a line); fstat then checks what was really opened.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) failWith(errno, "File not found");
    if (!S_ISREG(st.st_mode)) refuseKind(st.st_mode);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) failWith(errno, "File not found");
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const mode_t mode = st.st_mode;
        ::close(fd);
        refuseKind(mode);
    }
    try {
        std::string bytes = readDescriptor(fd, atMost);
        ::close(fd);
        return bytes;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

std::string readDescriptor(int fd, std::size_t atMost) {
    std::string bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        bytes.reserve(std::min({static_cast<std::size_t>(st.st_size), atMost, kFirstReserve}));
    }
    char chunk[kChunk];
    while (bytes.size() < atMost) {
        const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, atMost - bytes.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd p{fd, POLLIN, 0};
                ::poll(&p, 1, -1);
                continue;
            }
            failWith(errno, "File not found", "read failed");
        }
        if (n == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return bytes;
}

std::unique_ptr<OutputFile> createSafeFile(const std::string& path, bool secret, IfExists ifExists) {
    const Destination d = examineDestination(path, ifExists);
    const int directoryFd = ::open(d.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd < 0) failWith(errno, "Path not found");
    // A file that replaces another starts owner-only and takes the earlier file's mode below,
    // past the umask; a new one is created with the usual 0666 less the umask.
    std::string temporary;
    int fd = -1;
    try {
        removeStaleTemporaries(directoryFd, d.directory, d.name);
        fd = createTemporary(directoryFd, d.name, secret || d.exists ? 0600 : 0666, temporary);
    } catch (...) {
        ::close(directoryFd);
        throw;
    }
    auto file = std::make_unique<SafeOutputFile>(fd, directoryFd, d.directory, temporary, d.name, ifExists);
    if (d.exists) {
        // Owner and group first: changing them clears setuid and setgid bits. A user who may
        // not give the file away may still be able to keep its group.
        if (::fchown(fd, d.st.st_uid, d.st.st_gid) != 0) {
            [[maybe_unused]] const int kept = ::fchown(fd, static_cast<uid_t>(-1), d.st.st_gid);
        }
        // Never setuid, setgid or sticky: the bytes written are data, not the program that
        // may have stood there.
        const mode_t mode = secret ? 0600 : (d.st.st_mode & 0777);
        if (::fchmod(fd, mode) != 0) {
            const int error = errno;
            file.reset();
            failWith(error, "File not found", "cannot keep its permissions");
        }
    }
    return file;
}

}  // namespace qv
