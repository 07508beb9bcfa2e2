#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/Drives.hpp"

namespace qv {

// The drives on the host file system.
//
// Drive C: is the host directory tree below rootDirectory ("/" in the program); its current
// directory is startDirectory (C:'s root when startDirectory is not below rootDirectory).
// Every other drive text ("A:", "D:", "5:", ...) is a drive that is not ready: its
// currentDirectory, listing, free bytes and files throw RuntimeFailure("Device unavailable").
//
// Paths: an optional drive prefix (the text up to the first ":" when no "\" or "/" comes
// before it; "C:" and "c:" are drive C:), then a name whose components are separated by "\"
// or "/". A name starting with a separator is taken from C:'s root, any other from C:'s
// current directory; so without a drive prefix "keys.txt" lies in the current directory and
// a host absolute path such as "/tmp/k" is that host file (C:'s root is the host "/").
// "." stays, ".." goes up ("Path not found" above the root). A ":" in the name, a control
// character or an empty name is "Bad file name".
//
// Names are typed and shown in the code page and are UTF-8 on the host (HostNames.hpp). Each
// typed component is matched against its directory as matchName does it: the entry whose
// host name is its UTF-8 form, else the one entry equal to it without regard to case, else
// the entry whose alias (as the listing shows it) it equals; a name that matches nothing is
// created as its UTF-8 form. Host names that are not UTF-8 are reached through their aliases.
//
// In the directory listed last, an alias stands for the entry that listing showed under it,
// whatever has been created or removed there since, and a name that was no alias in that
// listing never stands for an entry by an alias it has gained since: an entry created after
// the listing cannot take the place of the one the user saw (changedSinceListing tells when
// the two differ).
class DiskDrives : public Drives {
public:
    DiskDrives(std::string rootDirectory, std::string startDirectory);

    // "" at the root, else the directories below it joined by "\", each as its program
    // name, or as its alias where that name cannot be shown or typed (not UTF-8, a character
    // outside the code page, a "\" or ":" in it).
    std::string currentDirectory(const std::string& drive) override;
    // "." and ".." first (except at the root), then the entries in listing order
    // (sortForListing) in their listing forms (shortNames). Throws "File not found" when
    // there is no entry at all.
    std::vector<DirEntry> listDirectory(const std::string& drive) override;
    std::uint64_t freeBytes(const std::string& drive) override;
    // True when the path names an existing entry that is not a directory; false on any failure.
    bool fileExists(const std::string& path) override;
    // True when both name the same existing file (device and inode), or, when either does not
    // exist yet, the same host path. False when either path cannot be resolved.
    bool sameFile(const std::string& a, const std::string& b) override;
    // The file (up to atMost bytes), read as readRegularFile (SafeFile.hpp) reads it: "File not
    // found", "Path not found", "Permission denied" (also for a directory, FIFO, device or
    // socket named as a file), "Bad file name", "Device unavailable".
    using Drives::readFile;
    std::string readFile(const std::string& path, std::size_t atMost) override;
    // The file written as createSafeFile (SafeFile.hpp) writes it, with its rules for what
    // may be replaced; secret files are created with mode 0600.
    std::unique_ptr<OutputFile> createFile(const std::string& path, bool secret) override;
    std::optional<std::string> changedSinceListing(const std::string& path) override;

    // The host path the drive path names: an existing entry, or (when the last component
    // matches nothing) the UTF-8 form of that component inside its existing directory.
    std::string hostPath(const std::string& path);
    // C:'s root on the host, "/" or a directory path without a trailing "/".
    std::string rootDirectory() const;

private:
    struct Resolved {
        std::string host;
        bool exists = false;
        bool directory = false;
    };
    // The directory listed last, and its host names in listing order.
    struct Listing {
        std::string directory;
        std::vector<std::string> names;
    };
    Resolved resolve(const std::string& path, bool lastMayBeMissing, std::optional<std::string>* changed = nullptr);
    std::string entryFor(const std::string& directory, const std::string& typed, std::optional<std::string>* changed);
    std::string hostOf(const std::vector<std::string>& parts) const;

    std::string root_;                  // "" stands for the host "/"
    std::vector<std::string> current_;  // components of C:'s current directory below the root
    std::optional<Listing> listed_;
};

}  // namespace qv
