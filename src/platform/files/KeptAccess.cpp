#include "platform/files/KeptAccess.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "platform/files/FailureWords.hpp"
#include "platform/files/FileSystemCalls.hpp"

namespace qv {

namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr const char* kDefaultAcl = "system.posix_acl_default";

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
constexpr unsigned kUserObj = 0x01, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20;
constexpr std::size_t kAclHeader = 4, kAclEntry = 8;

unsigned aclTag(const std::string& acl, std::size_t at) {
    return static_cast<unsigned char>(acl[at]) | static_cast<unsigned char>(acl[at + 1]) << 8;
}
mode_t aclPerm(const std::string& acl, std::size_t at) { return static_cast<unsigned char>(acl[at + 2]) & 07; }
void setAclPerm(std::string& acl, std::size_t at, mode_t perm) {
    acl[at + 2] = static_cast<char>(perm);
    acl[at + 3] = 0;
}

mode_t aclGroupBits(const std::string& acl, mode_t groupBits) {
    mode_t group = groupBits, mask = 07;
    for (std::size_t at = kAclHeader; at + kAclEntry <= acl.size(); at += kAclEntry) {
        if (aclTag(acl, at) == kGroupObj) group = aclPerm(acl, at);
        if (aclTag(acl, at) == kMask) mask = aclPerm(acl, at);
    }
    return group & mask;
}

// The access ACL the kernel gives a file created with `mode` in a directory with this default
// ACL: the owner's, the mask's (or, without a mask, the owning group's) and the others' entries
// limited by the mode; the mode's bits are what remains of them.
std::string inheritedAcl(std::string acl, mode_t& mode) {
    std::size_t groupAt = 0, maskAt = 0;
    mode_t bits = 0;
    for (std::size_t at = kAclHeader; at + kAclEntry <= acl.size(); at += kAclEntry) {
        switch (aclTag(acl, at)) {
            case kUserObj:
                setAclPerm(acl, at, aclPerm(acl, at) & (mode >> 6));
                bits |= aclPerm(acl, at) << 6;
                break;
            case kGroupObj: groupAt = at; break;
            case kMask: maskAt = at; break;
            case kOther:
                setAclPerm(acl, at, aclPerm(acl, at) & mode);
                bits |= aclPerm(acl, at);
                break;
            default: break;
        }
    }
    if (const std::size_t at = maskAt != 0 ? maskAt : groupAt; at != 0) {
        setAclPerm(acl, at, aclPerm(acl, at) & (mode >> 3));
        bits |= aclPerm(acl, at) << 3;
    }
    mode = bits;
    return acl;
}

// An ACL of the owner's, the owning group's and the others' entries alone says no more than
// the mode bits do; the kernel keeps none such.
bool minimalAcl(const std::string& acl) { return acl.size() <= kAclHeader + 3 * kAclEntry; }

// The process's umask, read where the kernel shows it: setting it to read it back would
// change it for a moment under the other threads.
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8)) & 0777;
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// The access ACL is gone from the temporary (one came from the directory's default ACL): a
// file that had none, or a key file, gets none.
void removeAccessAcl(int fd) { [[maybe_unused]] const int removed = fileSystemCalls.fremovexattr(fd, kAccessAcl); }

// Where the file system has no permissions (FAT, exFAT): its mount point and its kind, in
// words a user knows ("the disk at /media/usb (FAT)").
std::string fileSystemOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return "the disk here";
    std::ifstream mounts("/proc/self/mountinfo");
    const std::string device = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, numbers, root, point, field;
        fields >> id >> parent >> numbers >> root >> point;
        if (numbers != device) continue;
        while (fields >> field && field != "-") {}
        std::string type;
        fields >> type;
        if (type.rfind("fuse.", 0) == 0) type = type.substr(5);
        const bool fat = type == "vfat" || type == "msdos" || type == "fat" || type == "fusefat" || type == "umsdos";
        const bool exfat = type == "exfat" || type == "fuseblk.exfat";
        return "the disk at " + point + " (" + (fat ? "FAT" : exfat ? "exFAT" : type) + ")";
    }
    return "the disk here";
}

// Whether a refused mode means the file system keeps no permissions at all: it has no such
// call, or refuses it for a file of our own (which a file system with permissions never does).
bool keepsNoPermissions(int fd, int error) {
    if (error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP) return true;
    struct stat st {};
    return error == EPERM && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid();
}

// A mode the file system cannot take, for it keeps no permissions: the file is written all
// the same and its user told, once per disk in a run (every file there has the access the
// whole disk was mounted with). Elsewhere a failed mode fails the file. The temporary was
// created 0600, so a mode not given never leaves more access than that.
std::string giveMode(int fd, mode_t mode) {
    if (fileSystemCalls.fchmod(fd, mode) == 0) return "";
    const int error = errno;
    if (!keepsNoPermissions(fd, error)) failWith(error, "File not found", "cannot keep its permissions");
    static std::mutex toldMutex;
    static std::set<dev_t> told;
    struct stat st {};
    ::fstat(fd, &st);
    std::lock_guard lock(toldMutex);
    if (!told.insert(st.st_dev).second) return "";
    return fileSystemOf(fd) + " keeps no permissions: its files have the access the whole disk was mounted with";
}

