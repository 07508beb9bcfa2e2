#pragma once
#include <cfloat>
#include <cmath>
#include <cstdint>

// QV_NATIVE_EXTENDED is 1 when long double is the x87 80-bit extended format with a 64-bit
// significand and the build does not ask for the software model; the generator then runs on
// long double. Otherwise it runs on SoftExtended (engine/SoftExtended.hpp).
#if !defined(QUENVARLITH_SOFT_FLOAT) && LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__))
#define QV_NATIVE_EXTENDED 1
#else
#define QV_NATIVE_EXTENDED 0
#endif

// QV_X87_KERNEL is 1 where step runs the hand-scheduled x87 kernel (the native path on x86-64,
// built by g++ or clang: both take its GNU inline assembly); everywhere else step runs the
// portable formulas on the build's arithmetic.
#if QV_NATIVE_EXTENDED && defined(__x86_64__) && defined(__GNUC__)
#define QV_X87_KERNEL 1
#else
#define QV_X87_KERNEL 0
#endif

namespace qv {

#if QV_NATIVE_EXTENDED
static_assert(LDBL_MANT_DIG == 64, "the native generator needs the 64-bit significand of the 80-bit format");

// The x87 control word the generator computes under: every exception masked, 64-bit
// precision, round to nearest.
inline constexpr std::uint16_t kExtendedControlWord = 0x037F;

// The calling thread's x87 control word.
inline std::uint16_t x87ControlWord() {
    std::uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

// Sets the calling thread's x87 control word. The exception flags are cleared first, so a
// flag left standing cannot raise an exception that the new word unmasks, nor one that the old
// word had unmasked.
inline void setX87ControlWord(std::uint16_t word) { __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(word)); }

// For the lifetime of the scope the thread computes under kExtendedControlWord; at its end the
// thread's x87 state is as the scope found it (control word and exception flags), as callers
// may expect of a function (the x86-64 ABI keeps the control word across calls). Cheap when
// the word is already the one needed: one store of it and a test. Work computed in the scope
// must be in memory (or tied to an asm operand) by the scope's end, for the compiler does not
// know the control word rules its arithmetic.
class ExtendedControlScope {
public:
    [[gnu::always_inline]] ExtendedControlScope() {
        std::uint16_t found;
        __asm__ volatile("fnstcw %0" : "=m"(found) : : "memory");
        foreign_ = found != kExtendedControlWord;
        if (foreign_) [[unlikely]]
            enter();
    }
    [[gnu::always_inline]] ~ExtendedControlScope() {
        if (foreign_) [[unlikely]]
            leave();
    }
    ExtendedControlScope(const ExtendedControlScope&) = delete;
    ExtendedControlScope& operator=(const ExtendedControlScope&) = delete;

private:
    // fnstenv keeps the whole x87 environment (and masks every exception); fldenv gives it
    // back, so flags raised in the scope are dropped and none can trap under the caller's word.
    [[gnu::noinline, gnu::cold]] void enter() {
        static constexpr std::uint16_t word = kExtendedControlWord;
        __asm__ volatile("fnstenv %0\n\tfldcw %1" : "=m"(environment_) : "m"(word) : "memory");
    }
    [[gnu::noinline, gnu::cold]] void leave() { __asm__ volatile("fldenv %0" : : "m"(environment_) : "memory"); }

    bool foreign_;
    struct {
        unsigned char bytes[28];
    } environment_;
};

// f() computed under kExtendedControlWord, its result in memory before the caller's x87
// state comes back.
template <class F>
[[gnu::always_inline]] inline auto underExtendedControl(F&& f) {
    [[maybe_unused]] const ExtendedControlScope scope;
    auto result = f();
    __asm__ volatile("" : "+m"(result));
    return result;
}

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
        return r > v ? r - 1 : r;
    }
    return floorl(v);
}
#else
// No x87 unit computes here: the scope holds nothing.
struct ExtendedControlScope {};
template <class F>
auto underExtendedControl(F&& f) {
    return f();
}
#endif

}  // namespace qv
