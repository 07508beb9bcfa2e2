#pragma once
// The whole of a file, for the tests that compare files, vectors and golden screens, and
// for those that set files up.
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qv::test {

// The bytes of the file at `path`, "" when it is missing or cannot be read (the comparison
// that expected it then fails).
inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Makes the file at `path` hold exactly `bytes`; throws when it cannot be written.
inline void putBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace qv::test
