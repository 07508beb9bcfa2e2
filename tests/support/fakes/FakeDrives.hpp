#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/DiskDrives.hpp"
#include "platform/files/Drives.hpp"

namespace qv {

// Drives over a temporary directory: C:\ is the directory, and C:'s current directory is
// its root, so "C:KEYS.TXT" is <root>/KEYS.TXT. Other drive letters are not ready, as with
// DiskDrives. Failures can be injected, since permission bits do not stop a test run as root.
class FakeDrives : public Drives {
public:
    // Over a fresh temporary directory, removed with everything in it at destruction.
    FakeDrives();
    // Over an existing directory, which is left in place.
    explicit FakeDrives(std::string root);
    ~FakeDrives() override;
    FakeDrives(const FakeDrives&) = delete;
    FakeDrives& operator=(const FakeDrives&) = delete;

    // Failure injection; an empty text means no failure.
    std::string failCreate;           // createFile throws RuntimeFailure(failCreate)
    std::string failWrite;            // a write past failWriteAfter bytes, and every commit, throw
    std::uint64_t failWriteAfter = 0; // bytes a file takes before failWrite strikes
    std::string failRead;             // readFile throws RuntimeFailure(failRead)
    std::string failList;             // listDirectory throws RuntimeFailure(failList)
    // Runs after each listing that succeeds, with its number from 1: someone else changing
    // the directory between the listing and the name typed.
    std::function<void(int)> afterListing;

    std::string currentDirectory(const std::string& drive) override;
    std::vector<DirEntry> listDirectory(const std::string& drive) override;
    std::uint64_t freeBytes(const std::string& drive) override;
    bool fileExists(const std::string& path) override;
    bool sameFile(const std::string& a, const std::string& b) override;
    using Drives::readFile;
    std::string readFile(const std::string& path, std::size_t atMost) override;
    std::unique_ptr<OutputFile> createFile(const std::string& path, bool secret) override;
    std::optional<std::string> changedSinceListing(const std::string& path) override;

    // The host side, for setting up and checking a test.
    const std::string& root() const { return root_; }
    std::string hostPath(std::string_view relative) const;  // root + "/" + relative
    void putFile(std::string_view relative, std::string_view bytes) const;
    void makeDirectory(std::string_view relative) const;
    // The bytes of a host file, or nothing when it does not exist.
    std::optional<std::string> fileBytes(std::string_view relative) const;
    // The names in a host directory ("" for the root), "." and ".." left out, sorted by bytes.
    std::vector<std::string> hostNames(std::string_view relative = "") const;
    DiskDrives& disk() { return *disk_; }

private:
    std::string root_;
    bool owned_ = false;
    std::unique_ptr<DiskDrives> disk_;
    int listings_ = 0;
};

}  // namespace qv
