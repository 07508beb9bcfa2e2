#pragma once
#include <cstdint>
#include <cstring>

#include "engine/WideArithmetic.hpp"

namespace qv {

// A software model of the 80-bit extended arithmetic with 64-bit precision control: a 64-bit
// significand, an exponent wide enough that nothing the generator computes overflows or
// underflows, signed zeros, infinities and NaN. +, -, * and / round their exact results to
// 64 significant bits, to nearest with ties to even; floorExact is exact; a double converts
// exactly and store rounds to binary64, to nearest with ties to even (subnormals included,
// too large a value becomes infinite).
class SoftExtended {
public:
    enum class Kind : std::uint8_t { Zero, Finite, Infinite, NaN };

    SoftExtended() = default;
    SoftExtended(double d);  // exact; implicit so that formulas mix it with doubles

    friend SoftExtended operator+(const SoftExtended& a, const SoftExtended& b);
    friend SoftExtended operator-(const SoftExtended& a, const SoftExtended& b);
    friend SoftExtended operator*(const SoftExtended& a, const SoftExtended& b);
    friend SoftExtended operator/(const SoftExtended& a, const SoftExtended& b);
    friend SoftExtended floorExact(const SoftExtended& v);
    friend double store(const SoftExtended& v);

    // A finite value significand * 2^(exponent - 63); the significand's top bit must be set.
    static SoftExtended finite(bool negative, int exponent, std::uint64_t significand) {
        SoftExtended v;
        v.significand_ = significand;
        v.exponent_ = exponent;
        v.negative_ = negative;
        v.kind_ = Kind::Finite;
        return v;
    }

    Kind kind() const { return kind_; }
    bool negative() const { return negative_; }
    int exponent() const { return exponent_; }
    std::uint64_t significand() const { return significand_; }

private:
    static constexpr std::uint64_t kTop = std::uint64_t{1} << 63;

    std::uint64_t significand_ = 0;  // top bit set when finite
    std::int32_t exponent_ = 0;      // value = significand * 2^(exponent - 63)
    bool negative_ = false;
    Kind kind_ = Kind::Zero;

    static SoftExtended special(Kind kind, bool negative) {
        SoftExtended v;
        v.negative_ = negative;
        v.kind_ = kind;
        return v;
    }

    // high (top bit set) holds the 64 bits kept, low the next 64 and sticky whether anything
    // below those is nonzero; rounds to nearest, ties to even.
    static SoftExtended round(bool negative, int exponent, std::uint64_t high, std::uint64_t low, bool sticky) {
        // Which way to round is a coin toss for most results: arithmetic, not a branch.
        const std::uint64_t up = (low > kTop) | ((low == kTop) & (sticky | (high & 1)));
        high += up;
        if (high == 0) [[unlikely]] {  // carried out of the top: 2^64
            high = kTop;
            ++exponent;
        }
        return finite(negative, exponent, high);
    }

