#include "support/fakes/FakeDrives.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "base/RuntimeFailure.hpp"
#include "support/files/FileBytes.hpp"

namespace qv {
namespace {

std::string makeTemporaryDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qv-drives-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// Passes bytes on to the real file until the drives' injected write failure strikes.
class FakeOutputFile : public OutputFile {
public:
    FakeOutputFile(FakeDrives& drives, std::unique_ptr<OutputFile> file)
        : drives_(drives), file_(std::move(file)) {}

    void write(std::string_view bytes) override {
        if (!drives_.failWrite.empty() && written_ + bytes.size() > drives_.failWriteAfter) {
            throw RuntimeFailure(drives_.failWrite);
        }
        file_->write(bytes);
        written_ += bytes.size();
    }

    void commit() override {
        if (!drives_.failWrite.empty()) throw RuntimeFailure(drives_.failWrite);
        file_->commit();
    }

    std::string accessNotice() const override { return file_->accessNotice(); }

private:
    FakeDrives& drives_;
    std::unique_ptr<OutputFile> file_;
    std::uint64_t written_ = 0;
};

}  // namespace

FakeDrives::FakeDrives() : FakeDrives(makeTemporaryDirectory()) { owned_ = true; }

FakeDrives::FakeDrives(std::string root)
    : root_(std::move(root)), disk_(std::make_unique<DiskDrives>(root_, root_)) {}

FakeDrives::~FakeDrives() {
    if (owned_) {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
}

std::string FakeDrives::currentDirectory(const std::string& drive) {
    return disk_->currentDirectory(drive);
}

std::vector<DirEntry> FakeDrives::listDirectory(const std::string& drive) {
    if (!failList.empty()) throw RuntimeFailure(failList);
    std::vector<DirEntry> entries = disk_->listDirectory(drive);
    if (afterListing) afterListing(++listings_);
    return entries;
}

std::uint64_t FakeDrives::freeBytes(const std::string& drive) { return disk_->freeBytes(drive); }

bool FakeDrives::fileExists(const std::string& path) { return disk_->fileExists(path); }

bool FakeDrives::sameFile(const std::string& a, const std::string& b) {
    return disk_->sameFile(a, b);
}

std::string FakeDrives::readFile(const std::string& path, std::size_t atMost) {
    if (!failRead.empty()) throw RuntimeFailure(failRead);
    return disk_->readFile(path, atMost);
}

std::unique_ptr<OutputFile> FakeDrives::createFile(const std::string& path, bool secret) {
    if (!failCreate.empty()) throw RuntimeFailure(failCreate);
    return std::make_unique<FakeOutputFile>(*this, disk_->createFile(path, secret));
}

std::optional<std::string> FakeDrives::changedSinceListing(const std::string& path) {
    return disk_->changedSinceListing(path);
}

std::string FakeDrives::hostPath(std::string_view relative) const {
    return root_ + "/" + std::string(relative);
}

void FakeDrives::putFile(std::string_view relative, std::string_view bytes) const {
    test::putBytes(hostPath(relative), bytes);
}

void FakeDrives::makeDirectory(std::string_view relative) const {
    std::filesystem::create_directories(hostPath(relative));
}

std::optional<std::string> FakeDrives::fileBytes(std::string_view relative) const {
    std::ifstream in(hostPath(relative), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> FakeDrives::hostNames(std::string_view relative) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(hostPath(relative))) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace qv