std::string joined(const std::string& a, const std::string& b) { return a.empty() ? b : b.empty() ? a : a + "; " + b; }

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
    // The path through the directory's descriptor: the name is looked up where the writer
    // stands, not by a walk again.
    const std::string path = "/proc/self/fd/" + std::to_string(directoryFd) + "/" + d.name;
    const auto list = [&](char* buffer, std::size_t size) {
        return byFd ? fileSystemCalls.flistxattr(fromFd, buffer, size) : fileSystemCalls.llistxattr(path.c_str(), buffer, size);
    };
    const auto get = [&](const char* attribute, void* buffer, std::size_t size) {
        return byFd ? fileSystemCalls.fgetxattr(fromFd, attribute, buffer, size) : fileSystemCalls.lgetxattr(path.c_str(), attribute, buffer, size);
    };
    std::vector<std::string> lost;
    bool aclKept = false;
    const ssize_t listSize = list(nullptr, 0);
    std::vector<char> names(listSize > 0 ? static_cast<std::size_t>(listSize) : 0);
    const ssize_t listed = listSize > 0 ? list(names.data(), names.size()) : 0;
    for (std::size_t at = 0; listed > 0 && at < static_cast<std::size_t>(listed);) {
        const std::string attribute(names.data() + at);
        at += attribute.size() + 1;
        const bool acl = attribute == kAccessAcl;
        if (attribute == "security.capability" || (acl && secret)) continue;
        const ssize_t size = get(attribute.c_str(), nullptr, 0);
        std::string value(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
        const ssize_t got = size > 0 ? get(attribute.c_str(), value.data(), value.size()) : size;
        if (got >= 0) value.resize(static_cast<std::size_t>(got));
        if (got < 0 || fileSystemCalls.fsetxattr(toFd, attribute.c_str(), value.data(), value.size(), 0) != 0) {
            lost.push_back(attribute);
            if (acl && got >= 0) mode = (mode & ~mode_t{070}) | aclGroupBits(value, (mode >> 3) & 07) << 3;
        } else if (acl) {
            aclKept = true;
        }
    }
    if (fromFd >= 0) ::close(fromFd);
    // The temporary may have an ACL of its own, from the directory's default ACL: the file
    // keeps exactly the access it had, so an ACL it did not have (or that was not put on) goes.
    if (!aclKept) removeAccessAcl(toFd);
    return lost.empty() ? "" : lostAccess(lost);
}

}  // namespace

std::string keepAccess(int directoryFd, const Destination& d, int fd, bool secret) {
    // Owner and group first: changing them clears setuid and setgid bits. A user who may
    // not give the file away may still be able to keep its group.
    if (::fchown(fd, d.st.st_uid, d.st.st_gid) != 0) {
        [[maybe_unused]] const int kept = ::fchown(fd, static_cast<uid_t>(-1), d.st.st_gid);
    }
    // Never setuid, setgid or sticky: the bytes written are data, not the program that
    // may have stood there. The mode comes after the ACL, which it agrees with (the
    // group bits are the ACL's mask), or narrows where the ACL was lost.
    mode_t mode = secret ? 0600 : (d.st.st_mode & 0777);
    const std::string notice = copyExtendedAttributes(directoryFd, d, fd, secret, mode);
    return joined(notice, giveMode(fd, mode));
}

std::string giveNewAccess(int directoryFd, int fd, bool secret) {
    if (secret) {
        removeAccessAcl(fd);
        return giveMode(fd, 0600);
    }
    // What a plain creation with 0666 would have given: the directory's default ACL, where it
    // has one (that is its owner's wish), else 0666 less the umask.
    mode_t mode = 0666;
    std::string acl(64, '\0');
    ssize_t got = fileSystemCalls.fgetxattr(directoryFd, kDefaultAcl, acl.data(), acl.size());
    if (got < 0 && errno == ERANGE) {
        got = fileSystemCalls.fgetxattr(directoryFd, kDefaultAcl, nullptr, 0);
        acl.assign(got > 0 ? static_cast<std::size_t>(got) : 0, '\0');
        got = got > 0 ? fileSystemCalls.fgetxattr(directoryFd, kDefaultAcl, acl.data(), acl.size()) : got;
    }
    std::string notice;
    if (got > 0) {
        acl.resize(static_cast<std::size_t>(got));
        const std::string access = inheritedAcl(acl, mode);
        if (minimalAcl(access)) {
            removeAccessAcl(fd);
        } else if (fileSystemCalls.fsetxattr(fd, kAccessAcl, access.data(), access.size(), 0) != 0) {
            mode = (mode & ~mode_t{070}) | aclGroupBits(access, (mode >> 3) & 07) << 3;
            notice = "could not give it the directory's default ACL";
        }
    } else {
        removeAccessAcl(fd);
        mode &= ~currentUmask();
    }
    return joined(notice, giveMode(fd, mode));
}

}  // namespace qv
