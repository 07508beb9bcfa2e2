#include "platform/files/Destination.hpp"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/files/FailureWords.hpp"

namespace qv {

namespace {

constexpr int kMostLinks = 40;  // links followed before a name is a loop, as the kernel counts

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

[[noreturn]] void refuseExisting() { throw FileFailure("Permission denied", "exists already"); }

// A sticky directory where others may write, where only an entry's owner may remove it (/tmp,
// a group's shared 1770 directory): there another user can put a link or a file under a name
// we are about to write, and the kernel at its strictest refuses to follow such a link where
// anyone may write (protected_symlinks=1) and to open such a file for writing where anyone or
// the group may (protected_regular=2). The writer walks the path and replaces files itself,
// where those rules never see a path walk or an open, and the host may have them lower, so
// it keeps them here: an entry is trusted when it is ours or the directory owner's.
bool sharedFor(const struct stat& directory, const struct stat& entry) {
    if ((directory.st_mode & S_ISVTX) == 0) return false;
    if ((directory.st_mode & S_IWOTH) != 0) return true;
    return !S_ISLNK(entry.st_mode) && (directory.st_mode & S_IWGRP) != 0;
}

// Directories on the walk are held open by descriptors that only name them: a directory
// that may be passed through but not listed (--x) is walked like any other.
#if defined(O_PATH) && !defined(__EMSCRIPTEN__)
constexpr int kWalkFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int kWalkFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif

// A descriptor that closes itself.
class Held {
public:
    explicit Held(int fd = -1) : fd_(fd) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { reset(-1); }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

std::vector<std::string> componentsOf(const std::string& path) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        if (slash > at) parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

int openRoot(bool absolute) {
    const int fd = ::open(absolute ? "/" : ".", kWalkFlags);
    if (fd < 0) failWith(errno, "Path not found");
    return fd;
}

}  // namespace

bool trustedIn(const struct stat& directory, const struct stat& entry) {
    return !sharedFor(directory, entry) || entry.st_uid == ::geteuid() || entry.st_uid == directory.st_uid;
}
FileFailure untrusted(const struct stat& entry) {
    return S_ISLNK(entry.st_mode)
               ? FileFailure("Permission denied",
                             "another user's link in a shared sticky directory (protected_symlinks)")
               : FileFailure("Permission denied",
                             "another user's file in a shared sticky directory (protected_regular)");
}

// The path is walked one name at a time from a directory held open, never handed whole to
// the kernel: each link met on the way (a directory's as much as the last name's) is held to
// the rule of the directory it stands in, and ".." is taken from where the walk stands, as the
// kernel takes it. A name that changes into a link after it was looked at fails the walk
// (every open refuses to follow one).
Destination examineDestination(const std::string& path, IfExists ifExists, int& directoryFd) {
    if (path.empty()) throw FileFailure("Bad file name", "an empty file name");
    std::vector<std::string> pending = componentsOf(path);
    std::reverse(pending.begin(), pending.end());  // the next name is at the back
    Held at(openRoot(path.front() == '/'));
    // A name that ends in a slash, or is "." or "..", names a directory, never a file.
    bool directoryOnly = path.back() == '/';
    bool throughLastLink = false;  // a link in the last name's place was followed
    int links = 0;
    Destination d;
    struct stat st {}, here {};
    for (;;) {
        if (pending.empty()) {
            // Nothing after the last slash: what the walk stands in is no file name. (Moved in
            // whole: g++ 12's -Wrestrict takes copying "." in here for an overlap.)
            d.name = std::string(1, '.');
            break;
        }
        std::string name = std::move(pending.back());
        pending.pop_back();
        const bool last = pending.empty();
        if (name == "." || name == "..") {
            if (last) {
                d.name = name;
                directoryOnly = true;
                break;
            }
            if (name == "..") at.reset(::openat(at.get(), "..", kWalkFlags));
            if (at.get() < 0) failWith(errno, "Path not found");
            continue;
        }
        if (::fstatat(at.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            if (error == ENOENT && throughLastLink) {
                throw FileFailure("File not found", "a symbolic link to a file that does not exist");
            }
            if (last && error == ENOENT) {
                d.name = name;
                break;
            }
            failWith(error, "Path not found");
        }
        if (S_ISLNK(st.st_mode) && !(last && ifExists == IfExists::Refuse)) {
            if (::fstat(at.get(), &here) != 0) failWith(errno, "Path not found");
            if (!trustedIn(here, st)) throw untrusted(st);
            if (++links > kMostLinks) failWith(ELOOP, "Path not found");
            std::vector<char> to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
            const ssize_t n = ::readlinkat(at.get(), name.c_str(), to.data(), to.size());
            if (n < 0) failWith(errno, "Path not found");
            if (static_cast<std::size_t>(n) == to.size()) failWith(ENAMETOOLONG, "Path not found");
            const std::string next(to.data(), static_cast<std::size_t>(n));
            if (next.empty()) failWith(ENOENT, "Path not found");
            if (last) throughLastLink = true;
            if (next.back() == '/' && last) directoryOnly = true;
            std::vector<std::string> parts = componentsOf(next);
            pending.insert(pending.end(), parts.rbegin(), parts.rend());
            if (next.front() == '/') at.reset(openRoot(true));
            if (pending.empty()) {
                d.name = std::string(1, '.');
                break;
            }
            continue;
        }
        if (last) {
            d.name = name;
            d.exists = true;
            break;
        }
        if (!S_ISDIR(st.st_mode)) failWith(ENOTDIR, "Path not found");
        const int next = ::openat(at.get(), name.c_str(), kWalkFlags);
        if (next < 0) failWith(errno, "Path not found");
        at.reset(next);
    }
    if (directoryOnly || d.name == ".") {
        if (::fstatat(at.get(), d.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (ifExists == IfExists::Refuse) refuseExisting();
            throw notARegularFile(st.st_mode);
        }
        throw FileFailure("Bad file name", "not a file name");
    }
    if (d.exists && ifExists == IfExists::Refuse) refuseExisting();
    if (::fstat(at.get(), &here) != 0) failWith(errno, "Path not found");
    if (d.exists) {
        if (!S_ISREG(st.st_mode)) throw notARegularFile(st.st_mode);
        if (!trustedIn(here, st)) throw untrusted(st);
        if (!writableByModeBits(st)) throw FileFailure("Permission denied", "read-only (mode " + octal(st.st_mode) + ")");
        d.st = st;
    }
    // The directory for the writer: listed for stale temporaries, written in, synced.
    directoryFd = ::openat(at.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd < 0) failWith(errno, "Path not found");
    return d;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace qv
