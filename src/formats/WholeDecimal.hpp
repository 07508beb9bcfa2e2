#pragma once
#include <cstddef>

namespace qv {

// The whole-number text of the generator's stream lines, written without the C library's
// formatting (which costs several times a generator step): a value below 2^53 in magnitude as
// its integer part (truncated, the form the stream lines have always had), any larger finite
// value in its full decimal digits (it is a whole number), negative values with "-", a
// negative zero as "0", and "inf", "-inf", "nan" or "-nan" for the rest. Writes at most
// kLongestWholeDecimal characters at out and returns how many.
inline constexpr std::size_t kLongestWholeDecimal = 320;
std::size_t writeWholeDecimal(char* out, double value);

}  // namespace qv
