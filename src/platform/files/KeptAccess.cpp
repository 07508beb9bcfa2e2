#include "platform/files/KeptAccess.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/files/FailureWords.hpp"
#include "platform/files/FileSystemCalls.hpp"

namespace qv {

namespace {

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
        return byFd ? fileSystemCalls.flistxattr(fromFd, buffer, size) : fileSystemCalls.llistxattr(path.c_str(), buffer, size);
    };
    const auto get = [&](const char* attribute, void* buffer, std::size_t size) {
        return byFd ? fileSystemCalls.fgetxattr(fromFd, attribute, buffer, size) : fileSystemCalls.lgetxattr(path.c_str(), attribute, buffer, size);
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
    std::string notice = copyExtendedAttributes(directoryFd, d, fd, secret, mode);
    if (fileSystemCalls.fchmod(fd, mode) != 0) failWith(errno, "File not found", "cannot keep its permissions");
    return notice;
}

}  // namespace qv
