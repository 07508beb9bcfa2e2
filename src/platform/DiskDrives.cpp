/*
 * Presents a host directory tree as drive C: and matches typed paths to real names. A path goes
 * through resolve, which strips the drive prefix, checks the characters, splits the rest and lets
 * matchEntry find each component on disk; the file operations then work on the host path it
 * returns. Listings show short aliases from shortNames, and matchEntry accepts the same aliases
 * because both number them over the same sorted names. The members share root_ and current_, which
 * the constructor sets and resolve reads without changing. Failures leave as RuntimeFailure,
 * except in fileExists and sameFile, which answer false.
 */
#include "platform/DiskDrives.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <set>
#include <utility>

#include "engine/RuntimeFailure.hpp"
#include "platform/SafeFile.hpp"

namespace qv {
namespace {

constexpr const char* kNotReady = "Device unavailable";
constexpr std::size_t kNameMax = 255;

[[noreturn]] void fail(int error, const char* missing = "File not found") {
    throw RuntimeFailure(shortMessageFor(error, missing));
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isDriveC(std::string_view drive) { return drive == "C:" || drive == "c:"; }

// The drive prefix is the text up to the first colon, when no separator comes before it:
// "C:x", "a:", "5:" and a function key's two-character text followed by ":" all name drives,
// while "/tmp/x" names none. Returns the name after the prefix; throws for a drive other
// than C:.
std::string nameOnDriveC(const std::string& path) {
    // "C:notes" gives "notes", which resolve then takes from the current directory, while "C:"
    // alone gives an empty name that checkName rejects.
    const std::size_t colon = path.find(':');
    const std::size_t separator = path.find_first_of("\\/");
    if (colon == std::string::npos || (separator != std::string::npos && separator < colon)) {
        return path;
    }
    if (!isDriveC(std::string_view(path).substr(0, colon + 1))) throw RuntimeFailure(kNotReady);
    return path.substr(colon + 1);
}

void checkName(const std::string& name) {
    if (name.empty() || name.size() >= PATH_MAX) throw RuntimeFailure("Bad file name");
    // The drive prefix is gone by now, so a colon found here is part of a name, as in "/tmp/a:b".
    // The unsigned type keeps bytes above 127 from looking negative and failing the test against
    // 32.
    for (unsigned char c : name) {
        if (c < 32 || c == 127 || c == ':') throw RuntimeFailure("Bad file name");
    }
}

// Empty components vanish, so "a//b\" gives "a" and "b", and a lone separator gives an empty list,
// which resolve reads as the root.
std::vector<std::string> splitComponents(std::string_view name) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : name) {
        if (isSeparator(c)) {
            if (!part.empty()) parts.push_back(std::move(part));
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(std::move(part));
    return parts;
}

// Only ASCII letters change, whatever the locale; bytes of non-ASCII names must match exactly.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

std::string upperText(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upper(c);
    return out;
}

bool isShortNameCharacter(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

// Usable characters of an alias: short-name characters in upper case; blanks and dots
// dropped; anything else (including every byte of a non-ASCII name) stands as "_".
std::string usableCharacters(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == '.') continue;
        out += isShortNameCharacter(c) ? upper(c) : '_';
    }
    return out;
}

// Name order: without regard to case, so "a", "B", "c" list together; ties by bytes.
bool listedBefore(const std::string& a, const std::string& b) {
    const std::string ua = upperText(a), ub = upperText(b);
    if (ua != ub) return ua < ub;
    return a < b;
}

// The names in a host directory, "." and ".." left out, in listing order.
std::vector<std::string> directoryNames(const std::string& directory) {
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) fail(errno, "Path not found");
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    // readdir promises no order, and alias numbers depend on it. The sort makes matchEntry give a
    // name the same alias that listDirectory showed, as long as the directory has not changed.
    std::sort(names.begin(), names.end(), listedBefore);
    return names;
}

// stat follows links, so a link to a directory counts as one; a failed stat answers false.
bool isDirectory(const std::string& host) {
    struct stat st {};
    return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry of directory that a typed component stands for, or "" when none does.
std::string matchEntry(const std::string& directory, const std::string& typed) {
    if (typed.size() > kNameMax) throw RuntimeFailure("Bad file name");
    const std::string exact = (directory == "/" ? "" : directory) + "/" + typed;
    struct stat st {};
    // lstat does not follow links, so a link whose target is gone still counts as an entry.
    if (::lstat(exact.c_str(), &st) == 0) return typed;
    if (errno != ENOENT) fail(errno, "Path not found");

    const std::vector<std::string> names = directoryNames(directory);
    const std::string* only = nullptr;
    int matches = 0;
    for (const auto& name : names) {
        if (equalIgnoringCase(name, typed)) {
            only = &name;
            ++matches;
        }
    }
    // With both "Readme" and "README" present, "readme" is ambiguous and picks neither; only an
    // alias can still match it.
    if (matches == 1) return *only;

    const std::vector<std::string> shorts = shortNames(names);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A name that is its own short form was already compared above, so only true aliases count
        // here.
        if (shorts[i] != names[i] && equalIgnoringCase(shorts[i], typed)) return names[i];
    }
    return "";
}

}  // namespace

