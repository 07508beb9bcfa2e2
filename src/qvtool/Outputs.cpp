#include "Outputs.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "Command.hpp"
#include "FileWords.hpp"
#include "Inputs.hpp"
#include "Quoting.hpp"

namespace qv::tool {

namespace {

// A write of this size costs little beside the work that made it, and holds little memory.
constexpr std::size_t kHeldAtMost = 64 * 1024;

ToolFailure destinationFailure(const std::string& path, const RuntimeFailure& failure) {
    return ToolFailure(quotedName(path) + ": " + failureWords(failure));
}

}  // namespace

void holdClosedStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is fd itself: the ones below it are open by now.
        const int held = ::open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
        if (held != fd && held >= 0) ::close(held);
    }
}

void writeToStandardOutput(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EBADF) throw ToolFailure("standard output is closed");
        if (n < 0) throw ToolFailure("cannot write to standard output: " + errorWords(errno));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

Destination::Destination(const std::string& path, bool secret, IfExists ifExists) : path_(path) {
    if (isStandardStream(path)) return;
    try {
        file_ = createSafeFile(path, secret, ifExists);
    } catch (const RuntimeFailure& failure) {
        throw destinationFailure(path, failure);
    }
}

void Destination::take(std::string_view bytes) {
    held_ += bytes;
    if (held_.size() >= kHeldAtMost) flush();
}

// A RuntimeFailure from here would be taken for the generator's: a ToolFailure leaves.
void Destination::flush() {
    if (held_.empty()) return;
    if (!file_) {
        writeToStandardOutput(held_);
    } else {
        try {
            file_->write(held_);
        } catch (const RuntimeFailure& failure) {
            throw destinationFailure(path_, failure);
        }
    }
    held_.clear();
}

// The bytes go through a temporary file beside the destination, which replaces it only when
// it is complete and on the disk; on any failure the destination keeps what it held.
void Destination::finish() {
    flush();
    if (!file_) return;
    try {
        file_->commit();
    } catch (const RuntimeFailure& failure) {
        throw destinationFailure(path_, failure);
    }
    // Written, but with less of the earlier file's access than it had: the user must know.
    if (const std::string notice = accessNotice(*file_); !notice.empty())
        std::fprintf(stderr, "qvtool: %s: %s\n", quotedName(path_).c_str(), notice.c_str());
}

int writeDestination(const std::string& path, std::string_view bytes, bool secret, IfExists ifExists) {
    Destination destination(path, secret, ifExists);
    destination.take(bytes);
    destination.finish();
    return 0;
}

}  // namespace qv::tool
