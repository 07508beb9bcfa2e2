#pragma once
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/SoftFinite.hpp"

// Shortcuts for the generator's formulas: where keys and values are whole numbers, the extended
// arithmetic's results are ones that 64-bit integer and binary64 arithmetic give exactly, and a
// sum of two doubles rounds twice as it rounds once but near a tie. Each one answers only where
// that is proved for every input it accepts, and says so (or names what its caller must test);
// elsewhere the caller computes the formula on the model itself. They
// need binary64 arithmetic rounding to nearest (the hardware's default) and evaluated in
// binary64: where doubles are evaluated wider (FLT_EVAL_METHOD other than 0, the x87 unit of
// 32-bit x86), every shortcut refuses.
namespace qv::soft {

inline constexpr bool kBinary64Hardware = FLT_EVAL_METHOD == 0;

// store(a + b) on the extended format for doubles a and b: the sum rounded to 64 bits, then to
// binary64. False where the shortcut is not proved: a sum of 2^1000 or more in magnitude, below
// 2^-900 or zero, or one near a point halfway between two doubles.
//
// Why it is exact. The binary64 sum s and its error e (s + e = a + b exactly) come from the
// hardware (Knuth's two-sum, exact without overflow). Rounding to 64 bits first changes the
// result only when it lands on a point halfway between two doubles that the exact sum is not
// on: the halfway points have 54 bits, so rounding to 64 bits keeps every exact sum on its
// side of each of them or puts it on one. Landing on one takes an exact sum within half a
// 64-bit unit of it and not on it, and changes the result only when s is odd (the tie then
// goes to the even neighbour): |e| below u / 2 by at most 2^-12 u, u the unit of s's last
// place. (Where |s| is a power of two its halfway point below is nearer, but s is even.)
inline bool sumRoundedTwice(double a, double b, double& sum) {
    if (!kBinary64Hardware) return false;
    const double s = a + b;
    const double bb = s - a;
    const double e = (a - (s - bb)) + (b - bb);
    std::uint64_t bits;
    std::memcpy(&bits, &s, sizeof bits);
    const std::uint64_t magnitude = bits & ~(std::uint64_t{1} << 63);
    constexpr std::uint64_t kLow = std::uint64_t{1023 - 900} << 52, kHigh = std::uint64_t{1023 + 1000} << 52;
    if (magnitude - kLow >= kHigh - kLow) return false;  // NaN and infinities included
    double binade;  // 2^E, where 2^E <= |s| < 2^(E+1)
    const std::uint64_t binadeBits = magnitude & (std::uint64_t{0x7FF} << 52);
    std::memcpy(&binade, &binadeBits, sizeof binade);
    // u = 2^(E-52); the thresholds are exact, a power of two times a short constant. The
    // refusals reach u/2^11 below u/2, twice as far as needed.
    const double error = std::fabs(e);
    const bool nearHalf = (error >= binade * (0x1p-53 - 0x1p-63)) & (error < binade * 0x1p-53);
    if (nearHalf & ((bits & 1) != 0)) return false;
    sum = s;
    return true;
}

// Whether M is a whole number in [1, 2^53): the modulus the reduction and the outputs need.
inline bool wholeModulus(double M) {
    return kBinary64Hardware && M >= 1 && M < 0x1p53 && M == static_cast<double>(static_cast<std::int64_t>(M));
}

// Whether blockSize is a whole number in [0, 2^11]: its products with whole numbers below 2^42
// stay below 2^53.
inline bool smallWholeBlockSize(double blockSize) {
    return blockSize >= 0 && blockSize <= 0x1p11 && blockSize == static_cast<double>(static_cast<std::int64_t>(blockSize));
}

// The largest whole number not above v, |v| < 2^63.
inline std::int64_t floorToWhole(double v) {
    const auto t = static_cast<std::int64_t>(v);  // towards zero
    return t - (v < static_cast<double>(t));
}

// Whether v is a whole number in [0, 2^42), +0 but not -0 included (the outputs below have it
// as a factor; a NaN is not one).
inline bool smallWholeValue(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // Below 2^42 as a pattern: a sign bit makes any pattern larger.
    return bits < 0x4290000000000000 && v == static_cast<double>(static_cast<std::int64_t>(v));
}

// Whether v is a whole number, not zero, below 2^53 in magnitude: the values the increments'
// shortcuts take.
inline bool nonzeroWholeValue(double v) {
    return kBinary64Hardware && v != 0 && v > -0x1p53 && v < 0x1p53 &&
           v == static_cast<double>(static_cast<std::int64_t>(v));
}

// Whether f is a whole number, not zero, at most 2^9 in magnitude: the factors O and R that the
// increments' shortcuts take.
inline bool smallWholeFactor(double f) {
    return kBinary64Hardware && f != 0 && f >= -0x1p9 && f <= 0x1p9 &&
           f == static_cast<double>(static_cast<std::int64_t>(f));
}

// (Y - X) * O on the extended format, for X and Y that nonzeroWholeValue accepts and an O that
// smallWholeFactor accepts (the caller tests them). Why it is exact: Y - X is a whole number
// below 2^54 and the product one below 2^63, both within the 64-bit significand; a zero
// difference is +0 (X and Y are not zeros), and times O takes O's sign.
inline SoftFinite wholeDifferenceTimes(double Y, double X, double O) {
    const std::int64_t p = (static_cast<std::int64_t>(Y) - static_cast<std::int64_t>(X)) * static_cast<std::int64_t>(O);
    return softWhole(p, O < 0);
}

// (R * X) - Y on the extended format, for X and Y that nonzeroWholeValue accepts and an R that
// smallWholeFactor accepts (the caller tests them). Why it is exact: R * X is a whole number
// below 2^62 and the difference one below 2^63; a zero difference is an exact cancellation of
// two values that are not zeros: +0.
inline SoftFinite wholeProductLess(double R, double X, double Y) {
    return softWhole(static_cast<std::int64_t>(R) * static_cast<std::int64_t>(X) - static_cast<std::int64_t>(Y), false);
}

// The reduction v = floor(v - floor(v / M) * M), each operation on the extended format, for a
// whole M as wholeModulus accepts. False when the shortcut is not proved for v: |v| >= 2^62,
// a negative v above -M / 2^11, or a NaN.
//
// Why it is exact. v / M is a / d with whole a and d: a is v's significand (|a| < 2^53) or, for
// a whole v, v itself (|a| < 2^62), and d is M times a power of two. It is at least 1/d from
// every whole number it is not, and rounding to 64 bits moves it by at most half a unit of its
// binade, below 2^k / 2^64 when |v / M| lies in [2^k, 2^(k+1)), which is less than 1/d. So the
// extended q = floor(v / M) is the exact one, which is also floor(floor(v) / M). q * M is a
// whole number below 2^63: exact. The difference v - q * M lies in [0, M). For a whole v it is
// a whole number below 2^53: exact. Otherwise |v| < 2^52 and the difference is a multiple of
// the unit u of v's last place: for v >= M (q >= 1), M < 2^(e+1) where 2^e <= v, so it has
// fewer than 2^53 units; for 0 <= v < M it is v; for v < 0 it has fewer than M / u <= 2^64
// units when |v| >= M / 2^11. Being exact, its floor is floor(v) - q * M: floor(v) modulo M,
// below 2^53 and exact as a double too.
inline bool reduceWhole(double v, double M, double& reduced) {
    if (!(v < 0x1p62 && (v >= 0 || (v > -0x1p62 && v <= -M * 0x1p-11)))) return false;
    const auto m = static_cast<std::int64_t>(M);
    std::int64_t r = floorToWhole(v) % m;  // takes the sign of floor(v)
    r += m & (r >> 63);
    reduced = static_cast<double>(r);
    return true;
}

// floor(p / M) on the extended format, for a whole M and p the product of a v that
// smallWholeValue accepts and a blockSize that smallWholeBlockSize accepts, or 2 v (the caller
// tests them); the same floor as of the extended quotient times 2 when p is 2 v.
//
// Why it is exact. p is a whole number below 2^53, exact in both formats. p / M rounded to
// binary64 or to the extended format has the floor of the exact quotient, as in reduceWhole
// (with 2^53 for 2^64 for binary64); doubling is exact. The floor is below 2^53. p is not
// negative (a -0 at most, from a block size of -0), nor is the quotient, so its floor is its
// whole part (of a -0, 0; + 1 then gives 1 as the model's -0 + 1 does, and a second output
// of -0 cannot occur: 2 v is +0 for v = +0).
inline double quotientFloor(double p, double M) { return static_cast<double>(static_cast<std::int64_t>(p / M)); }

// Whether v is a whole number in [0, 2^31), +0 but not -0 (the whole-number step's X, Y and
// Z), and that number.
inline bool wholeBelow31(double v, std::int64_t& whole) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // Below 2^31 as a pattern: a sign bit (-0 included) or a NaN makes any pattern larger.
    // Another v converts as a 0, since converting it would be undefined, and is refused.
    const bool below = bits < 0x41E0000000000000;
    whole = static_cast<std::int64_t>(below ? v : 0.0);
    return kBinary64Hardware && below && v == static_cast<double>(whole);
}

