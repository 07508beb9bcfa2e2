/*
 * Turns a double into whole-number text without a closing zero byte. writeWholeDecimal answers
 * nan, infinity and zero itself, writes the sign, and then picks a route by size: a magnitude
 * below 2^53 is cut to a 64-bit integer for writeUnsigned, while a larger one goes through
 * writeLarge's arithmetic on limbs, which hands its top limb to writeUnsigned.
 */
#include "formats/WholeDecimal.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace qv {

namespace {

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The digits of n, two at a time from the end.
std::size_t writeUnsigned(char* out, std::uint64_t n) {
    // Twenty digits hold the largest 64-bit value. They fill from the back, so 12345 stores 45,
    // then 23, then the single 1, and at ends on the first digit.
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
    // frexp's fraction lies in [0.5, 1), so scaling it by 2^53 gives an exact integer: 2^53 itself
    // becomes 2^52 with a shift of 1.
    std::uint64_t significand = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    int shift = exponent - 53;
    constexpr std::uint32_t kLimb = 1000000000;
    // The largest double has 309 digits, which take 35 of the 40 limbs.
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
    // The top limb goes out without leading zeros, but each lower one needs all nine digits: limbs
    // 5 and 1 make 1000000005.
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

}  // namespace

std::size_t writeWholeDecimal(char* out, double value) {
    if (std::isnan(value)) return writeText(out, std::signbit(value) ? "-nan" : "nan");
    if (std::isinf(value)) return writeText(out, value < 0 ? "-inf" : "inf");
    if (value == 0) return writeText(out, "0");
    std::size_t length = 0;
    const double magnitude = std::fabs(value);
    if (magnitude < 0x1p53) {
        // The sign is tested after truncation, so -0.5 gives "0" and not "-0".
        const auto whole = static_cast<std::int64_t>(value);
        if (whole < 0) out[length++] = '-';
        return length + writeUnsigned(out + length, static_cast<std::uint64_t>(whole < 0 ? -whole : whole));
    }
    if (value < 0) out[length++] = '-';
    return length + writeLarge(out + length, magnitude);
}

}  // namespace qv
