#pragma once
#include <cstdint>

// Unsigned 128-bit arithmetic for the software model of the extended format and for exact
// integer geometry: multiplyWide, addWide, subtractWide, shiftUpWide, shiftDownWide and
// divideWide. They use the compiler's unsigned __int128 where it has one (QV_WIDE_INT128 is
// then 1) and the x86-64 divq instruction for the division where that exists
// (QV_WIDE_DIVQ); elsewhere, and in a build with QUENVARLITH_PORTABLE_WIDE, they work on
// 64-bit words alone. Every form gives the same results; each one is also reachable by its
// own name below (wide::words, wide::int128, wide::x86), so that the tests of every target
// compare the forms it has.
#if defined(__SIZEOF_INT128__) && !defined(QUENVARLITH_PORTABLE_WIDE)
#define QV_WIDE_INT128 1
#else
#define QV_WIDE_INT128 0
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#define QV_HAS_DIVQ 1
#else
#define QV_HAS_DIVQ 0
#endif
#if QV_WIDE_INT128 && QV_HAS_DIVQ
#define QV_WIDE_DIVQ 1
#else
#define QV_WIDE_DIVQ 0
#endif

namespace qv {

// The unsigned 128-bit number high * 2^64 + low.
struct Wide {
    std::uint64_t high = 0, low = 0;
    friend bool operator==(const Wide&, const Wide&) = default;
};

namespace wide::words {

// The exact product a * b.
inline Wide multiply(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t kLow32 = 0xFFFFFFFF;
    const std::uint64_t a0 = a & kLow32, a1 = a >> 32, b0 = b & kLow32, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // The three terms of weight 2^32 sum to less than 3 * 2^32: no overflow.
    const std::uint64_t middle = (p00 >> 32) + (p01 & kLow32) + (p10 & kLow32);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & kLow32)};
}

// a + b and a - b, modulo 2^128.
inline Wide add(Wide a, Wide b) {
    const std::uint64_t low = a.low + b.low;
    return {a.high + b.high + (low < a.low ? 1 : 0), low};
}
inline Wide subtract(Wide a, Wide b) { return {a.high - b.high - (a.low < b.low ? 1 : 0), a.low - b.low}; }

// v shifted up or down by n bits, 0 <= n < 128; the bits shifted out are lost.
inline Wide shiftUp(Wide v, int n) {
    if (n == 0) return v;
    if (n < 64) return {(v.high << n) | (v.low >> (64 - n)), v.low << n};
    return {v.low << (n - 64), 0};
}
inline Wide shiftDown(Wide v, int n) {
    if (n == 0) return v;
    if (n < 64) return {v.high >> n, (v.low >> n) | (v.high << (64 - n))};
    return {0, v.high >> (n - 64)};
}

// The quotient of n by divisor, and its remainder; requires n.high < divisor.
inline std::uint64_t divide(Wide n, std::uint64_t divisor, std::uint64_t& remainder) {
    // Long division in base 2^32, two quotient digits (Knuth's algorithm D for a two-digit
    // divisor). The divisor is first shifted until its top bit is set; each digit is then
    // estimated from the top two digits of the partial remainder and the divisor's top
    // digit, an estimate at most two too large, which the loops bring down.
    constexpr std::uint64_t kBase = std::uint64_t{1} << 32;
    const int shift = __builtin_clzll(divisor);
    const std::uint64_t v = divisor << shift;
    const std::uint64_t v1 = v >> 32, v0 = v & (kBase - 1);
    const std::uint64_t u32 = shift == 0 ? n.high : (n.high << shift) | (n.low >> (64 - shift));
    const std::uint64_t u10 = n.low << shift;
    const std::uint64_t u1 = u10 >> 32, u0 = u10 & (kBase - 1);

    std::uint64_t q1 = u32 / v1, rest = u32 - q1 * v1;
    while (q1 >= kBase || q1 * v0 > ((rest << 32) | u1)) {
        --q1;
        rest += v1;
        if (rest >= kBase) break;
    }
    // The partial remainder fits 64 bits once the first digit is right; the wrap-around of
    // the products is exact modulo 2^64.
    const std::uint64_t u21 = (u32 << 32) + u1 - q1 * v;
    std::uint64_t q0 = u21 / v1;
    rest = u21 - q0 * v1;
    while (q0 >= kBase || q0 * v0 > ((rest << 32) | u0)) {
        --q0;
        rest += v1;
        if (rest >= kBase) break;
    }
    remainder = ((u21 << 32) + u0 - q0 * v) >> shift;
    return (q1 << 32) | q0;
}

}  // namespace wide::words

#if defined(__SIZEOF_INT128__)
namespace wide::int128 {

using u128 = unsigned __int128;
inline u128 join(Wide v) { return (u128{v.high} << 64) | v.low; }
inline Wide split(u128 v) { return {static_cast<std::uint64_t>(v >> 64), static_cast<std::uint64_t>(v)}; }

inline Wide multiply(std::uint64_t a, std::uint64_t b) { return split(u128{a} * b); }
inline Wide add(Wide a, Wide b) { return split(join(a) + join(b)); }
inline Wide subtract(Wide a, Wide b) { return split(join(a) - join(b)); }
inline Wide shiftUp(Wide v, int n) { return split(join(v) << n); }
inline Wide shiftDown(Wide v, int n) { return split(join(v) >> n); }
inline std::uint64_t divide(Wide n, std::uint64_t divisor, std::uint64_t& remainder) {
    const u128 numerator = join(n);
    const auto quotient = static_cast<std::uint64_t>(numerator / divisor);
    remainder = static_cast<std::uint64_t>(numerator - u128{quotient} * divisor);
    return quotient;
}

}  // namespace wide::int128
#endif

#if QV_HAS_DIVQ
namespace wide::x86 {

inline std::uint64_t divide(Wide n, std::uint64_t divisor, std::uint64_t& remainder) {
    // divq faults when the quotient does not fit 64 bits; n.high < divisor rules that out.
    std::uint64_t quotient;
    __asm__("divq %4" : "=a"(quotient), "=d"(remainder) : "a"(n.low), "d"(n.high), "rm"(divisor));
    return quotient;
}

}  // namespace wide::x86
#endif

namespace wide {
#if QV_WIDE_INT128
namespace chosen = int128;
#else
namespace chosen = words;
#endif
}  // namespace wide

// The exact product a * b.
inline Wide multiplyWide(std::uint64_t a, std::uint64_t b) { return wide::chosen::multiply(a, b); }

// a + b and a - b, modulo 2^128.
inline Wide addWide(Wide a, Wide b) { return wide::chosen::add(a, b); }
inline Wide subtractWide(Wide a, Wide b) { return wide::chosen::subtract(a, b); }

// v shifted up or down by n bits, 0 <= n < 128; the bits shifted out are lost.
inline Wide shiftUpWide(Wide v, int n) { return wide::chosen::shiftUp(v, n); }
inline Wide shiftDownWide(Wide v, int n) { return wide::chosen::shiftDown(v, n); }

// The quotient of n by divisor, and its remainder in remainder. Requires n.high < divisor,
// so that the quotient fits 64 bits.
inline std::uint64_t divideWide(Wide n, std::uint64_t divisor, std::uint64_t& remainder) {
#if QV_WIDE_DIVQ
    return wide::x86::divide(n, divisor, remainder);
#else
    return wide::chosen::divide(n, divisor, remainder);
#endif
}

}  // namespace qv
