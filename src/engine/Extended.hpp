#pragma once
#include <cfloat>
#include <cmath>

// QV_NATIVE_EXTENDED is 1 when long double is the 80-bit extended format with a 64-bit
// significand and the build does not ask for the software model; the generator then runs on
// long double. Otherwise it runs on SoftExtended (engine/SoftExtended.hpp).
#if !defined(QUENVARLITH_SOFT_FLOAT) && LDBL_MANT_DIG == 64
#define QV_NATIVE_EXTENDED 1
#else
#define QV_NATIVE_EXTENDED 0
#endif

namespace qv {

#if QV_NATIVE_EXTENDED
static_assert(LDBL_MANT_DIG == 64, "the native generator needs the 64-bit significand of the 80-bit format");

// Rounds an extended value to binary64 (nearest, ties to even): one of the generator's stores.
inline double store(long double v) { return static_cast<double>(v); }

// The largest whole number not above v, exactly (signed zeros, infinities and NaN kept).
inline long double floorExact(long double v) {
    // Below 2^62 in magnitude, v + 1.5 * 2^63 lies in [2^63, 2^64), where the 64-bit significand
    // has a unit of exactly 1: the sum is v rounded to a whole number r, and subtracting the
    // constant again is exact. One step down when r > v gives the floor. Zeros go the slow way
    // to keep their sign; at and above 2^62 (and for infinities and NaN) floorl does the work.
    constexpr long double kShift = 0x1.8p63L;
    if (__builtin_expect(std::fabs(v) < 0x1p62L && v != 0, 1)) {
        const long double r = (v + kShift) - kShift;
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__clang__)
        // r > v is a coin toss for the generator's quotients, and the compiler turns the
        // choice into a branch that mispredicts half the time (it nearly doubles the step).
        // fcmov picks the 1 or the 0 to subtract without a branch. The asm pushes two values,
        // so it clobbers two unrelated stack registers to be sure there is room for them
        // (clang refuses such clobbers; its builds, the fuzz targets, take the plain choice).
        long double floored;
        __asm__("fcomi %%st(1), %%st\n\t"    // compare r with v
                "fld1\n\t"
                "fldz\n\t"
                "fcmovnbe %%st(1), %%st\n\t"  // 1 when r > v, else 0
                "fstp %%st(1)\n\t"
                "fsubrp %%st, %%st(1)"         // r minus that
                : "=t"(floored)
                : "0"(r), "u"(v)
                : "cc", "st(7)", "st(6)");
        return floored;
#else
        return r > v ? r - 1 : r;
#endif
    }
    return floorl(v);
}
#endif

}  // namespace qv