bool fitsShortName(std::string_view name) {
    // The split is at the first dot, so "a.b.c" has the extension "b.c" and fails, because a dot
    // is no short-name character. "notes.txt" fits; "x.", ".x" and "photo.jpeg" do not.
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8) return false;
    if (dot != std::string_view::npos && (extension.empty() || extension.size() > 3)) return false;
    return std::all_of(base.begin(), base.end(), isShortNameCharacter) &&
           std::all_of(extension.begin(), extension.end(), isShortNameCharacter);
}

// Element i of the result belongs to names[i]. "holiday photos.jpeg" becomes "HOLIDA~1.JPE", and
// the order of names decides who gets which number.
std::vector<std::string> shortNames(const std::vector<std::string>& names) {
    // Fitting names keep their place first, so an alias never takes the form of a real name.
    std::set<std::string> taken;
    for (const auto& name : names) {
        if (fitsShortName(name)) taken.insert(upperText(name));
    }
    // Names that share their first six usable characters and their extension run through the
    // same aliases, so each such group resumes after its last number: every number below it
    // is taken and stays taken. Without this a folder of thousands of alike names (a camera's
    // pictures) would try every earlier number for every name.
    std::map<std::string, unsigned> nextNumber;
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const auto& name : names) {
        if (fitsShortName(name)) {
            out.push_back(name);
            continue;
        }
        // Leading dots start no extension: ".profile" becomes "PROFIL~1". After them the last dot
        // counts, so "a.tar.gz" becomes "ATAR~1.GZ".
        std::string_view rest = name;
        while (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
        const std::size_t dot = rest.rfind('.');
        std::string base = usableCharacters(rest.substr(0, dot));
        std::string extension =
            dot == std::string_view::npos ? "" : usableCharacters(rest.substr(dot + 1)).substr(0, 3);
        // A name of nothing but dots and blanks would leave no base; "..." becomes "_~1".
        if (base.empty()) base = "_";
        unsigned& next = nextNumber.try_emplace(base.substr(0, 6) + '.' + extension, 1).first->second;
        for (unsigned n = next;; ++n) {
            const std::string tail = "~" + std::to_string(n);
            // The base gives way as the number grows, to keep eight characters: "HOLIDA~9" is
            // followed by "HOLID~10".
            const std::size_t room = tail.size() < 8 ? 8 - tail.size() : 0;
            std::string alias = base.substr(0, std::min<std::size_t>(6, room)) + tail;
            if (!extension.empty()) alias += "." + extension;
            // The insertion fails when a real name holds the alias or another group reached it
            // first, as "HOLID" and "HOLIDA" both arrive at "HOLID~10"; the next number is then
            // tried.
            if (taken.insert(alias).second) {
                out.push_back(std::move(alias));
                next = n + 1;
                break;
            }
        }
    }
    return out;
}

DirEntry splitShortName(std::string_view shortName, bool directory) {
    DirEntry entry;
    entry.directory = directory;
    // Short names hold at most one dot, so the first one is the right place to split.
    const std::size_t dot = shortName.find('.');
    entry.name = std::string(shortName.substr(0, dot));
    if (dot != std::string_view::npos) entry.extension = std::string(shortName.substr(dot + 1));
    return entry;
}

DiskDrives::DiskDrives(std::string rootDirectory, std::string startDirectory) {
    while (rootDirectory.size() > 1 && rootDirectory.back() == '/') rootDirectory.pop_back();
    // The host root is kept as an empty string so that adding "/" and a part never doubles the
    // slash; rootDirectory turns it back into "/".
    root_ = rootDirectory == "/" ? "" : rootDirectory;
    const std::string prefix = root_ + "/";
    // The prefix ends in a slash, so with the root "/srv/c" a start in "/srv/cx" does not pass as
    // inside. A start outside the root leaves current_ empty, which is the root of C:.
    if (startDirectory.compare(0, prefix.size(), prefix) == 0) {
        for (auto& part : splitComponents(std::string_view(startDirectory).substr(prefix.size()))) {
            if (part == ".") continue;
            if (part == "..") {
                // A ".." at the root is ignored here, whereas resolve throws for it.
                if (!current_.empty()) current_.pop_back();
                continue;
            }
            current_.push_back(std::move(part));
        }
    }
}

std::string DiskDrives::rootDirectory() const { return root_.empty() ? "/" : root_; }

std::string DiskDrives::hostOf(const std::vector<std::string>& parts) const {
    if (parts.empty()) return rootDirectory();
    std::string host = root_;
    for (const auto& part : parts) host += "/" + part;
    return host;
}

