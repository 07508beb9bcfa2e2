#include "Inputs.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "Command.hpp"
#include "FileWords.hpp"
#include "Quoting.hpp"
#include "platform/files/FailureWords.hpp"

namespace qv::tool {

namespace {

bool readable(mode_t mode) { return S_ISREG(mode) || S_ISFIFO(mode) || S_ISCHR(mode); }

[[noreturn]] void refuseInput(const std::string& path, mode_t mode) {
    throw ToolFailure(sourceName(path) + ": Permission denied: " + kindOf(mode) +
                      ", not a regular file, FIFO or character device to read");
}

[[noreturn]] void failInput(const std::string& path, int error) {
    if (error == EBADF && isStandardStream(path)) throw ToolFailure("standard input is closed");
    throw ToolFailure(sourceName(path) + ": " + errorWords(error));
}

}  // namespace

bool isStandardStream(const std::string& path) { return path == "-"; }

std::string sourceName(const std::string& path) { return isStandardStream(path) ? "standard input" : quotedName(path); }

std::string destinationName(const std::string& path) {
    return isStandardStream(path) ? "standard output" : quotedName(path);
}

Input::~Input() {
    if (fd > STDIN_FILENO) ::close(fd);
}

// A FIFO is opened to wait for its writer, as a script that names one means; anything else
// without blocking, so that opening a device never hangs (reading it waits in readSome).
// The kind is looked at before the open, so that nothing unreadable is opened at all, and
// again on what was opened.
void openInput(Input& input, const std::string& path) {
    input.path = path;
    if (isStandardStream(path)) {
        if (::fstat(STDIN_FILENO, &input.st) != 0) failInput(path, errno);
        input.fd = STDIN_FILENO;
        return;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) failInput(path, errno);
    if (!readable(st.st_mode)) refuseInput(path, st.st_mode);
    const int flags = O_RDONLY | O_NOCTTY | O_CLOEXEC | (S_ISFIFO(st.st_mode) ? 0 : O_NONBLOCK);
    int fd;
    while ((fd = ::open(path.c_str(), flags)) < 0 && errno == EINTR) {
    }
    if (fd < 0) failInput(path, errno);
    input.fd = fd;
    if (::fstat(fd, &input.st) != 0) failInput(path, errno);
    if (!readable(input.st.st_mode)) refuseInput(path, input.st.st_mode);
    if (::isatty(fd)) throw ToolFailure(sourceName(path) + ": a terminal; give a file or a pipe");
}

std::size_t readSome(Input& input, char* into, std::size_t most) {
    for (;;) {
        const ssize_t n = ::read(input.fd, into, most);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN) {
            // A device opened without blocking: wait for what it gives.
            pollfd p{input.fd, POLLIN, 0};
            ::poll(&p, 1, -1);
            continue;
        }
        failInput(input.path, errno);
    }
}

std::string readInput(Input& input, std::size_t atMost) {
    std::string bytes;
    char chunk[1 << 16];
    while (bytes.size() < atMost) {
        const std::size_t n = readSome(input, chunk, std::min(sizeof chunk, atMost - bytes.size()));
        if (n == 0) break;
        bytes.append(chunk, n);
    }
    return bytes;
}

std::string sizeWords(std::size_t bytes) {
    if (bytes % (1 << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
    if (bytes % (1 << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// Input typed at a terminal would be read until an end-of-file key, and bytes written to one
// are shown: raw encrypted bytes can hold the terminal's control sequences, decrypted ones
// are the secret. A redirection or a pipe is what "-" is for.
void refuseTerminals(const std::string& source, const std::string& destination) {
    if (isStandardStream(source) && ::isatty(STDIN_FILENO))
        throw UsageError("standard input is a terminal; give SOURCE - a file or a pipe");
    if (isStandardStream(destination) && ::isatty(STDOUT_FILENO))
        throw UsageError("standard output is a terminal; send DEST - to a file or a pipe");
}

// Only a regular file can be lost this way: a pipe or a device read and written is not
// replaced. The destination is looked at through its links, as the writer will follow them.
void refuseSameFile(const Input& input, std::string_view role, const std::string& destination) {
    if (!S_ISREG(input.st.st_mode)) return;
    struct stat st {};
    const bool toOutput = isStandardStream(destination);
    if ((toOutput ? ::fstat(STDOUT_FILENO, &st) : ::stat(destination.c_str(), &st)) != 0) return;
    if (st.st_dev != input.st.st_dev || st.st_ino != input.st.st_ino) return;
    throw UsageError("the destination " + destinationName(destination) + " is the same file as " + std::string(role) +
                     " " + sourceName(input.path) + ", which writing it would destroy; nothing written");
}

}  // namespace qv::tool
