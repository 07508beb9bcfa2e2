#include "engine/Generator.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/Extended.hpp"
#include "engine/RuntimeFailure.hpp"
#include "engine/SoftExtended.hpp"
#include "engine/X87Step.hpp"

namespace qv {
namespace {

// A failing step must name the failure the arithmetic meets first: the stores run in the
// order t1, t2, t3, X, Y, Z, then the reduction divides by M, then the rest. Only reached
// when some stored value is not finite, so the hot path pays for one test.
[[noreturn]] void failStep(const double (&stored)[12], double M) {
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(stored[i])) throw RuntimeFailure("Overflow");
    if (M == 0) throw RuntimeFailure("Division by zero");
    throw RuntimeFailure("Overflow");
}

// Testing the reduced values and the outputs covers every store: a non-finite increment or
// incremented value makes its reduced value NaN (infinity over M, times M, subtracted from
// infinity), and M = 0 makes every reduced value NaN (v / 0 is infinite or NaN, times 0 is
// NaN). failStep then names the failure.
inline bool allFinite(const double (&v)[12]) {
    // A double is not finite when its exponent field is all ones; adding one unit of that
    // field then carries into the sign bit, and nowhere else.
    constexpr std::uint64_t kExponent = 0x7FF0000000000000, kUnit = 0x0010000000000000;
    std::uint64_t carries = 0;
    for (int i = 6; i < 12; ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, &v[i], sizeof bits);
        carries |= (bits & kExponent) + kUnit;
    }
    return (carries >> 63) == 0;
}

template <class E>
Triplet stepWith(GeneratorState& s) {
    double v[12];
    // t1 = ((Y - X) * O) * D
    const double t1 = v[0] = store(((E(s.Y) - s.X) * s.O) * s.D);
    // t2 = (((R * X) - Y) - (X * Z)) * D
    const double t2 = v[1] = store(((E(s.R) * s.X - s.Y) - E(s.X) * s.Z) * s.D);
    // t3 = ((X * Y) - (B * Z)) * D
    const double t3 = v[2] = store((E(s.X) * s.Y - E(s.B) * s.Z) * s.D);
    // X = X + t1; Y = Y + t2; Z = Z + t3
    const double xs = v[3] = store(E(s.X) + t1);
    const double ys = v[4] = store(E(s.Y) + t2);
    const double zs = v[5] = store(E(s.Z) + t3);
    // q = floor(v / M), kept extended; v = floor(v - (q * M))
    const E qx = floorExact(E(xs) / s.M);
    const double x = v[6] = store(floorExact(E(xs) - qx * s.M));
    const E qy = floorExact(E(ys) / s.M);
    const double y = v[7] = store(floorExact(E(ys) - qy * s.M));
    const E qz = floorExact(E(zs) / s.M);
    const double z = v[8] = store(floorExact(E(zs) - qz * s.M));
    // first = floor((X * BlockSize) / M) + 1
    const double first = v[9] = store(floorExact((E(x) * s.BlockSize) / s.M) + E(1));
    // second = floor((Y / M) * 2)
    const double second = v[10] = store(floorExact((E(y) / s.M) * E(2)));
    // third = floor((Z * BlockSize) / M) + 1
    const double third = v[11] = store(floorExact((E(z) * s.BlockSize) / s.M) + E(1));

    if (!allFinite(v)) [[unlikely]]
        failStep(v, s.M);
    s.X = x;
    s.Y = y;
    s.Z = z;
    return {first, second, third};
}

#if QV_X87_KERNEL
// The same step through the hand-scheduled kernel. Only its outputs are tested, in registers:
// a reduced value that is not finite makes its output infinite or NaN whatever BlockSize and M
// are, so for the reasons allFinite gives they cover every store. v - v is 0 for a finite v
// and NaN for an infinity or a NaN, and a NaN stays NaN through the sum. A failing step puts
// back the X, Y, Z the kernel read and names the failure from the kernel's stores.
[[gnu::always_inline]] inline Triplet stepX87(GeneratorState& s) {
    X87StepSlots k;
    X87StepResult r;
    x87Step(s, k, r);
    const double sum = (r.first - r.first) + (r.second - r.second) + (r.third - r.third);
    if (sum != sum) [[unlikely]] {
        s.X = r.oldX;
        s.Y = r.oldY;
        s.Z = r.oldZ;
        const double stored[12] = {k.t1, k.t2, k.t3, k.xs, k.ys, k.zs};
        failStep(stored, s.M);
    }
    return {r.first, r.second, r.third};
}
#endif

// The step that step and warmUp run.
[[gnu::always_inline]] inline Triplet stepFast(GeneratorState& s) {
#if QV_X87_KERNEL
    return stepX87(s);
#elif QV_NATIVE_EXTENDED
    return stepWith<long double>(s);
#else
    return stepWith<SoftExtended>(s);
#endif
}

template <class E>
double warmUpLimit(double begin) {
    // limit = Begin + 101
    return store(E(begin) + E(101));
}

template <class E, Triplet (*stepOnce)(GeneratorState&)>
void warmUpWith(GeneratorState& s, const WarmUpProgress* progress = nullptr, std::uint64_t every = 0) {
    const double limit = warmUpLimit<E>(s.Begin);
    if (std::isinf(limit)) throw RuntimeFailure("Overflow");
    // counter = 1; while counter <= limit: step; counter = counter + 1
    std::uint64_t untilTold = every;
    for (double counter = 1; counter <= limit; counter = store(E(counter) + E(1))) {
        stepOnce(s);
        if (progress != nullptr && --untilTold == 0) {
            (*progress)(counter);
            untilTold = every;
        }
    }
}

}  // namespace

#if QV_NATIVE_EXTENDED
using Arithmetic = long double;
#else
using Arithmetic = SoftExtended;
#endif

// Each entry that computes on the x87 unit holds the generator's control word while it does,
// and gives the caller back the word it had: one changed since the last call (by a library
// loaded into the process, a signal handler, the caller itself) neither changes a step nor is
// changed by one. The state each step leaves is in memory by the scope's end, as the scope
// requires; a failing step's throw restores the word on its way out.
Triplet step(GeneratorState& state) {
    return underExtendedControl([&] { return stepFast(state); });
}

void warmUp(GeneratorState& state) {
    [[maybe_unused]] const ExtendedControlScope scope;
    warmUpWith<Arithmetic, stepFast>(state);
}

void warmUp(GeneratorState& state, const WarmUpProgress& progress, std::uint64_t every) {
    [[maybe_unused]] const ExtendedControlScope scope;
    warmUpWith<Arithmetic, stepFast>(state, progress && every > 0 ? &progress : nullptr, every);
}

double warmUpSteps(double begin) {
    return underExtendedControl([&] {
        const double limit = warmUpLimit<Arithmetic>(begin);
        return limit >= 1 ? std::floor(limit) : 0;
    });
}

namespace detail {
Triplet stepSoftware(GeneratorState& state) { return stepWith<SoftExtended>(state); }
void warmUpSoftware(GeneratorState& state) { warmUpWith<SoftExtended, stepWith<SoftExtended>>(state); }
#if QV_NATIVE_EXTENDED
Triplet stepNative(GeneratorState& state) {
    return underExtendedControl([&] { return stepWith<long double>(state); });
}
#endif
}  // namespace detail

}  // namespace qv
