#pragma once
#include <cstdint>
#include <cstring>

// Shortcuts for the generator's reductions and outputs: where M is a whole number, the
// extended arithmetic's results for these formulas are whole numbers that binary64 and 64-bit
// integer arithmetic give exactly. Each one answers only where that is proved for every input
// it accepts, and says so; elsewhere the caller computes the formula on the model itself. They
// need binary64 division rounding to nearest (the hardware's default).
namespace qv::soft {

// Whether M is a whole number in [1, 2^53): the modulus every shortcut needs.
inline bool wholeModulus(double M) {
    return M >= 1 && M < 0x1p53 && M == static_cast<double>(static_cast<std::int64_t>(M));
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
    return bits < 0x4290000000000000;  // 2^42; a sign bit makes any pattern larger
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
// whole number below 2^63: exact. The difference v - q * M lies in [0, M) and is a multiple of
// the unit u of v's last place (u <= 1 or v is whole): for v >= M (q >= 1), M < 2^(e+1) where
// 2^e <= v, so it has fewer than 53 bits; for 0 <= v < M it is v; for v < 0 it has fewer than
// M / u <= 2^64 units when |v| >= M / 2^11, and for a whole v it is whole. Being exact, its
// floor is floor(v) - q * M: floor(v) modulo M, below 2^53 and exact as a double too.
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
// (with 2^53 for 2^64 for binary64); doubling is exact. The floor is below 2^53.
inline double quotientFloor(double p, double M) { return static_cast<double>(floorToWhole(p / M)); }

}  // namespace qv::soft
