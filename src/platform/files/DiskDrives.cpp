#include "platform/files/DiskDrives.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include "base/RuntimeFailure.hpp"
#include "platform/files/FailureWords.hpp"
#include "platform/files/HostNames.hpp"
#include "platform/files/SafeFile.hpp"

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
    for (unsigned char c : name) {
        if (c < 32 || c == 127 || c == ':') throw RuntimeFailure("Bad file name");
    }
}

// The components of a typed name, split at backslashes and slashes; of a host path
// (hostPath), at slashes alone, since a backslash is a character like any other in a host
// name.
std::vector<std::string> splitComponents(std::string_view name, bool hostPath = false) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : name) {
        if (hostPath ? c == '/' : isSeparator(c)) {
            if (!part.empty()) parts.push_back(std::move(part));
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(std::move(part));
    return parts;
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
    sortForListing(names);
    return names;
}

bool isDirectory(const std::string& host) {
    struct stat st {};
    return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& host) {
    struct stat st {};
    return ::lstat(host.c_str(), &st) == 0;
}

// The host name of the entry of directory that a typed component stands for, or "" when none
// does; by an alias only where byAlias allows it. The exact name is looked up first, so a
// typed name that is there costs no reading of the directory.
std::string matchEntry(const std::string& directory, const std::string& typed, bool byAlias) {
    const std::string host = hostName(typed);
    if (host.size() > kNameMax) throw RuntimeFailure("Bad file name");
    if (exists((directory == "/" ? "" : directory) + "/" + host)) return host;
    if (errno != ENOENT) fail(errno, "Path not found");

    const std::vector<std::string> names = directoryNames(directory);
    const auto found = findName(names, typed);
    return found && (byAlias || !found->byAlias) ? names[found->entry] : "";
}

// How a directory on the path line is shown: as its program name when that can be typed
// back to reach it (it has one, with no backslash or colon in it), else as the alias its
// parent's listing shows, which leads to it as well. A replacement glyph would tell the user
// only that something cannot be shown; the alias also says what to type. When the parent
// cannot be read (or no longer holds it), it is the alias the name would have alone there.
std::string pathLineName(const std::string& parent, const std::string& name) {
    const auto form = programName(name);
    if (form && form->find_first_of("\\:") == std::string::npos) return *form;
    try {
        const std::vector<std::string> names = directoryNames(parent);
        const auto at = std::find(names.begin(), names.end(), name);
        if (at != names.end()) return shortNames(names)[static_cast<std::size_t>(at - names.begin())];
    } catch (const RuntimeFailure&) {
        // falls back to the name alone
    }
    return shortNames({name}).front();
}

}  // namespace

DiskDrives::DiskDrives(std::string rootDirectory, std::string startDirectory) {
    while (rootDirectory.size() > 1 && rootDirectory.back() == '/') rootDirectory.pop_back();
    root_ = rootDirectory == "/" ? "" : rootDirectory;
    const std::string prefix = root_ + "/";
    if (startDirectory.compare(0, prefix.size(), prefix) == 0) {
        for (auto& part : splitComponents(std::string_view(startDirectory).substr(prefix.size()), true)) {
            if (part == ".") continue;
            if (part == "..") {
                if (!current_.empty()) current_.pop_back();
                continue;
            }
            current_.push_back(std::move(part));
        }
    }
}

std::string DiskDrives::rootDirectory() const { return root_.empty() ? "/" : root_; }

// A user who typed an alias took it from the listing on the screen: the listing read again
// at the moment of use would give the alias to whatever entry now sorts first under it (a
// file created in between renumbers the ~N after it), and a replaced file would be one
// the user never saw listed. So in the listed directory an alias keeps its listed meaning;
// names typed as themselves are the user's own words and are looked up as they are now.
std::string DiskDrives::entryFor(const std::string& directory, const std::string& typed,
                                 std::optional<std::string>* changed) {
    const bool listed = listed_ && listed_->directory == directory;
    if (!listed) return matchEntry(directory, typed, true);
    const auto seen = findName(listed_->names, typed);
    const std::string entry = seen && seen->byAlias ? listed_->names[seen->entry] : matchEntry(directory, typed, false);
    if (changed && !*changed) {
        const std::string now = matchEntry(directory, typed, true);
        if (now != entry) *changed = shownName(now);
    }
    return entry;
}

std::string DiskDrives::hostOf(const std::vector<std::string>& parts) const {
    if (parts.empty()) return rootDirectory();
    std::string host = root_;
    for (const auto& part : parts) host += "/" + part;
    return host;
}

DiskDrives::Resolved DiskDrives::resolve(const std::string& path, bool lastMayBeMissing,
                                         std::optional<std::string>* changed) {
    const std::string name = nameOnDriveC(path);
    checkName(name);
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
        std::string entry = entryFor(directory, component, changed);
        if (entry.empty()) entry = hostName(component);
        parts.push_back(std::move(entry));
        // What matches nothing, and an entry listed that is gone since, are missing.
        if (!exists(hostOf(parts))) {
            if (!last) throw RuntimeFailure("Path not found");
            if (!lastMayBeMissing) throw RuntimeFailure("File not found");
            return {hostOf(parts), false, false};
        }
        if (!last && !isDirectory(hostOf(parts))) throw RuntimeFailure("Path not found");
    }
    Resolved resolved{hostOf(parts), true, false};
    resolved.directory = isDirectory(resolved.host);
    return resolved;
}

std::string DiskDrives::hostPath(const std::string& path) { return resolve(path, true).host; }

std::string DiskDrives::currentDirectory(const std::string& drive) {
    if (!isDriveC(drive)) throw RuntimeFailure(kNotReady);
    std::string text;
    std::vector<std::string> above;
    for (const auto& part : current_) {
        if (!text.empty()) text += "\\";
        text += pathLineName(hostOf(above), part);
        above.push_back(part);
    }
    return text;
}

std::vector<DirEntry> DiskDrives::listDirectory(const std::string& drive) {
    if (!isDriveC(drive)) throw RuntimeFailure(kNotReady);
    const std::string directory = hostOf(current_);
    listed_.reset();
    const std::vector<std::string> names = directoryNames(directory);
    listed_ = Listing{directory, names};
    const std::vector<std::string> shorts = shortNames(names);
    std::vector<DirEntry> entries;
    if (!current_.empty()) {
        entries.push_back({".", "", true});
        entries.push_back({"..", "", true});
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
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
    return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

bool DiskDrives::fileExists(const std::string& path) {
    try {
        const Resolved r = resolve(path, true);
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
            return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
        }
        return ra.host == rb.host;
    } catch (const RuntimeFailure&) {
        return false;
    }
}

std::string DiskDrives::readFile(const std::string& path, std::size_t atMost) {
    return readRegularFile(resolve(path, false).host, atMost);
}

std::unique_ptr<OutputFile> DiskDrives::createFile(const std::string& path, bool secret) {
    return createSafeFile(resolve(path, true).host, secret);
}

std::optional<std::string> DiskDrives::changedSinceListing(const std::string& path) {
    std::optional<std::string> changed;
    try {
        resolve(path, true, &changed);
    } catch (const RuntimeFailure&) {
        // what changed before the failure is still told; the failure is the use's to report
    }
    return changed;
}

}  // namespace qv
