#pragma once
// The whole of a file, for the tests that compare files, vectors and golden screens.
#include <fstream>
#include <sstream>
#include <string>

namespace qv::test {

// The bytes of the file at `path`, "" when it is missing or cannot be read (the comparison
// that expected it then fails).
inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace qv::test