    // The rare operands (zeros, infinities, NaN, subnormal doubles) take these slow paths.
    static SoftExtended fromUnusualDouble(std::uint64_t bits);
    static SoftExtended addUnusual(const SoftExtended& a, const SoftExtended& b);
    static SoftExtended multiplyUnusual(const SoftExtended& a, const SoftExtended& b);
    static SoftExtended divideUnusual(const SoftExtended& a, const SoftExtended& b);
    static double storeUnusual(const SoftExtended& v);
};

inline SoftExtended::SoftExtended(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    const unsigned field = static_cast<unsigned>(bits >> 52) & 0x7FF;
    if (field - 1 < 0x7FE) {  // a normal double
        significand_ = ((bits << 11) | kTop);
        exponent_ = static_cast<int>(field) - 1023;
        negative_ = (bits >> 63) != 0;
        kind_ = Kind::Finite;
    } else {
        *this = fromUnusualDouble(bits);
    }
}

inline SoftExtended operator+(const SoftExtended& a, const SoftExtended& b) {
    if (a.kind_ != SoftExtended::Kind::Finite || b.kind_ != SoftExtended::Kind::Finite)
        return SoftExtended::addUnusual(a, b);
    const bool aSmaller =
        a.exponent_ < b.exponent_ || (a.exponent_ == b.exponent_ && a.significand_ < b.significand_);
    const SoftExtended& big = aSmaller ? b : a;
    const SoftExtended& small = aSmaller ? a : b;
    // The larger significand sits at bits 126..63 of a 128-bit word, leaving bit 127 for a
    // carry and 63 bits below; the smaller one is shifted down by the exponent distance, and
    // what falls out below bit 0 is jammed into bit 0, far below the rounding position, which
    // is all that rounding needs to know of it. Shifts stay within 64-bit words.
    const Wide large = shiftUpWide({0, big.significand_}, 63);
    const int distance = big.exponent_ - small.exponent_;
    const std::uint64_t s = small.significand_;
    Wide smaller;
    if (distance < 64) {
        smaller = shiftUpWide({0, s}, 63 - distance);  // exact
    } else if (distance < 127) {
        const int down = distance - 63;  // 1..63
        smaller = {0, (s >> down) | ((s & ((std::uint64_t{1} << down) - 1)) != 0 ? 1 : 0)};
    } else {
        smaller = {0, 1};
    }
    Wide r;
    int exponent = big.exponent_ + 1;  // value = r * 2^(exponent - 127)
    if (big.negative_ == small.negative_) {
        r = addWide(large, smaller);
    } else {
        r = subtractWide(large, smaller);
        if (r == Wide{}) return SoftExtended::special(SoftExtended::Kind::Zero, false);
    }
    std::uint64_t high = r.high;
    std::uint64_t low = r.low;
    // Bring the top bit to bit 127. Only a difference of operands at most one exponent apart
    // can lose more than one leading bit; it is then exact.
    if (high == 0) {
        high = low;
        low = 0;
        exponent -= 64;
    }
    const int lead = __builtin_clzll(high);
    high = (high << lead) | ((low >> 1) >> (63 - lead));
    low <<= lead;
    exponent -= lead;
    return SoftExtended::round(big.negative_, exponent, high, low, false);
}

inline SoftExtended operator-(const SoftExtended& a, const SoftExtended& b) {
    SoftExtended negated = b;
    negated.negative_ = !b.negative_;
    return a + negated;
}

inline SoftExtended operator*(const SoftExtended& a, const SoftExtended& b) {
    if (a.kind_ != SoftExtended::Kind::Finite || b.kind_ != SoftExtended::Kind::Finite)
        return SoftExtended::multiplyUnusual(a, b);
    // The product of two significands lies in [2^126, 2^128).
    const Wide product = multiplyWide(a.significand_, b.significand_);
    std::uint64_t high = product.high;
    std::uint64_t low = product.low;
    // One bit to shift up when the product is below 2^127.
    const int shift = static_cast<int>(1 - (high >> 63));
    high = (high << shift) | ((low >> 63) & static_cast<std::uint64_t>(shift));
    low <<= shift;
    const int exponent = a.exponent_ + b.exponent_ + 1 - shift;
    return SoftExtended::round(a.negative_ != b.negative_, exponent, high, low, false);
}

inline SoftExtended operator/(const SoftExtended& a, const SoftExtended& b) {
    if (a.kind_ != SoftExtended::Kind::Finite || b.kind_ != SoftExtended::Kind::Finite)
        return SoftExtended::divideUnusual(a, b);
    const bool negative = a.negative_ != b.negative_;
    const std::uint64_t x = a.significand_, y = b.significand_;
    // x >= y: x * 2^64 / y = 2^64 + (x - y) * 2^64 / y, 65 quotient bits, the last the round bit.
    // x < y: x * 2^64 / y lies in (2^63, 2^64); the round bit comes from the remainder.
    const bool above = x >= y;
    std::uint64_t r;
    const std::uint64_t q = divideWide({above ? x - y : x, 0}, y, r);
    const bool bit = r >= y - r;  // 2r >= y without overflow
    const std::uint64_t rest = bit ? r - (y - r) : r << 1;
    const std::uint64_t high = above ? SoftExtended::kTop | (q >> 1) : q;
    const std::uint64_t low = above ? q << 63 : (bit ? SoftExtended::kTop : 0);
    const bool sticky = above ? r != 0 : rest != 0;
    return SoftExtended::round(negative, a.exponent_ - b.exponent_ - (above ? 0 : 1), high, low, sticky);
}

inline SoftExtended floorExact(const SoftExtended& v) {
    if (v.kind_ != SoftExtended::Kind::Finite || v.exponent_ >= 63) return v;  // already whole
    if (v.exponent_ < 0) {  // 0 < |v| < 1
        if (v.negative_) return SoftExtended::finite(true, 0, SoftExtended::kTop);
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
            whole = SoftExtended::kTop;
            ++exponent;
        }
    }
    return SoftExtended::finite(v.negative_, exponent, whole);
}

inline double store(const SoftExtended& v) {
    if (v.kind_ != SoftExtended::Kind::Finite || v.exponent_ < -1022 || v.exponent_ > 1023)
        return SoftExtended::storeUnusual(v);
    // Keep the top 53 bits, round the 11 below to nearest, ties to even.
    std::uint64_t kept = v.significand_ >> 11;
    const std::uint64_t low = v.significand_ & 0x7FF;
    kept += (low > 0x400) | ((low == 0x400) & kept);
    int exponent = v.exponent_;
    if ((kept >> 53) != 0) {  // rounded up to the next power of two
        kept >>= 1;
        ++exponent;
        if (exponent > 1023) return SoftExtended::storeUnusual(SoftExtended::finite(v.negative_, exponent, SoftExtended::kTop));
    }
    const std::uint64_t bits = (std::uint64_t{v.negative_} << 63) | (static_cast<std::uint64_t>(exponent + 1023) << 52) |
                               (kept & ((std::uint64_t{1} << 52) - 1));
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

}  // namespace qv
