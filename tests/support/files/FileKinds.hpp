#pragma once
// The kinds of thing a file name may stand for, made in a test's directory: one table for
// destinations and one for sources, shared by the tests of the program's writer and reader
// and of qvtool; and a snapshot of a directory, to show what changed in it and what did not.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

#include "support/files/FileBytes.hpp"

namespace qv::test {

enum class Kind {
    Missing,
    Regular,
    ReadOnly,      // 0444
    Private,       // 0600
    HardLinked,    // a second name, OTHER, for the same file
    LinkToFile,    // a symbolic link to TARGET, a regular file
    DanglingLink,  // a symbolic link to nothing
    Fifo,
    Device,        // the zero device: a node of its own where one can be made, else a link to /dev/zero
    BlockDevice,   // a loop device: a node of its own where one can be made, else a link to /dev/loop0
    Socket,
    Directory,
};

inline constexpr const char* kEarlier = "earlier contents\r\n";

// The permission bits of the file at the path (setuid, setgid and sticky included).
inline mode_t modeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path + ": " + std::strerror(errno));
    return st.st_mode & 07777;
}

// One row of the tables below: a kind that is taken (a destination written over, a source
// read) or refused. message is what the program's failure trap gets, reason a part of the
// text a user is shown.
struct KindCase {
    const char* name;
    Kind kind;
    bool taken;
    const char* message;
    const char* reason;
};

// Destinations: written over when taken (the file the name stands for gets the new bytes,
// everything else stays), refused and left alone otherwise.
inline constexpr KindCase kDestinationKinds[] = {
    {"missing", Kind::Missing, true, "", ""},
    {"regular", Kind::Regular, true, "", ""},
    {"read-only", Kind::ReadOnly, false, "Permission denied", "read-only (mode 0444)"},
    {"private", Kind::Private, true, "", ""},
    {"hard-linked", Kind::HardLinked, true, "", ""},
    {"symlink to a file", Kind::LinkToFile, true, "", ""},
    {"dangling symlink", Kind::DanglingLink, false, "File not found", "a symbolic link to a file that does not exist"},
    {"FIFO", Kind::Fifo, false, "Permission denied", "a FIFO, not a regular file"},
    {"device", Kind::Device, false, "Permission denied", "a device, not a regular file"},
    {"block device", Kind::BlockDevice, false, "Permission denied", "a device, not a regular file"},
    {"socket", Kind::Socket, false, "Permission denied", "a socket, not a regular file"},
    {"directory", Kind::Directory, false, "Permission denied", "a directory, not a regular file"},
};

// Sources: read when taken, refused at once otherwise (a FIFO without a writer must not
// block, the zero device must not be read for ever).
inline constexpr KindCase kSourceKinds[] = {
    {"missing", Kind::Missing, false, "File not found", "No such file or directory"},
    {"regular", Kind::Regular, true, "", ""},
    {"read-only", Kind::ReadOnly, true, "", ""},
    {"symlink to a file", Kind::LinkToFile, true, "", ""},
    {"dangling symlink", Kind::DanglingLink, false, "File not found", "No such file or directory"},
    {"FIFO", Kind::Fifo, false, "Permission denied", "a FIFO, not a regular file"},
    {"device", Kind::Device, false, "Permission denied", "a device, not a regular file"},
    {"block device", Kind::BlockDevice, false, "Permission denied", "a device, not a regular file"},
    {"socket", Kind::Socket, false, "Permission denied", "a socket, not a regular file"},
    {"directory", Kind::Directory, false, "Permission denied", "a directory, not a regular file"},
};

