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
// asked for at the end of the file (blanks before a field do not count as a field), and then
// leaves the cursor where it was. A real field whose number lies beyond the double range
// throws RuntimeFailure("Overflow") after the field and its separator have been consumed; one
// without a number reads as 0. Positions after a field: its separator (a comma, or a line
// end of CR with an optional LF) is consumed with it.
double readRealField(TextFileCursor& file);
std::string readTextField(TextFileCursor& file);
std::string readLineField(TextFileCursor& file);

}  // namespace qv
