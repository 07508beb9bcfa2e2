#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// A text file being read field by field: its bytes and the next position (counted from 0).
struct TextFileCursor {
    std::string_view bytes;
    std::size_t pos = 0;
};

// File field and line reading; each throws RuntimeFailure("Input past end of file") when
// asked for at the end of the file.
double readRealField(TextFileCursor& file);
std::string readTextField(TextFileCursor& file);
std::string readLineField(TextFileCursor& file);

}  // namespace qv