// Makes the kind as directory/name; a regular file holds `contents`.
inline void makeKind(const std::string& directory, const std::string& name, Kind kind,
                     const std::string& contents = kEarlier) {
    const std::string path = directory + "/" + name;
    const auto check = [&](bool ok) {
        if (!ok) throw std::runtime_error("cannot make " + path + ": " + std::strerror(errno));
    };
    switch (kind) {
        case Kind::Missing: return;
        case Kind::Regular: return putBytes(path, contents);
        case Kind::ReadOnly: putBytes(path, contents); return check(::chmod(path.c_str(), 0444) == 0);
        case Kind::Private: putBytes(path, contents); return check(::chmod(path.c_str(), 0600) == 0);
        case Kind::HardLinked:
            putBytes(path, contents);
            return check(::link(path.c_str(), (directory + "/OTHER").c_str()) == 0);
        case Kind::LinkToFile:
            putBytes(directory + "/TARGET", contents);
            return check(::symlink("TARGET", path.c_str()) == 0);
        case Kind::DanglingLink: return check(::symlink("NOWHERE", path.c_str()) == 0);
        case Kind::Fifo: return check(::mkfifo(path.c_str(), 0666) == 0);
        case Kind::Device:
            // A node of its own where the process may make one (root, outside a container
            // that forbids it), else a link to the system's.
            if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0) return;
            return check(::symlink("/dev/zero", path.c_str()) == 0);
        case Kind::BlockDevice:
            if (::mknod(path.c_str(), S_IFBLK | 0660, makedev(7, 0)) == 0) return;
            return check(::symlink("/dev/loop0", path.c_str()) == 0);
        case Kind::Socket: {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            check(fd >= 0 && path.size() < sizeof address.sun_path);
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            return check(bound);
        }
        case Kind::Directory:
            check(::mkdir(path.c_str(), 0755) == 0);
            return putBytes(path + "/inside", contents);
    }
}

// One entry of a directory as lstat shows it: its type, permission bits, owner, and its bytes
// (a regular file) or where it points (a link).
struct Entry {
    char type = '?';
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string data;
    bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<std::string, Entry>;

inline Snapshot snapshot(const std::string& directory) {
    Snapshot entries;
    for (const auto& item : std::filesystem::directory_iterator(directory)) {
        const std::string path = item.path().string();
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        Entry e;
        e.mode = st.st_mode & 07777;
        e.uid = st.st_uid;
        e.gid = st.st_gid;
        if (S_ISREG(st.st_mode)) {
            e.type = 'f';
            std::ifstream in(path, std::ios::binary);
            e.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else if (S_ISLNK(st.st_mode)) {
            e.type = 'l';
            e.data = std::filesystem::read_symlink(item.path()).string();
        } else if (S_ISDIR(st.st_mode)) {
            e.type = 'd';
            for (const auto& inner : std::filesystem::directory_iterator(item.path()))
                e.data += inner.path().filename().string() + "\n";
        } else {
            e.type = S_ISFIFO(st.st_mode) ? 'p' : S_ISSOCK(st.st_mode) ? 's' : S_ISBLK(st.st_mode) ? 'b' : 'c';
        }
        entries[item.path().filename().string()] = e;
    }
    return entries;
}

// What a directory must hold after `bytes` were written to the destination `name`: the file
// the name stands for (itself, or the target of its link) holds them, keeping its permission
// bits and owner; a new file is a regular file of `newMode`; nothing else changed. A second
// hard link keeps the earlier contents: the destination is replaced, not written in place.
inline Snapshot afterWriting(Snapshot before, const std::string& name, const std::string& bytes, mode_t newMode) {
    auto it = before.find(name);
    if (it != before.end() && it->second.type == 'l') it = before.find(it->second.data);
    if (it == before.end()) {
        Entry e;
        e.type = 'f';
        e.mode = newMode;
        e.uid = ::geteuid();
        e.gid = ::getegid();
        e.data = bytes;
        before[name] = e;
    } else {
        it->second.data = bytes;
    }
    return before;
}

// The snapshot as text, one entry a line, for comparisons that say what differs.
inline std::string describe(const Snapshot& entries) {
    std::string text;
    for (const auto& [name, e] : entries) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(e.mode));
        text += name + " " + e.type + " " + mode + " " + std::to_string(e.uid) + ":" + std::to_string(e.gid) + " [" +
                e.data + "]\n";
    }
    return text;
}

inline mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace qv::test
