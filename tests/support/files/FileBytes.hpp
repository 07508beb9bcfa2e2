#pragma once
// The whole of a file, for the tests that compare files, vectors and golden screens, and
// for those that set files up.
#include <cstddef>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qv::test {

// The bytes of the file at `path`. Throws std::runtime_error naming the path when the file
// cannot be opened or read: a missing vector, golden screen or output fails the test by its
// name, never as an empty text that an expectation might take for a result. (A test for
// which a missing file is an outcome asks whether it exists first.)
inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    return bytes.str();
}

// Bytes for a source file: n of them, of every kind (control characters, CR and LF, high
// bytes), in a pattern that the seed shifts.
inline std::string bytesOf(std::size_t n, unsigned seed = 1) {
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 3)) & 0xFF);
    return bytes;
}

// Makes the file at `path` hold exactly `bytes`; throws when it cannot be written.
inline void putBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace qv::test
