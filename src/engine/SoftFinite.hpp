#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/WideArithmetic.hpp"

namespace qv {

// The finite values and zeros of the software model of the 80-bit extended arithmetic, with
// nothing else: the arithmetic of SoftExtended (engine/SoftExtended.hpp) once infinities and
// NaN are ruled out, and the hot path of the software generator step. A value is
// significand * 2^(exponent - 63) with the significand's top bit set, or a zero: significand
// 0, any exponent, a sign. +, -, * and / round their exact results to 64 significant bits, to
// nearest with ties to even; floorExact is exact; the exponent is wide enough that nothing
// computed from doubles in a few operations overflows. An exact zero sum is +0, -0 only for
// -0 + -0; a product or quotient of a zero is a zero of the two signs' product.
//
// Outside that world the results are not the model's, but they are defined: a double that is
// neither normal nor zero converts to some value, and a division by a zero faults.
struct SoftFinite {
    std::uint64_t significand = 0;
    std::int32_t exponent = 0;
    bool negative = false;

    SoftFinite() = default;
    SoftFinite(std::uint64_t s, int e, bool n) : significand(s), exponent(e), negative(n) {}
    SoftFinite(double d);  // exact for a normal double and a zero; implicit, as in SoftExtended
};

namespace soft {

inline constexpr std::uint64_t kTop = std::uint64_t{1} << 63;

// The finite value high * 2^(exponent - 63), high's top bit set, rounded by low, the next 64
// bits: to nearest, ties to even. Anything below low must already be jammed into its lowest
// bit. A zero high (with a zero low) stays a zero.
[[gnu::always_inline]] inline SoftFinite round(bool negative, int exponent, std::uint64_t high, std::uint64_t low) {
    // low + 2^63 - 1 + (the last bit kept) carries exactly when low is past half a unit, or at
    // half a unit with the last bit odd.
    std::uint64_t ignored;
    const std::uint64_t up = __builtin_add_overflow(low, (kTop - 1) + (high & 1), &ignored);
    // Rounding all ones up carries out of the top: 2^64.
    const std::uint64_t carried = __builtin_add_overflow(high, up, &high);
    return {high | (carried << 63), exponent + static_cast<int>(carried), negative};
}

}  // namespace soft

inline SoftFinite::SoftFinite(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    const unsigned field = static_cast<unsigned>(bits >> 52) & 0x7FF;
    significand = ((bits << 11) | soft::kTop) & -static_cast<std::uint64_t>(field != 0);
    exponent = static_cast<int>(field) - 1023;
    negative = (bits >> 63) != 0;
}

// The whole number v exactly, a zero of the sign negativeZero asks for when v is 0.
[[gnu::always_inline]] inline SoftFinite softWhole(std::int64_t v, bool negativeZero) {
    // The sign is a coin toss: the magnitude by a mask, not a branch.
    const std::uint64_t sign = -(static_cast<std::uint64_t>(v) >> 63);
    const std::uint64_t magnitude = (static_cast<std::uint64_t>(v) ^ sign) - sign;
    const int lead = __builtin_clzll(magnitude | 1);
    return {magnitude << lead, 63 - lead, static_cast<bool>((sign != 0) | ((v == 0) & negativeZero))};
}

[[gnu::always_inline]] inline SoftFinite operator+(const SoftFinite& a, const SoftFinite& b) {
    // Order by magnitude, a zero below every finite value, so that a difference is never
    // negative. The order is a coin toss: the choices are masks, not branches.
    constexpr int kBelowAll = -(1 << 30);
    const std::uint64_t sa = a.significand, sb = b.significand;
    const int ea = sa != 0 ? a.exponent : kBelowAll;
    const int eb = sb != 0 ? b.exponent : kBelowAll;
    const bool swap = (ea < eb) | ((ea == eb) & (sa < sb));
    const std::uint64_t mask = -static_cast<std::uint64_t>(swap);
    const std::uint64_t big = sa ^ ((sa ^ sb) & mask), small = sb ^ ((sa ^ sb) & mask);
    const int bigExponent = ea ^ ((ea ^ eb) & static_cast<int>(mask));
    const int apart = ea - eb, sign = apart >> 31;
    const int distance = std::min((apart ^ sign) - sign, 127);
    const bool bigNegative = a.negative != (swap & (a.negative != b.negative));
    // The larger significand sits at bits 126..63 of a 128-bit word, leaving a bit for a carry;
    // the smaller one is shifted down by the distance, and whatever falls out below bit 0 is
    // jammed into bit 0 before adding. The sum is then odd: on the same side as the exact one
    // of every rounding boundary, and never on one.
    Wide smaller = shiftDownWide({small >> 1, small << 63}, distance);
    const std::uint64_t lost = distance <= 63 ? 0 : small << std::max(127 - distance, 0);
    smaller.low |= lost != 0;
    const Wide large{big >> 1, big << 63};
    // A difference adds the smaller word's two's complement.
    const std::uint64_t subtract = -static_cast<std::uint64_t>(a.negative != b.negative);
    Wide r = addWide(addWide(large, {smaller.high ^ subtract, smaller.low ^ subtract}), {0, subtract & 1});
    // An exact zero is +0 unless both are -0 (rounding to nearest).
    const bool zero = (r.high | r.low) == 0;
    const bool negative = (zero & a.negative & b.negative) | (!zero & bigNegative);
    // Bring the top bit to bit 127. Only a difference of operands at most one exponent apart
    // loses more than one leading bit, and it is then exact.
    const int lead = r.high != 0 ? __builtin_clzll(r.high) : 64 + __builtin_clzll(r.low | 1);
    r = shiftUpWide(r, lead);
    return soft::round(negative, bigExponent + 1 - lead, r.high, r.low);
}

[[gnu::always_inline]] inline SoftFinite operator-(const SoftFinite& a, const SoftFinite& b) {
    return a + SoftFinite(b.significand, b.exponent, !b.negative);
}

[[gnu::always_inline]] inline SoftFinite operator*(const SoftFinite& a, const SoftFinite& b) {
    // The product of two significands lies in [2^126, 2^128): one bit to shift up below 2^127.
    // A zero factor gives a zero product, which rounding leaves zero.
    const Wide product = multiplyWide(a.significand, b.significand);
    const std::uint64_t top = product.high >> 63, shift = top ^ 1;
    const std::uint64_t high = (product.high << shift) | ((product.low >> 63) & shift);
    return soft::round(a.negative != b.negative, a.exponent + b.exponent + static_cast<int>(top), high,
                       product.low << shift);
}

// Requires a nonzero b.
[[gnu::always_inline]] inline SoftFinite operator/(const SoftFinite& a, const SoftFinite& b) {
    const std::uint64_t x = a.significand, y = b.significand;
    // x >= y: x * 2^63 / y lies in [2^63, 2^64); x < y: x * 2^64 / y lies in (2^63, 2^64). The
    // remainder r then holds the rest exactly: past half a unit when 2r > y, a tie when 2r = y,
    // tested as r against y - r, which cannot overflow. A zero x gives a zero.
    const std::uint64_t above = x >= y;
    std::uint64_t r;
    const std::uint64_t q = divideWide({x >> above, (x << 63) & -above}, y, r);
    const std::uint64_t rest = y - r;
    const std::uint64_t low = r > rest ? ~std::uint64_t{0} : r == rest ? soft::kTop : 0;
    return soft::round(a.negative != b.negative, a.exponent - b.exponent - 1 + static_cast<int>(above), q, low);
}

[[gnu::always_inline]] inline SoftFinite floorExact(const SoftFinite& v) {
    // The fraction bits are masked off; a negative value first adds the mask, which carries
    // into the whole part unless the fraction is zero (towards minus infinity, one unit more in
    // magnitude). Below 1 in magnitude every bit is fraction: 0 for a positive value, and the
    // carry out of the top gives 1 for a negative one. From 2^63 on nothing is fraction. A
    // zero stays itself.
    const int e = v.exponent;
    const std::uint64_t mask = ((soft::kTop >> std::clamp(e, 0, 63)) - 1) | -static_cast<std::uint64_t>(e < 0);
    std::uint64_t sum;
    const bool carried = __builtin_add_overflow(v.significand, mask & -static_cast<std::uint64_t>(v.negative), &sum);
    return {carried ? soft::kTop : sum & ~mask, carried ? std::max(e, -1) + 1 : e, v.negative};
}

// v rounded to binary64, to nearest with ties to even, where it lies in the normal range (or
// rounds up to infinity from just below 2^1024); anything else comes out as an infinity or a
// NaN, a store the caller must make on SoftExtended instead.
[[gnu::always_inline]] inline double store(const SoftFinite& v) {
    // Keep the top 53 bits, round the 11 below: low + 2^10 - 1 + (the last bit kept) reaches
    // 2^11 exactly when rounding goes up.
    const std::uint64_t kept = v.significand >> 11, low = v.significand & 0x7FF;
    const std::uint64_t rounded = kept + ((low + 0x3FF + (kept & 1)) >> 11);
    // The hidden bit adds one to the exponent field, and a rounding up into the next power of
    // two (2^53) adds two: the field comes out right either way.
    const auto field = static_cast<std::uint64_t>(v.exponent + 1022);
    const bool nonzero = v.significand != 0;
    const std::uint64_t outside = -static_cast<std::uint64_t>(nonzero && field >= 2046);
    const std::uint64_t bits = (std::uint64_t{v.negative} << 63) |
                               (((field << 52) & -static_cast<std::uint64_t>(nonzero)) + rounded) |
                               (outside & (std::uint64_t{0x7FF} << 52));
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

}  // namespace qv
