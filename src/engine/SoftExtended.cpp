#include "engine/SoftExtended.hpp"

namespace qv {

SoftExtended SoftExtended::fromUnusualDouble(std::uint64_t bits) {
    const bool negative = (bits >> 63) != 0;
    const unsigned field = static_cast<unsigned>(bits >> 52) & 0x7FF;
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (field == 0x7FF) return special(fraction == 0 ? Kind::Infinite : Kind::NaN, negative);
    if (fraction == 0) return special(Kind::Zero, negative);
    // A subnormal: fraction * 2^-1074.
    const int lead = __builtin_clzll(fraction);
    return finite(negative, -1011 - lead, fraction << lead);
}

SoftExtended SoftExtended::addUnusual(const SoftExtended& a, const SoftExtended& b) {
    if (a.kind_ == Kind::NaN || b.kind_ == Kind::NaN) return special(Kind::NaN, false);
    // An infinity, plus anything but a NaN.
    if (a.kind_ == Kind::Infinite && b.kind_ == Kind::Infinite && a.negative_ != b.negative_)
        return special(Kind::NaN, false);
    return a.kind_ == Kind::Infinite ? a : b;
}

SoftExtended SoftExtended::multiplyUnusual(const SoftExtended& a, const SoftExtended& b) {
    const bool negative = a.negative_ != b.negative_;
    if (a.kind_ == Kind::NaN || b.kind_ == Kind::NaN) return special(Kind::NaN, false);
    // An infinity, times a zero or not.
    if (a.kind_ == Kind::Zero || b.kind_ == Kind::Zero) return special(Kind::NaN, false);
    return special(Kind::Infinite, negative);
}

SoftExtended SoftExtended::divideUnusual(const SoftExtended& a, const SoftExtended& b) {
    const bool negative = a.negative_ != b.negative_;
    if (a.kind_ == Kind::NaN || b.kind_ == Kind::NaN) return special(Kind::NaN, false);
    if (a.kind_ == Kind::Infinite) return special(b.kind_ == Kind::Infinite ? Kind::NaN : Kind::Infinite, negative);
    if (b.kind_ == Kind::Infinite) return special(Kind::Zero, negative);
    // Over a zero.
    return special(a.kind_ == Kind::Zero ? Kind::NaN : Kind::Infinite, negative);
}

double SoftExtended::storeUnusual(const SoftExtended& v) {
    std::uint64_t bits = v.negative_ ? kTop : 0;
    if (v.kind_ == Kind::NaN) {
        bits = std::uint64_t{0x7FF8} << 48;
    } else if (v.kind_ == Kind::Infinite || (v.kind_ == Kind::Finite && v.exponent_ > 1023)) {
        bits |= std::uint64_t{0x7FF} << 52;
    } else if (v.kind_ == Kind::Finite) {
        // Below the normal range the last bit kept is 2^-1074: keep fewer bits, round the rest
        // to nearest, ties to even. A value that rounds up to 2^-1022 carries into bit 52,
        // which is exactly the exponent field of the smallest normal.
        // From a shift of 65 on, the value lies below half the smallest subnormal: zero.
        const int shift = 11 + (-1022 - v.exponent_);  // 12 and up
        if (shift <= 64) {
            std::uint64_t kept = shift < 64 ? v.significand_ >> shift : 0;
            const std::uint64_t low = shift < 64 ? v.significand_ & ((std::uint64_t{1} << shift) - 1) : v.significand_;
            const std::uint64_t half = std::uint64_t{1} << (shift - 1);
            if (low > half || (low == half && (kept & 1))) ++kept;
            bits |= kept;
        }
    }
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

}  // namespace qv
