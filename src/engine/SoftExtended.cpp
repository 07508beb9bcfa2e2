#include "engine/SoftExtended.hpp"

#include <cstring>

namespace qv {

namespace {

using u128 = unsigned __int128;

int bitLength(u128 v) {
    const auto high = static_cast<std::uint64_t>(v >> 64);
    if (high != 0) return 128 - __builtin_clzll(high);
    const auto low = static_cast<std::uint64_t>(v);
    return low == 0 ? 0 : 64 - __builtin_clzll(low);
}

bool magnitudeBelow(const SoftExtended& a, const SoftExtended& b) {
    if (a.exponent() != b.exponent()) return a.exponent() < b.exponent();
    return a.significand() < b.significand();
}

}  // namespace

SoftExtended SoftExtended::special(Kind kind, bool negative) {
    SoftExtended v;
    v.kind_ = kind;
    v.negative_ = negative;
    return v;
}

SoftExtended SoftExtended::finite(bool negative, int exponent, std::uint64_t significand) {
    SoftExtended v;
    v.kind_ = Kind::Finite;
    v.negative_ = negative;
    v.exponent_ = exponent;
    v.significand_ = significand;
    return v;
}

// magnitude * 2^scale, with sticky standing for a nonzero remainder below the magnitude's
// last bit, rounded to 64 significant bits. Callers pass a sticky only with more than 64 bits
// of magnitude, so the remainder always lies below the rounding position.
SoftExtended SoftExtended::round(bool negative, u128 magnitude, int scale, bool sticky) {
    if (magnitude == 0) return special(Kind::Zero, negative);
    const int length = bitLength(magnitude);
    if (length <= 64) {
        const int shift = 64 - length;
        return finite(negative, scale - shift + 63, static_cast<std::uint64_t>(magnitude) << shift);
    }
    const int shift = length - 64;
    const u128 low = magnitude & ((u128{1} << shift) - 1);
    const u128 half = u128{1} << (shift - 1);
    std::uint64_t significand = static_cast<std::uint64_t>(magnitude >> shift);
    int exponent = scale + shift + 63;
    if (low > half || (low == half && (sticky || (significand & 1)))) {
        if (++significand == 0) {  // carried out of the top: 2^64
            significand = std::uint64_t{1} << 63;
            ++exponent;
        }
    }
    return finite(negative, exponent, significand);
}

SoftExtended::SoftExtended(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    negative_ = (bits >> 63) != 0;
    const int field = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (field == 0x7FF) {
        kind_ = fraction == 0 ? Kind::Infinite : Kind::NaN;
    } else if (field == 0) {
        if (fraction != 0) {  // subnormal: fraction * 2^-1074
            const int lead = __builtin_clzll(fraction);
            kind_ = Kind::Finite;
            significand_ = fraction << lead;
            exponent_ = -1011 - lead;
        }
    } else {
        kind_ = Kind::Finite;
        significand_ = (fraction | (std::uint64_t{1} << 52)) << 11;
        exponent_ = field - 1023;
    }
}

SoftExtended operator+(const SoftExtended& a, const SoftExtended& b) {
    using Kind = SoftExtended::Kind;
    if (a.kind_ == Kind::NaN || b.kind_ == Kind::NaN) return SoftExtended::special(Kind::NaN, false);
    if (a.kind_ == Kind::Infinite || b.kind_ == Kind::Infinite) {
        if (a.kind_ == Kind::Infinite && b.kind_ == Kind::Infinite && a.negative_ != b.negative_)
            return SoftExtended::special(Kind::NaN, false);
        return a.kind_ == Kind::Infinite ? a : b;
    }
    if (b.kind_ == Kind::Zero) {
        // An exact zero sum is +0 under rounding to nearest, -0 only for -0 + -0.
        if (a.kind_ == Kind::Zero) return SoftExtended::special(Kind::Zero, a.negative_ && b.negative_);
        return a;
    }
    if (a.kind_ == Kind::Zero) return b;

    const SoftExtended& big = magnitudeBelow(a, b) ? b : a;
    const SoftExtended& small = magnitudeBelow(a, b) ? a : b;
    // 62 bits below each significand leave room for a carry and keep every bit of the
    // smaller operand that can matter; what is shifted out further down is jammed into the
    // last bit, which lies far below the rounding position.
    const u128 large = u128{big.significand_} << 62;
    const int distance = big.exponent_ - small.exponent_;
    u128 smaller = u128{small.significand_} << 62;
    if (distance >= 126) {
        smaller = 1;
    } else if (distance > 0) {
        const bool lost = (smaller & ((u128{1} << distance) - 1)) != 0;
        smaller = (smaller >> distance) | (lost ? 1 : 0);
    }
    const int scale = big.exponent_ - 63 - 62;
    if (big.negative_ == small.negative_) return SoftExtended::round(big.negative_, large + smaller, scale, false);
    const u128 difference = large - smaller;
    if (difference == 0) return SoftExtended::special(Kind::Zero, false);
    return SoftExtended::round(big.negative_, difference, scale, false);
}

SoftExtended operator-(const SoftExtended& a, const SoftExtended& b) {
    SoftExtended negated = b;
    negated.negative_ = !b.negative_;
    return a + negated;
}

SoftExtended operator*(const SoftExtended& a, const SoftExtended& b) {
    using Kind = SoftExtended::Kind;
    const bool negative = a.negative_ != b.negative_;
    if (a.kind_ == Kind::NaN || b.kind_ == Kind::NaN) return SoftExtended::special(Kind::NaN, false);
    if (a.kind_ == Kind::Infinite || b.kind_ == Kind::Infinite) {
        if (a.kind_ == Kind::Zero || b.kind_ == Kind::Zero) return SoftExtended::special(Kind::NaN, false);
        return SoftExtended::special(Kind::Infinite, negative);
    }
    if (a.kind_ == Kind::Zero || b.kind_ == Kind::Zero) return SoftExtended::special(Kind::Zero, negative);
    const u128 product = u128{a.significand_} * b.significand_;
    return SoftExtended::round(negative, product, (a.exponent_ - 63) + (b.exponent_ - 63), false);
}

SoftExtended operator/(const SoftExtended& a, const SoftExtended& b) {
    using Kind = SoftExtended::Kind;
    const bool negative = a.negative_ != b.negative_;
    if (a.kind_ == Kind::NaN || b.kind_ == Kind::NaN) return SoftExtended::special(Kind::NaN, false);
    if (a.kind_ == Kind::Infinite) {
        if (b.kind_ == Kind::Infinite) return SoftExtended::special(Kind::NaN, false);
        return SoftExtended::special(Kind::Infinite, negative);
    }
    if (b.kind_ == Kind::Infinite) return SoftExtended::special(Kind::Zero, negative);
    if (b.kind_ == Kind::Zero) {
        if (a.kind_ == Kind::Zero) return SoftExtended::special(Kind::NaN, false);
        return SoftExtended::special(Kind::Infinite, negative);
    }
    if (a.kind_ == Kind::Zero) return SoftExtended::special(Kind::Zero, negative);

    // a.significand * 2^64 / b.significand lies in (2^63, 2^65); one more quotient bit when
    // it is below 2^64 gives at least 65 bits, the round bit, and the remainder the sticky.
    const std::uint64_t divisor = b.significand_;
    const u128 numerator = u128{a.significand_} << 64;
    u128 quotient = numerator / divisor;
    u128 remainder = numerator - quotient * divisor;
    int scale = a.exponent_ - b.exponent_ - 64;
    if ((quotient >> 64) == 0) {
        remainder <<= 1;
        quotient <<= 1;
        if (remainder >= divisor) {
            remainder -= divisor;
            quotient |= 1;
        }
        --scale;
    }
    return SoftExtended::round(negative, quotient, scale, remainder != 0);
}

SoftExtended floorExact(const SoftExtended& v) {
    if (v.kind_ != SoftExtended::Kind::Finite || v.exponent_ >= 63) return v;  // already whole
    if (v.exponent_ < 0) {  // 0 < |v| < 1
        if (v.negative_) return SoftExtended::finite(true, 0, std::uint64_t{1} << 63);
        return SoftExtended::special(SoftExtended::Kind::Zero, false);
    }
    const int fractionBits = 63 - v.exponent_;
    const std::uint64_t mask = (std::uint64_t{1} << fractionBits) - 1;
    if ((v.significand_ & mask) == 0) return v;
    std::uint64_t whole = v.significand_ & ~mask;
    int exponent = v.exponent_;
    if (v.negative_) {  // towards minus infinity: one unit more in magnitude
        whole += std::uint64_t{1} << fractionBits;
        if (whole == 0) {
            whole = std::uint64_t{1} << 63;
            ++exponent;
        }
    }
    return SoftExtended::finite(v.negative_, exponent, whole);
}

double store(const SoftExtended& v) {
    std::uint64_t bits = v.negative_ ? std::uint64_t{1} << 63 : 0;
    switch (v.kind_) {
        case SoftExtended::Kind::Zero:
            break;
        case SoftExtended::Kind::Infinite:
            bits |= std::uint64_t{0x7FF} << 52;
            break;
        case SoftExtended::Kind::NaN:
            bits = std::uint64_t{0x7FF8} << 48;
            break;
        case SoftExtended::Kind::Finite: {
            // Keep 53 bits for a normal result, fewer for a subnormal one (the last bit of a
            // subnormal is 2^-1074); round the rest to nearest, ties to even.
            const int shift = v.exponent_ >= -1022 ? 11 : 11 + (-1022 - v.exponent_);
            if (shift > 65) break;  // below half the smallest subnormal: zero
            const u128 significand = v.significand_;
            u128 kept = significand >> shift;
            const u128 low = significand & ((u128{1} << shift) - 1);
            const u128 half = u128{1} << (shift - 1);
            if (low > half || (low == half && (kept & 1))) ++kept;
            if (v.exponent_ >= -1022) {
                int exponent = v.exponent_;
                if ((kept >> 53) != 0) {  // rounded up to the next power of two
                    kept >>= 1;
                    ++exponent;
                }
                if (exponent > 1023) {
                    bits |= std::uint64_t{0x7FF} << 52;
                    break;
                }
                bits |= (static_cast<std::uint64_t>(exponent + 1023) << 52) |
                        (static_cast<std::uint64_t>(kept) & ((std::uint64_t{1} << 52) - 1));
            } else {
                // A subnormal that rounds up to 2^-1022 becomes the smallest normal: the
                // carry into bit 52 is exactly its exponent field.
                bits |= static_cast<std::uint64_t>(kept);
            }
            break;
        }
    }
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

}  // namespace qv
