#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::tool {

// qvtool's sources: files, FIFOs, character devices, and standard input for "-".

// "-" stands for standard input as a source and for standard output as a destination.
bool isStandardStream(const std::string& path);
// The source as messages name it: its path (quoted where needed), or "standard input".
std::string sourceName(const std::string& path);
// The destination as messages name it: its path (quoted where needed), or "standard output".
std::string destinationName(const std::string& path);

// A file opened for reading: a regular file, a FIFO (waited on until a writer comes), a
// character device, or standard input for "-". A directory, socket, block device or
// terminal is refused. The descriptor is closed with the record (standard input is not).
struct Input {
    std::string path;
    int fd = -1;
    struct stat st {};
    Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input();
};
// ToolFailure naming the file and the reason.
void openInput(Input& input, const std::string& path);
// What is left of the input, at most atMost bytes; ToolFailure naming the file and the reason.
std::string readInput(Input& input, std::size_t atMost);
// At most `most` bytes into `into`, as one read gives them (0 at the end); ToolFailure naming
// the file and the reason.
std::size_t readSome(Input& input, char* into, std::size_t most);

// A size limit as messages say it: "1 MiB" for 2^20 bytes, "1 GiB" for 2^30, else in bytes.
std::string sizeWords(std::size_t bytes);

// Refuses (UsageError) "-" as the source when standard input is a terminal, and as the
// destination when standard output is one: the bytes are binary or secret.
void refuseTerminals(const std::string& source, const std::string& destination);
// Refuses (UsageError, naming both) a destination that is the same regular file as an input
// (by device and inode: through any link, and "-" as standard output): writing it would
// destroy what is being read. Nothing has been written when it throws.
void refuseSameFile(const Input& input, std::string_view role, const std::string& destination);

}  // namespace qv::tool
