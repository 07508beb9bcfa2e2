#pragma once
#include <cstdint>
#include <cstring>

#include "engine/SoftFinite.hpp"

namespace qv {

// A software model of the 80-bit extended arithmetic with 64-bit precision control: a 64-bit
// significand, an exponent wide enough that nothing the generator computes overflows or
// underflows, signed zeros, infinities and NaN. +, -, * and / round their exact results to
// 64 significant bits, to nearest with ties to even; floorExact is exact; a double converts
// exactly and store rounds to binary64, to nearest with ties to even (subnormals included,
// too large a value becomes infinite). Zeros and finite values compute as SoftFinite does.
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

    std::uint64_t significand_ = 0;  // top bit set when finite, 0 otherwise
    std::int32_t exponent_ = 0;      // value = significand * 2^(exponent - 63); 0 unless finite
    bool negative_ = false;
    Kind kind_ = Kind::Zero;

    static SoftExtended special(Kind kind, bool negative) {
        SoftExtended v;
        v.negative_ = negative;
        v.kind_ = kind;
        return v;
    }

    // Zeros and finite values take the arithmetic of SoftFinite; these convert to and from it.
    static_assert(static_cast<int>(Kind::Zero) == 0 && static_cast<int>(Kind::Finite) == 1);
    static bool zeroOrFinite(const SoftExtended& v) { return static_cast<unsigned>(v.kind_) <= 1; }
    static SoftFinite lean(const SoftExtended& v) { return {v.significand_, v.exponent_, v.negative_}; }
    static SoftExtended from(const SoftFinite& v) {
        const std::uint64_t keep = -static_cast<std::uint64_t>(v.significand != 0);
        SoftExtended r;
        r.significand_ = v.significand;
        r.exponent_ = v.exponent & static_cast<std::int32_t>(keep);
        r.negative_ = v.negative;
        r.kind_ = static_cast<Kind>(keep & 1);
        return r;
    }

    // The rare operands (infinities, NaN, subnormal doubles, values outside the normal range
    // of doubles at a store) take these slow paths.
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
        *this = from(SoftFinite(d));
    } else {
        *this = fromUnusualDouble(bits);
    }
}

inline SoftExtended operator+(const SoftExtended& a, const SoftExtended& b) {
    if (!SoftExtended::zeroOrFinite(a) || !SoftExtended::zeroOrFinite(b)) return SoftExtended::addUnusual(a, b);
    return SoftExtended::from(SoftExtended::lean(a) + SoftExtended::lean(b));
}

inline SoftExtended operator-(const SoftExtended& a, const SoftExtended& b) {
    SoftExtended negated = b;
    negated.negative_ = !b.negative_;
    return a + negated;
}

inline SoftExtended operator*(const SoftExtended& a, const SoftExtended& b) {
    if (!SoftExtended::zeroOrFinite(a) || !SoftExtended::zeroOrFinite(b)) return SoftExtended::multiplyUnusual(a, b);
    return SoftExtended::from(SoftExtended::lean(a) * SoftExtended::lean(b));
}

inline SoftExtended operator/(const SoftExtended& a, const SoftExtended& b) {
    if (!SoftExtended::zeroOrFinite(a) || b.kind_ != SoftExtended::Kind::Finite) return SoftExtended::divideUnusual(a, b);
    return SoftExtended::from(SoftExtended::lean(a) / SoftExtended::lean(b));
}

inline SoftExtended floorExact(const SoftExtended& v) {
    if (!SoftExtended::zeroOrFinite(v)) return v;
    return SoftExtended::from(floorExact(SoftExtended::lean(v)));
}

inline double store(const SoftExtended& v) {
    if (v.kind_ != SoftExtended::Kind::Finite || v.exponent_ < -1022 || v.exponent_ > 1023)
        return SoftExtended::storeUnusual(v);
    return store(SoftExtended::lean(v));
}

}  // namespace qv