// B as the whole-number t3 takes it: +-significand * 2^-shift, with significand a whole number
// in [2^52, 2^53) and shift in [0, 60].
struct ScaledFactor {
    std::uint64_t significand = 0;
    int shift = 0;
    bool negative = false;
};

// That form of a B that scaledFactor takes (the caller has tested it).
inline ScaledFactor scaledFactorOf(double B) {
    std::uint64_t bits;
    std::memcpy(&bits, &B, sizeof bits);
    const int field = static_cast<int>(bits >> 52) & 0x7FF;  // 2^(field - 1023) <= |B|
    return {(bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52), 1075 - field, (bits >> 63) != 0};
}

// Whether B has that form, and the form: the normal doubles with 2^-8 <= |B| < 2^53 have it;
// no other B does (zeros, subnormals, infinities and NaN among them).
inline bool scaledFactor(double B, ScaledFactor& factor) {
    std::uint64_t bits;
    std::memcpy(&bits, &B, sizeof bits);
    const int field = static_cast<int>(bits >> 52) & 0x7FF;
    const int e = field - 1023;  // 2^e <= |B| < 2^(e+1) for a normal B
    if (!kBinary64Hardware || field == 0 || field == 0x7FF || e < -8 || e > 52) return false;
    factor = scaledFactorOf(B);
    return true;
}

