#include "platform/files/SafeFile.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/files/ExitCleanup.hpp"
#include "platform/files/FailureWords.hpp"

namespace qv {

namespace {

int openAt(int directoryFd, const char* path, int flags, mode_t mode) { return ::openat(directoryFd, path, flags, mode); }

}  // namespace

FileSystemCalls fileSystemCalls = {::fsync, ::renameat, openAt, ::write, ::fsetxattr};

namespace {

constexpr std::size_t kNameKept = 200;      // of the destination's name, in a temporary's name
constexpr std::size_t kFirstReserve = 1 << 20;
constexpr std::size_t kChunk = 1 << 16;
constexpr std::size_t kRandomDigits = 16;   // 64 bits from the kernel, in hex
constexpr int kMostLinks = 40;              // links followed before a name is a loop, as the kernel counts

// The failure for a host error number, its reason said as the host says it, after what was
// being done when there is more to say than that.
FileFailure failureFor(int error, const char* missing, const std::string& doing = "") {
    const std::string text = std::strerror(error);
    return FileFailure(shortMessageFor(error, missing), doing.empty() ? text : doing + ": " + text);
}

[[noreturn]] void failWith(int error, const char* missing, const std::string& doing = "") {
    throw failureFor(error, missing, doing);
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

void splitPath(const std::string& path, std::string& directory, std::string& name) {
    const std::size_t slash = path.rfind('/');
    directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void refuseExisting() { throw FileFailure("Permission denied", "exists already"); }

// A directory anyone may write to, where only an entry's owner may remove it (/tmp): there
// another user can put a link or a file under a name we are about to write, and the kernel
// refuses to follow such a link or open such a file for writing (fs.protected_symlinks,
// fs.protected_regular). The writer resolves links and replaces files itself, where those
// rules never see a path walk or an open, so it keeps them here: an entry is trusted when it
// is ours or the directory owner's.
bool sharedSticky(const struct stat& directory) {
    return (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
}
bool trustedIn(const struct stat& directory, const struct stat& entry) {
    return !sharedSticky(directory) || entry.st_uid == ::geteuid() || entry.st_uid == directory.st_uid;
}
FileFailure untrusted(const struct stat& entry) {
    return S_ISLNK(entry.st_mode)
               ? FileFailure("Permission denied",
                             "another user's link in a shared sticky directory (protected_symlinks)")
               : FileFailure("Permission denied",
                             "another user's file in a shared sticky directory (protected_regular)");
}
void checkTrusted(const std::string& directory, const struct stat& entry) {
    struct stat st {};
    if (::stat(directory.c_str(), &st) != 0) failWith(errno, "Path not found");
    if (!trustedIn(st, entry)) throw untrusted(entry);
}

Destination examineDestination(const std::string& path, IfExists ifExists) {
    if (path.empty()) throw FileFailure("Bad file name", "an empty file name");
    Destination d;
    std::string target = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) failWith(errno, "Path not found");
    } else if (ifExists == IfExists::Refuse) {
        refuseExisting();
    } else {
        // A link is followed to the file it names, one link at a time, each held to the rule of
        // the directory it stands in: that file is replaced, the link stays. The directories on
        // the way are walked by the kernel, which keeps the rule for the links among them.
        for (int links = 0; S_ISLNK(st.st_mode); ++links) {
            splitPath(target, d.directory, d.name);
            checkTrusted(d.directory, st);
            if (links == kMostLinks) failWith(ELOOP, "Path not found");
            std::vector<char> to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
            const ssize_t n = ::readlink(target.c_str(), to.data(), to.size());
            if (n < 0) failWith(errno, "Path not found");
            if (static_cast<std::size_t>(n) == to.size()) failWith(ENAMETOOLONG, "Path not found");
            const std::string next(to.data(), static_cast<std::size_t>(n));
            target = next.front() == '/' ? next : d.directory + "/" + next;
            if (::lstat(target.c_str(), &st) != 0) {
                if (errno == ENOENT) throw FileFailure("File not found", "a symbolic link to a file that does not exist");
                failWith(errno, "Path not found");
            }
        }
        d.exists = true;
    }
    splitPath(target, d.directory, d.name);
    if (d.name.empty() || d.name == "." || d.name == "..") {
        if (d.exists) refuseKind(st.st_mode);
        throw FileFailure("Bad file name", "not a file name");
    }
    if (d.exists) {
        if (!S_ISREG(st.st_mode)) refuseKind(st.st_mode);
        checkTrusted(d.directory, st);
        if (!writableByModeBits(st)) throw FileFailure("Permission denied", "read-only (mode " + octal(st.st_mode) + ")");
        d.st = st;
    }
    return d;
}

std::string temporaryPrefix(const std::string& name) { return "." + name.substr(0, kNameKept) + ".qv-"; }

// A temporary's name ends in random digits from the kernel: a name another user cannot guess
// ahead, so cannot take ahead, and that no other writer (in another container, with the same
// process id) makes too.
std::string randomDigits() {
    unsigned char bytes[kRandomDigits / 2];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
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

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// An open-file-description lock on the whole file, without waiting. Such a lock belongs to the
// open file, not to the process: it is seen across PID namespaces (a process id is not), and
// a second open of the same file in this process does not share it.
bool lockWhole(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// A temporary file of this destination left by a process that was killed before it could
// clean up (SIGKILL, a power cut) holds a copy of what was being written, plain text perhaps.
// Its writer held a lock on it for as long as it wrote, so a temporary whose lock can be taken
// has no writer any more; one whose lock cannot is being written (by this process or another,
// whatever its id) and stays. Only regular files of our own user are touched, each checked
// again once opened (it must be the file looked at) and once locked (it must still stand there).
void removeStaleTemporaries(int directoryFd, const std::string& name) {
    const int listFd = ::dup(directoryFd);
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

// A fresh temporary file beside the destination, ours alone (O_EXCL) and locked for as long
// as it is written. A name that is taken is tried again with new digits, as often as it takes:
// a bound would be a number of names another user could take. A sweep may have opened the
// file in the instant between its creation and the lock and taken it for stale: then the lock
// is refused, or the name no longer stands for the file, and the name is the sweep's to remove.
// A file system without such locks has none for a sweep to take either, so nothing there
// is ever taken for stale and the file is written unlocked.
int createTemporary(int directoryFd, const std::string& name, mode_t mode, std::string& temporary) {
    const std::string prefix = temporaryPrefix(name);
    for (;;) {
        temporary = prefix + randomDigits();
        const int fd = fileSystemCalls.openat(directoryFd, temporary.c_str(),
                                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            failWith(errno, "Path not found", "cannot create a file beside it");
        }
        const bool locked = lockWhole(fd, F_WRLCK);
        if (!locked && errno != EAGAIN && errno != EACCES) return fd;
        struct stat mine {}, named {};
        if (locked && ::fstat(fd, &mine) == 0 &&
            ::fstatat(directoryFd, temporary.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(mine, named)) {
            return fd;
        }
        ::close(fd);
    }
}

// What of a replaced file's access the writer could not keep, in words for its user.
std::string lostAccess(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    std::string text = "could not keep its extended attribute";
    text += names.size() == 1 ? " " : "s ";
    for (std::size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : ", ") + names[i];
    return text;
}

// The owning group's permissions in an access ACL (its group_obj entry, limited by its mask):
// with the ACL lost, these are the group bits that grant no one more than before. The value is
// the kernel's: a 4-byte version, then entries of a 2-byte tag, 2-byte permissions and a
// 4-byte id, little-endian.
mode_t aclGroupBits(const std::string& acl, mode_t groupBits) {
    constexpr unsigned kGroupObj = 0x04, kMask = 0x10;
    mode_t group = groupBits, mask = 07;
    for (std::size_t at = 4; at + 8 <= acl.size(); at += 8) {
        const unsigned tag = static_cast<unsigned char>(acl[at]) | static_cast<unsigned char>(acl[at + 1]) << 8;
        const mode_t perm = static_cast<unsigned char>(acl[at + 2]) & 07;
        if (tag == kGroupObj) group = perm;
        if (tag == kMask) mask = perm;
    }
    return group & mask;
}

// The earlier file's extended attributes, put on the temporary: its ACL (system.posix_acl_access)
// among them, which keeps the named users' and groups' access and puts the mode's group bits
// back to the ACL's mask. Read from the file itself where it opens, else by its path (a file
// without read access). A file's capabilities are never kept (they make a program of data, as
// setuid would), nor a key file's ACL (a key file is its owner's alone). Where the ACL cannot
// be put on the temporary, the group bits fall back to the ACL's owning group's, so that the
// group gets no more than it had; what was lost is returned, for its user to be told.
std::string copyExtendedAttributes(int directoryFd, const Destination& d, int toFd, bool secret, mode_t& mode) {
    const int fromFd = ::openat(directoryFd, d.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    const bool byFd = fromFd >= 0 && ::fstat(fromFd, &st) == 0 && sameFile(st, d.st);
    const std::string path = d.directory + "/" + d.name;
    const auto list = [&](char* buffer, std::size_t size) {
        return byFd ? ::flistxattr(fromFd, buffer, size) : ::llistxattr(path.c_str(), buffer, size);
    };
    const auto get = [&](const char* attribute, void* buffer, std::size_t size) {
        return byFd ? ::fgetxattr(fromFd, attribute, buffer, size) : ::lgetxattr(path.c_str(), attribute, buffer, size);
    };
    std::vector<std::string> lost;
    const ssize_t listSize = list(nullptr, 0);
    std::vector<char> names(listSize > 0 ? static_cast<std::size_t>(listSize) : 0);
    const ssize_t listed = listSize > 0 ? list(names.data(), names.size()) : 0;
    for (std::size_t at = 0; listed > 0 && at < static_cast<std::size_t>(listed);) {
        const std::string attribute(names.data() + at);
        at += attribute.size() + 1;
        const bool acl = attribute == "system.posix_acl_access";
        if (attribute == "security.capability" || (acl && secret)) continue;
        const ssize_t size = get(attribute.c_str(), nullptr, 0);
        std::string value(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
        const ssize_t got = size > 0 ? get(attribute.c_str(), value.data(), value.size()) : size;
        if (got >= 0) value.resize(static_cast<std::size_t>(got));
        if (got < 0 || fileSystemCalls.fsetxattr(toFd, attribute.c_str(), value.data(), value.size(), 0) != 0) {
            lost.push_back(attribute);
            if (acl && got >= 0) mode = (mode & ~mode_t{070}) | aclGroupBits(value, (mode >> 3) & 07) << 3;
        }
    }
    if (fromFd >= 0) ::close(fromFd);
    return lost.empty() ? "" : lostAccess(lost);
}

// Writes to the temporary file; commit puts it in the destination's place.
class SafeOutputFile : public OutputFile {
public:
    // The temporary is registered with the exit cleanup already (see createSafeFile).
    SafeOutputFile(int fd, int directoryFd, std::string temporary, std::string name, IfExists ifExists)
        : fd_(fd), directoryFd_(directoryFd), temporary_(std::move(temporary)), name_(std::move(name)),
          ifExists_(ifExists) {}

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
        // The lock stays until the file is in place, on a second descriptor of the same open
        // file, so that the close that reports a late write error does not let a sweep in.
        held_ = ::dup(fd_);
        if (held_ < 0) fail(errno, "write failed");
        if (::close(std::exchange(fd_, -1)) != 0) fail(errno, "write failed");
        // The destination was checked when the file was created, which may have been minutes
        // ago (the program asks for a message meanwhile): whatever came to stand there since
        // must not be replaced unless it is a regular file.
        if (ifExists_ == IfExists::Refuse) {
            putInPlaceWithoutReplacing();
        } else {
            struct stat st {}, directory {};
            if (::fstatat(directoryFd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                if (!S_ISREG(st.st_mode)) {
                    failed(FileFailure("Permission denied", kindOf(st.st_mode) + " now stands there, not a regular file"));
                }
                if (::fstat(directoryFd_, &directory) == 0 && !trustedIn(directory, st)) failed(untrusted(st));
            }
            if (fileSystemCalls.renameat(directoryFd_, temporary_.c_str(), directoryFd_, name_.c_str()) != 0) {
                fail(errno, "cannot put the written file in its place");
            }
        }
        committed_ = true;
        unregisterTemporaryFile(directoryFd_, temporary_);
        ::close(std::exchange(held_, -1));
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
        if (held_ >= 0) ::close(std::exchange(held_, -1));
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
    int held_ = -1;
    std::string temporary_;
    std::string name_;
    std::string buffer_;
    std::unique_ptr<FileFailure> failure_;
    IfExists ifExists_;
    bool committed_ = false;
    bool discarded_ = false;

public:
    std::string notice;  // what of the replaced file's access could not be kept
};

}  // namespace

FileFailure::FileFailure(const std::string& message, std::string reason)
    : RuntimeFailure(message), reason(std::move(reason)) {}

std::string reasonOf(const RuntimeFailure& failure) {
    if (const auto* file = dynamic_cast<const FileFailure*>(&failure)) return file->reason;
    return failure.what();
}

std::string readRegularFile(const std::string& path, std::size_t atMost) {
    // Looked at before it is opened, so that a device is never opened at all (opening some
    // rewinds a tape or hangs up a line); fstat then checks what was really opened.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) failWith(errno, "File not found");
    if (!S_ISREG(st.st_mode)) refuseKind(st.st_mode);
    const int fd = fileSystemCalls.openat(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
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
        removeStaleTemporaries(directoryFd, d.name);
        fd = createTemporary(directoryFd, d.name, secret || d.exists ? 0600 : 0666, temporary);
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
    auto file = std::make_unique<SafeOutputFile>(fd, directoryFd, temporary, d.name, ifExists);
    if (d.exists) {
        // Owner and group first: changing them clears setuid and setgid bits. A user who may
        // not give the file away may still be able to keep its group.
        if (::fchown(fd, d.st.st_uid, d.st.st_gid) != 0) {
            [[maybe_unused]] const int kept = ::fchown(fd, static_cast<uid_t>(-1), d.st.st_gid);
        }
        // Never setuid, setgid or sticky: the bytes written are data, not the program that
        // may have stood there. The mode comes after the ACL, which it agrees with (the
        // group bits are the ACL's mask), or narrows where the ACL was lost.
        mode_t mode = secret ? 0600 : (d.st.st_mode & 0777);
        file->notice = copyExtendedAttributes(directoryFd, d, fd, secret, mode);
        if (::fchmod(fd, mode) != 0) {
            const int error = errno;
            file.reset();
            failWith(error, "File not found", "cannot keep its permissions");
        }
    }
    return file;
}

std::string accessNotice(const OutputFile& file) {
    const auto* safe = dynamic_cast<const SafeOutputFile*>(&file);
    return safe == nullptr ? "" : safe->notice;
}

}  // namespace qv
