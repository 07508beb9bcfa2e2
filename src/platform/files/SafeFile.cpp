#include "platform/files/SafeFile.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/files/Destination.hpp"
#include "platform/signals/ExitCleanup.hpp"
#include "platform/files/FailureWords.hpp"
#include "platform/files/FileSystemCalls.hpp"
#include "platform/files/KeptAccess.hpp"
#include "platform/files/Temporaries.hpp"

namespace qv {

namespace {

constexpr std::size_t kFirstReserve = 1 << 20;
constexpr std::size_t kChunk = 1 << 16;

// Writes to the temporary file; commit puts it in the destination's place.
class SafeOutputFile : public OutputFile {
public:
    // The temporary is registered with the exit cleanup already (see createSafeFile).
    SafeOutputFile(int fd, int directoryFd, std::string temporary, const Destination& d, bool secret,
                   IfExists ifExists)
        : fd_(fd), directoryFd_(directoryFd), temporary_(std::move(temporary)), name_(d.name), ifExists_(ifExists), secret_(secret) {}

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
        // The destination was checked when the file was created, which may have been minutes
        // ago (the program asks for a message meanwhile): whatever came to stand there since
        // must not be replaced unless it is a regular file. The temporary's access is given
        // only now, complete, from what it replaces now: until here no one else could open it.
        // The lock stays, on the descriptor written, until the file is in place.
        if (ifExists_ == IfExists::Refuse) {
            giveAccess(nullptr);
            putInPlaceWithoutReplacing();
        } else {
            struct stat st {}, directory {};
            const bool exists = ::fstatat(directoryFd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
            if (exists) {
                if (!S_ISREG(st.st_mode)) {
                    failed(FileFailure("Permission denied", kindOf(st.st_mode) + " now stands there, not a regular file"));
                }
                if (::fstat(directoryFd_, &directory) == 0 && !trustedIn(directory, st)) failed(untrusted(st));
            }
            giveAccess(exists ? &st : nullptr);
            if (fileSystemCalls.renameat(directoryFd_, temporary_.c_str(), directoryFd_, name_.c_str()) != 0) {
                fail(errno, "cannot put the written file in its place");
            }
        }
        committed_ = true;
        unregisterTemporaryFile(directoryFd_, temporary_);
        ::close(std::exchange(fd_, -1));
        // Best effort: make the rename itself durable.
        ::fsync(directoryFd_);
    }

    std::string accessNotice() const override { return notice_; }

private:
    static constexpr std::size_t kBufferSize = 1 << 16;

    // The file was looked for when it was created; whatever came to stand there since must
    // stay. The kernel's exclusive rename closes the gap between a look and the rename; a file
    // system that cannot do it gets the look just before the plain rename, the best it offers.
    void putInPlaceWithoutReplacing() {
        if (fileSystemCalls.renameNoReplace(directoryFd_, temporary_.c_str(), directoryFd_, name_.c_str()) == 0) return;
        if (errno == EEXIST) failed(FileFailure("Permission denied", "exists already"));
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) fail(errno, "cannot put the written file in its place");
        struct stat st {};
        if (::fstatat(directoryFd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) failed(FileFailure("Permission denied", "exists already"));
        if (errno != ENOENT) fail(errno, "cannot put the written file in its place");
        if (fileSystemCalls.renameat(directoryFd_, temporary_.c_str(), directoryFd_, name_.c_str()) != 0) {
            fail(errno, "cannot put the written file in its place");
        }
    }

    // The access of the file it replaces (earlier), or a new file's.
    void giveAccess(const struct stat* earlier) {
        try {
            if (earlier != nullptr) {
                Destination d;
                d.name = name_;
                d.exists = true;
                d.st = *earlier;
                notice_ = keepAccess(directoryFd_, d, fd_, secret_);
            } else {
                notice_ = giveNewAccess(directoryFd_, fd_, secret_);
            }
        } catch (const FileFailure& failure) {
            failed(failure);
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
        unregisterTemporaryFile(directoryFd_, temporary_);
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
            const ssize_t n = fileSystemCalls.write(fd_, buffer_.data() + done, buffer_.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                fail(errno, "write failed");
            }
            // Nothing written for bytes offered (some network and user-space file systems
            // when full): writing again would loop for ever, so it is a full disk.
            if (n == 0) fail(ENOSPC, "write failed");
            done += static_cast<std::size_t>(n);
        }
        buffer_.clear();
    }

    int fd_;
    int directoryFd_;
    std::string temporary_;
    std::string name_;
    std::string buffer_;
    std::string notice_;  // what of the replaced file's access could not be kept
    std::unique_ptr<FileFailure> failure_;
    IfExists ifExists_;
    bool secret_;
    bool committed_ = false;
    bool discarded_ = false;
};

}  // namespace

std::string readRegularFile(const std::string& path, std::size_t atMost) {
    // Looked at before it is opened, so that a device is never opened at all (opening some
    // rewinds a tape or hangs up a line); fstat then checks what was really opened.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) failWith(errno, "File not found");
    if (!S_ISREG(st.st_mode)) throw notARegularFile(st.st_mode);
    const int fd = fileSystemCalls.openat(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) failWith(errno, "File not found");
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const mode_t mode = st.st_mode;
        ::close(fd);
        throw notARegularFile(mode);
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
    int directoryFd = -1;
    const Destination d = examineDestination(path, ifExists, directoryFd);
    std::string temporary;
    int fd = -1;
    try {
        removeStaleTemporaries(directoryFd, d.name);
        fd = createTemporary(directoryFd, d.name, temporary);
    } catch (...) {
        ::close(directoryFd);
        throw;
    }
    // Registered before a byte is written: a temporary the exit cleanup would not know of is
    // not written at all.
    if (!registerTemporaryFile(directoryFd, temporary)) {
        ::close(fd);
        ::unlinkat(directoryFd, temporary.c_str(), 0);
        ::close(directoryFd);
        throw FileFailure("Bad file name", "cannot be registered for removal at an abnormal exit");
    }
    return std::make_unique<SafeOutputFile>(fd, directoryFd, temporary, d, secret, ifExists);
}

std::string accessNotice(const OutputFile& file) { return file.accessNotice(); }

}  // namespace qv