// (X * Y) - (B * Z) on the extended format, each of its three operations rounded there, for
// whole X, Y and Z in [0, 2^31), given as xy = X * Y and z, and B as scaledFactor gives it.
//
// Why it is exact. X * Y is a whole number below 2^62: exact. B * Z is n * 2^-shift, n = s * z
// a whole number below 2^84 (s the significand), and rounded to 64 bits it keeps n's top 64
// bits: the bits below them, at most 20, are rounded off in place, to nearest with ties to
// even (a carry out of the top makes the next power of two, which the format holds). With N
// that rounded n, the difference is exactly (xy * 2^shift - N) * 2^-shift for a positive B,
// (xy * 2^shift + N) * 2^-shift for a negative one: a whole number below 2^122 + 2^85 < 2^127
// in magnitude, computed exactly in 128 bits and rounded to 64 bits once, from all its bits.
// A zero difference is +0: X * Y = +0 (X and Y are not negative) less B * Z = +-0 is +0, and
// so is an exact cancellation, rounding to nearest.
inline SoftFinite productLessScaledProduct(std::uint64_t xy, std::uint64_t z, const ScaledFactor& b) {
    Wide n = multiplyWide(b.significand, z);
    // How many bits n has above 64 (n.high < 2^20), and those below the top 64 rounded off:
    // adding half a unit less one, plus the last bit kept, carries exactly when rounding goes up.
    const int drop = n.high != 0 ? 64 - __builtin_clzll(n.high) : 0;
    const std::uint64_t unit = std::uint64_t{1} << drop;
    const std::uint64_t bias = ((unit >> 1) - 1 + ((n.low >> drop) & 1)) & -static_cast<std::uint64_t>(drop != 0);
    n = addWide(n, {0, bias});
    n.low &= ~(unit - 1);
    const Wide scaled = shiftUpWide({0, xy}, b.shift);
    Wide d = b.negative ? addWide(scaled, n) : subtractWide(scaled, n);
    // Its sign and magnitude (two's complement), then its top bit brought to bit 127.
    const std::uint64_t sign = -(d.high >> 63);
    d = addWide({d.high ^ sign, d.low ^ sign}, {0, sign & 1});
    const int lead = d.high != 0 ? __builtin_clzll(d.high) : 64 + __builtin_clzll(d.low | 1);
    const Wide top = shiftUpWide(d, lead);
    return round(sign != 0, 127 - lead - b.shift, top.high, top.low);
}

}  // namespace qv::soft