// Walks the typed components while parts holds the real names found so far. With lastMayBeMissing,
// an absent last component is reported through exists instead of a throw, which lets createFile
// name a new file.
DiskDrives::Resolved DiskDrives::resolve(const std::string& path, bool lastMayBeMissing) {
    const std::string name = nameOnDriveC(path);
    checkName(name);
    // A leading separator starts from the root; any other name, even after "C:", starts from the
    // current directory.
    std::vector<std::string> parts = isSeparator(name.front()) ? std::vector<std::string>() : current_;
    const std::vector<std::string> typed = splitComponents(name);
    for (std::size_t k = 0; k < typed.size(); ++k) {
        const bool last = k + 1 == typed.size();
        const std::string& component = typed[k];
        if (component == ".") continue;
        if (component == "..") {
            if (parts.empty()) throw RuntimeFailure("Path not found");
            parts.pop_back();
            continue;
        }
        const std::string directory = hostOf(parts);
        std::string entry = matchEntry(directory, component);
        if (entry.empty()) {
            if (!last) throw RuntimeFailure("Path not found");
            if (!lastMayBeMissing) throw RuntimeFailure("File not found");
            // A missing name keeps its typed spelling, as there is no entry to take one from.
            parts.push_back(component);
            return {hostOf(parts), false, false};
        }
        parts.push_back(std::move(entry));
        // Without this check a later ".." could step back out of a plain file as if it were a
        // directory.
        if (!last && !isDirectory(hostOf(parts))) throw RuntimeFailure("Path not found");
    }
    // Paths that end in "." or "..", or name just the root, also arrive here and count as existing
    // without a lookup of that component.
    Resolved resolved{hostOf(parts), true, false};
    resolved.directory = isDirectory(resolved.host);
    return resolved;
}

std::string DiskDrives::hostPath(const std::string& path) { return resolve(path, true).host; }

// The text has neither drive nor leading backslash: parts "a" and "b" give "a\b", and the root
// gives an empty string.
std::string DiskDrives::currentDirectory(const std::string& drive) {
    if (!isDriveC(drive)) throw RuntimeFailure(kNotReady);
    std::string text;
    for (const auto& part : current_) {
        if (!text.empty()) text += "\\";
        text += part;
    }
    return text;
}

std::vector<DirEntry> DiskDrives::listDirectory(const std::string& drive) {
    if (!isDriveC(drive)) throw RuntimeFailure(kNotReady);
    const std::string directory = hostOf(current_);
    const std::vector<std::string> names = directoryNames(directory);
    const std::vector<std::string> shorts = shortNames(names);
    std::vector<DirEntry> entries;
    if (!current_.empty()) {
        entries.push_back({".", "", true});
        entries.push_back({"..", "", true});
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The entry shows the alias, but the directory test needs the real name; both lists share
        // the index i.
        entries.push_back(splitShortName(shorts[i], isDirectory(directory + "/" + names[i])));
    }
    // An empty root directory has nothing to show, as a freshly formatted disk has no entry.
    if (entries.empty()) throw RuntimeFailure("File not found");
    return entries;
}

std::uint64_t DiskDrives::freeBytes(const std::string& drive) {
    if (!isDriveC(drive)) throw RuntimeFailure(kNotReady);
    struct statvfs vfs {};
    if (::statvfs(hostOf(current_).c_str(), &vfs) != 0) fail(errno, "Path not found");
    // f_bavail counts the blocks open to unprivileged users in units of f_frsize: 1000 blocks of
    // 4096 bytes give 4096000. The cast comes first so that the product is computed in 64 bits.
    return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

bool DiskDrives::fileExists(const std::string& path) {
    try {
        const Resolved r = resolve(path, true);
        // Directories answer false, as do paths that cannot be resolved, such as one on another
        // drive.
        return r.exists && !r.directory;
    } catch (const RuntimeFailure&) {
        return false;
    }
}

bool DiskDrives::sameFile(const std::string& a, const std::string& b) {
    try {
        const Resolved ra = resolve(a, true);
        const Resolved rb = resolve(b, true);
        struct stat sa {}, sb {};
        if (ra.exists && rb.exists && ::stat(ra.host.c_str(), &sa) == 0 &&
            ::stat(rb.host.c_str(), &sb) == 0) {
            // Device and inode together identify a file, so two hard links, or a link and its
            // target, count as the same despite different paths.
            return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
        }
        // When either file is missing there is no inode to compare, so the resolved paths decide;
        // two spellings of one existing directory still agree.
        return ra.host == rb.host;
    } catch (const RuntimeFailure&) {
        return false;
    }
}

std::string DiskDrives::readFile(const std::string& path, std::size_t atMost) {
    // Passing false makes a missing file fail in resolve, before any attempt to read it.
    return readRegularFile(resolve(path, false).host, atMost);
}

std::unique_ptr<OutputFile> DiskDrives::createFile(const std::string& path, bool secret) {
    // For an existing file, resolve supplies the entry's real spelling, so "report.txt" leads to
    // the path of "Report.TXT" and not to a second name.
    return createSafeFile(resolve(path, true).host, secret);
}

}  // namespace qv
