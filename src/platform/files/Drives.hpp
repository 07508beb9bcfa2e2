#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// One directory entry as the listing shows it: an 8.3 name (or its short alias), in the
// code page like every text of the program.
struct DirEntry {
    std::string name;       // up to 8 characters
    std::string extension;  // up to 3 characters, without the dot
    bool directory = false;
};

// A file being written: bytes go to a temporary file beside the destination, which
// replaces the destination only on commit. Destroyed without commit, it leaves no trace.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    virtual void write(std::string_view bytes) = 0;  // throws RuntimeFailure ("Disk full", ...)
    virtual void commit() = 0;                       // flush, close, rename; throws RuntimeFailure
    // After commit: what the file could not keep of the one it replaced, or that its disk
    // keeps no permissions, in words for its user; "" when nothing is to be said.
    virtual std::string accessNotice() const { return ""; }
};

// The seam to the drives: paths are DOS-like texts such as "C:KEYS.TXT" or "C:\tmp\x.key",
// in the code page as they were typed, and "A:" to "Z:" name drives. Every failure throws RuntimeFailure with a short message
// ("File not found", "Path not found", "Permission denied", "Disk full",
// "Device unavailable", "Bad file name").
class Drives {
public:
    virtual ~Drives() = default;
    // The drive's current directory without its leading backslash ("" at the root).
    virtual std::string currentDirectory(const std::string& drive) = 0;
    // Entries of the drive's current directory, in the order the listing shows them.
    virtual std::vector<DirEntry> listDirectory(const std::string& drive) = 0;
    virtual std::uint64_t freeBytes(const std::string& drive) = 0;
    virtual bool fileExists(const std::string& path) = 0;
    // Whether two paths name the same existing file (or the same file to be created).
    virtual bool sameFile(const std::string& a, const std::string& b) = 0;
    // The file's bytes, or only its first atMost bytes when it is longer: a caller that refuses
    // files above some size asks for one byte more than it takes, and never holds more.
    virtual std::string readFile(const std::string& path, std::size_t atMost) = 0;
    std::string readFile(const std::string& path) { return readFile(path, static_cast<std::size_t>(-1)); }
    // secret: the file holds keys and is created readable and writable by its owner alone.
    virtual std::unique_ptr<OutputFile> createFile(const std::string& path, bool secret) = 0;
    // Whether the directory listed last (listDirectory) has changed since so that a name of
    // the path that lies in it stands for another entry than in that listing (an alias that
    // now belongs to another entry, a name that has become an alias since). Returns the name
    // of the entry it stands for now, as a message shows it ("" when none); nothing when
    // nothing changed. The paths themselves always take an alias as that listing showed it.
    virtual std::optional<std::string> changedSinceListing(const std::string& path) = 0;
};

}  // namespace qv
