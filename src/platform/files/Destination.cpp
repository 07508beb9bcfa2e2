#include "platform/files/Destination.hpp"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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
}  // namespace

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
namespace {

void checkTrusted(const std::string& directory, const struct stat& entry) {
    struct stat st {};
    if (::stat(directory.c_str(), &st) != 0) failWith(errno, "Path not found");
    if (!trustedIn(st, entry)) throw untrusted(entry);
}

}  // namespace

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
        if (d.exists) throw notARegularFile(st.st_mode);
        throw FileFailure("Bad file name", "not a file name");
    }
    if (d.exists) {
        if (!S_ISREG(st.st_mode)) throw notARegularFile(st.st_mode);
        checkTrusted(d.directory, st);
        if (!writableByModeBits(st)) throw FileFailure("Permission denied", "read-only (mode " + octal(st.st_mode) + ")");
        d.st = st;
    }
    return d;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace qv
