#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/Generator.hpp"

namespace qv {

// The whole-number text of the generator's stream lines, written without the C library's
// formatting (which costs several times a generator step): a value below 2^53 in magnitude as
// its integer part (truncated, the form the stream lines have always had), any larger finite
// value in its full decimal digits (it is a whole number), negative values with "-", a
// negative zero as "0", and "inf", "-inf", "nan" or "-nan" for the rest. Returns how many
// characters the text has; may write one byte past them, within kLongestWholeDecimal.
inline constexpr std::size_t kLongestWholeDecimal = 320;
std::size_t writeWholeDecimal(char* out, double value);

// One line of qvtool's stream, in the layout of the triplet vector files: a step's triplet
// as three whole numbers, then the 16 upper-case hexadecimal digits of the bits of the state's
// X, Y and Z after the step, separated by blanks, and a line end. Writes at most
// kLongestStreamLine characters at out and returns how many.
struct StreamStep {
    Triplet triplet;
    double X = 0, Y = 0, Z = 0;
};
// One step of the generator as its stream line records it: the triplet and the state after it.
// Throws what step throws.
inline StreamStep streamStep(GeneratorState& s) {
    const Triplet triplet = step(s);
    return {triplet, s.X, s.Y, s.Z};
}
inline constexpr std::size_t kLongestStreamLine = 3 * (kLongestWholeDecimal + 1) + 3 * 17 + 1;
std::size_t writeStreamLine(char* out, const StreamStep& step);

namespace detail {
// The 16 upper-case hexadecimal digits of bits, most significant first, at out: in the
// portable form, and in the SSE2 form where the build has SSE2 (writeStreamLine takes that
// one then). Both are built where both can be, so the tests hold each to the same digits.
void hexDigitsPortable(char* out, std::uint64_t bits);
#if defined(__SSE2__)
void hexDigitsSse2(char* out, std::uint64_t bits);
#endif
}  // namespace detail

}  // namespace qv
