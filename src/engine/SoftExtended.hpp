#pragma once
#include <cstdint>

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
    static SoftExtended finite(bool negative, int exponent, std::uint64_t significand);

    Kind kind() const { return kind_; }
    bool negative() const { return negative_; }
    int exponent() const { return exponent_; }
    std::uint64_t significand() const { return significand_; }

private:
    std::uint64_t significand_ = 0;  // top bit set when finite
    std::int32_t exponent_ = 0;      // value = significand * 2^(exponent - 63)
    bool negative_ = false;
    Kind kind_ = Kind::Zero;

    static SoftExtended special(Kind kind, bool negative);
    static SoftExtended round(bool negative, unsigned __int128 magnitude, int scale, bool sticky);
};

}  // namespace qv
