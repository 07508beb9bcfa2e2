#include "formats/StreamLine.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {

namespace {

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// One or two digits (most of a stream's numbers), without a branch between one digit and two,
// which a stream's numbers take in no order a processor could foresee: a single digit is the
// second of its pair, and the byte written after it is written over by what follows.
inline std::size_t writeBelowHundred(char* out, unsigned n) {
    const std::size_t single = n < 10;
    const char* pair = kPairs + n * 2 + single;
    out[0] = pair[0];
    out[1] = pair[1];
    return 2 - single;
}

// A triplet's number: as a rule below 100, written here without a call (a call for each
// cost a line a sixth of a step); any other the general way.
inline char* writeTripletNumber(char* at, double v) {
    if (v >= 0 && v < 100) [[likely]]
        return at + writeBelowHundred(at, static_cast<unsigned>(v));
    return at + writeWholeDecimal(at, v);
}

// The digits of n, two at a time from the end.
std::size_t writeUnsigned(char* out, std::uint64_t n) {
    if (n < 100) return writeBelowHundred(out, static_cast<unsigned>(n));
    char digits[20];
    char* at = digits + sizeof digits;
    while (n >= 100) {
        const auto pair = static_cast<unsigned>(n % 100) * 2;
        n /= 100;
        *--at = kPairs[pair + 1];
        *--at = kPairs[pair];
    }
    if (n >= 10) {
        *--at = kPairs[n * 2 + 1];
        *--at = kPairs[n * 2];
    } else {
        *--at = static_cast<char>('0' + n);
    }
    const auto length = static_cast<std::size_t>(digits + sizeof digits - at);
    std::memcpy(out, at, length);
    return length;
}

// A whole number of 2^53 or more: its significand doubled as often as its exponent says, in
// limbs of nine decimal digits, least significant first.
std::size_t writeLarge(char* out, double magnitude) {
    int exponent = 0;
    const double fraction = std::frexp(magnitude, &exponent);
    std::uint64_t significand = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    int shift = exponent - 53;
    constexpr std::uint32_t kLimb = 1000000000;
    std::uint32_t limbs[40] = {};
    int used = 0;
    while (significand != 0) {
        limbs[used++] = static_cast<std::uint32_t>(significand % kLimb);
        significand /= kLimb;
    }
    while (shift > 0) {
        const int by = shift < 29 ? shift : 29;  // a limb times 2^29 still fits in 64 bits
        shift -= by;
        std::uint64_t carry = 0;
        for (int i = 0; i < used; ++i) {
            const std::uint64_t v = (std::uint64_t{limbs[i]} << by) + carry;
            limbs[i] = static_cast<std::uint32_t>(v % kLimb);
            carry = v / kLimb;
        }
        while (carry != 0) {
            limbs[used++] = static_cast<std::uint32_t>(carry % kLimb);
            carry /= kLimb;
        }
    }
    std::size_t length = writeUnsigned(out, limbs[used - 1]);
    for (int i = used - 2; i >= 0; --i) {
        char nine[9];
        std::uint32_t v = limbs[i];
        for (int k = 8; k >= 0; --k, v /= 10) nine[k] = static_cast<char>('0' + v % 10);
        std::memcpy(out + length, nine, 9);
        length += 9;
    }
    return length;
}

std::size_t writeText(char* out, const char* text) {
    const std::size_t length = std::strlen(text);
    std::memcpy(out, text, length);
    return length;
}

// The eight hexadecimal digits of 32 bits, all at once: each nibble spread into a byte of its
// own, then '0' added to each and 7 more to those of 10 and above ('A' - '0' - 10). A table
// or a loop over the nibbles costs more than the step whose line this is.
std::uint64_t hexDigits(std::uint32_t v) {
    std::uint64_t x = v;
    x = ((x & 0xFFFF0000u) << 16) | (x & 0xFFFFu);
    x = ((x & 0x0000FF000000FF00u) << 8) | (x & 0x000000FF000000FFu);
    x = ((x & 0x00F000F000F000F0u) << 4) | (x & 0x000F000F000F000Fu);
    const std::uint64_t letters = ((x + 0x0606060606060606u) >> 4) & 0x0101010101010101u;
    x += 0x3030303030303030u + letters * 7;
    // The most significant nibble is in the highest byte: first in memory it must be.
    if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
    return x;
}

// A blank and the 16 upper-case hexadecimal digits of the value's bits.
char* writeBits(char* at, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    *at = ' ';
#if defined(__SSE2__)
    detail::hexDigitsSse2(at + 1, bits);
#else
    detail::hexDigitsPortable(at + 1, bits);
#endif
    return at + 17;
}

}  // namespace

namespace detail {

void hexDigitsPortable(char* out, std::uint64_t bits) {
    const std::uint64_t high = hexDigits(static_cast<std::uint32_t>(bits >> 32));
    const std::uint64_t low = hexDigits(static_cast<std::uint32_t>(bits));
    std::memcpy(out, &high, 8);
    std::memcpy(out + 8, &low, 8);
}

#if defined(__SSE2__)
void hexDigitsSse2(char* out, std::uint64_t bits) {
    // The sixteen digits in one register: the bytes most significant first, each split into
    // its two nibbles side by side, then turned into characters as hexDigits does.
    const std::uint64_t first = __builtin_bswap64(bits);
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&first));
    const __m128i low4 = _mm_set1_epi8(0x0F);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), low4);
    const __m128i low = _mm_and_si128(bytes, low4);
    const __m128i nibbles = _mm_unpacklo_epi8(high, low);
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8(7));
    const __m128i digits = _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), digits);
}
#endif

}  // namespace detail

std::size_t writeStreamLine(char* out, const StreamStep& step) {
    char* at = out;
    at = writeTripletNumber(at, step.triplet.first);
    *at++ = ' ';
    at = writeTripletNumber(at, step.triplet.second);
    *at++ = ' ';
    at = writeTripletNumber(at, step.triplet.third);
    at = writeBits(at, step.X);
    at = writeBits(at, step.Y);
    at = writeBits(at, step.Z);
    *at++ = '\n';
    return static_cast<std::size_t>(at - out);
}

std::size_t writeWholeDecimal(char* out, double value) {
    if (value >= 0 && value < 0x1p53) return writeUnsigned(out, static_cast<std::uint64_t>(value));
    if (std::isnan(value)) return writeText(out, std::signbit(value) ? "-nan" : "nan");
    if (std::isinf(value)) return writeText(out, value < 0 ? "-inf" : "inf");
    if (value == 0) return writeText(out, "0");
    std::size_t length = 0;
    const double magnitude = std::fabs(value);
    if (magnitude < 0x1p53) {
        const auto whole = static_cast<std::int64_t>(value);
        if (whole < 0) out[length++] = '-';
        return length + writeUnsigned(out + length, static_cast<std::uint64_t>(whole < 0 ? -whole : whole));
    }
    if (value < 0) out[length++] = '-';
    return length + writeLarge(out + length, magnitude);
}

}  // namespace qv
