#include "engine/Generator.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/RuntimeFailure.hpp"
#include "engine/Extended.hpp"
#include "engine/SoftExtended.hpp"
#include "engine/SoftFinite.hpp"
#include "engine/SoftShortcuts.hpp"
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

// Whether the N doubles from v on are all finite. A double is not finite when its exponent
// field is all ones; adding one unit of that field then carries into the sign bit, and
// nowhere else.
template <std::size_t N>
inline bool everyFinite(const double* v) {
    constexpr std::uint64_t kExponent = 0x7FF0000000000000, kUnit = 0x0010000000000000;
    std::uint64_t carries = 0;
#pragma GCC unroll 16
    for (std::size_t i = 0; i < N; ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, &v[i], sizeof bits);
        carries |= (bits & kExponent) + kUnit;
    }
    return (carries >> 63) == 0;
}

// The formulas of one step on the extended arithmetic E, one value at a time.
template <class E>
struct StepFormulas {
    explicit StepFormulas(const GeneratorState&) {}
    // t1 = ((Y - X) * O) * D
    static double t1(const GeneratorState& s) { return store(((E(s.Y) - s.X) * s.O) * s.D); }
    // t2 = (((R * X) - Y) - (X * Z)) * D
    static double t2(const GeneratorState& s) { return store(((E(s.R) * s.X - s.Y) - E(s.X) * s.Z) * s.D); }
    // t3 = ((X * Y) - (B * Z)) * D
    static double t3(const GeneratorState& s) { return store((E(s.X) * s.Y - E(s.B) * s.Z) * s.D); }
    // X = X + t1; Y = Y + t2; Z = Z + t3
    static double incremented(double v, double t) { return store(E(v) + t); }
    // q = floor(v / M), kept extended; v = floor(v - (q * M))
    static double reduced(double v, double M) {
        const E q = floorExact(E(v) / M);
        return store(floorExact(E(v) - q * M));
    }
    // first = floor((X * BlockSize) / M) + 1, and third the same of Z
    static double block(double v, double blockSize, double M) {
        return store(floorExact((E(v) * blockSize) / M) + E(1));
    }
    // second = floor((Y / M) * 2)
    static double half(double v, double M) { return store(floorExact((E(v) / M) * E(2))); }
};

// Whether every one of these doubles is normal or a zero: then SoftFinite takes each exactly.
template <std::size_t N>
inline bool allNormalOrZero(const double (&v)[N]) {
    // Without the sign, a normal double lies in [2^53, 0x7FF * 2^53): one unsigned comparison
    // after subtracting 2^53, which takes a zero round to the top, where it is let through.
    constexpr std::uint64_t kSmallest = std::uint64_t{1} << 53, kSpan = std::uint64_t{0x7FE} << 53;
    bool bad = false;
#pragma GCC unroll 16
    for (const double d : v) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        const std::uint64_t magnitude = bits << 1;
        bad |= (magnitude - kSmallest >= kSpan) & (magnitude != 0);
    }
    return !bad;
}

// What the software step tests of the keys alone (see StepPlan); the values' own tests (X and
// Y whole, for the increments' shortcuts) are made every step on top of them.
struct SoftKeyTests {
    bool keysNormal, wholeO, wholeR, wholeM, smallBlockSize;
    bool whole = false;  // the plan's softWhole, which only the plan holds
};

inline SoftKeyTests testSoftKeys(const GeneratorState& s) {
    const double keys[] = {s.M, s.O, s.R, s.B, s.D, s.BlockSize};
    const bool wholeM = soft::wholeModulus(s.M);
    return {allNormalOrZero(keys) && s.M != 0, soft::smallWholeFactor(s.O), soft::smallWholeFactor(s.R), wholeM,
            wholeM && soft::smallWholeBlockSize(s.BlockSize)};
}

// The plan's tests where they belong to the state's keys, else the tests made now.
inline SoftKeyTests softKeyTests(const GeneratorState& s) {
    const StepPlan& p = s.plan;
    // The keys against the plan's, bit for bit: one test of all the differences.
    const double keys[6] = {s.M, s.O, s.R, s.B, s.D, s.BlockSize};
    std::uint64_t differ = 0;
#pragma GCC unroll 6
    for (int i = 0; i < 6; ++i) {
        std::uint64_t a, b;
        std::memcpy(&a, &keys[i], sizeof a);
        std::memcpy(&b, &p.softKeys[i], sizeof b);
        differ |= a ^ b;
    }
    if (p.softPlanned && differ == 0) [[likely]]
        return {p.keysNormal, p.wholeO, p.wholeR, p.wholeM, p.smallBlockSize, p.softWhole};
    return testSoftKeys(s);
}

// The same on the software model: the exact shortcuts of SoftShortcuts where they are proved,
// SoftFinite elsewhere. The keys' tests come made (softKeyTests); those of X and Y hold for
// most of a stream, so they cost next to nothing to predict.
struct SoftStepFormulas {
    using General = StepFormulas<SoftFinite>;
    bool wholeXY, wholeO, wholeR, wholeM, smallBlockSize;
    SoftStepFormulas(const GeneratorState& s, const SoftKeyTests& k)
        : wholeXY(soft::nonzeroWholeValue(s.X) && soft::nonzeroWholeValue(s.Y)), wholeO(wholeXY && k.wholeO),
          wholeR(wholeXY && k.wholeR), wholeM(k.wholeM), smallBlockSize(k.smallBlockSize) {}

    double t1(const GeneratorState& s) const {
        if (wholeO) [[likely]]
            return store(soft::wholeDifferenceTimes(s.Y, s.X, s.O) * s.D);
        return General::t1(s);
    }
    double t2(const GeneratorState& s) const {
        if (wholeR) [[likely]]
            return store((soft::wholeProductLess(s.R, s.X, s.Y) - SoftFinite(s.X) * s.Z) * s.D);
        return General::t2(s);
    }
    static double t3(const GeneratorState& s) { return General::t3(s); }
    static double incremented(double v, double t) {
        double r;
        if (soft::sumRoundedTwice(v, t, r)) [[likely]]
            return r;
        return General::incremented(v, t);
    }
    double reduced(double v, double M) const {
        double r;
        if (wholeM && soft::reduceWhole(v, M, r)) [[likely]]
            return r;
        return General::reduced(v, M);
    }
    double block(double v, double blockSize, double M) const {
        if (smallBlockSize && soft::smallWholeValue(v)) [[likely]]
            return soft::quotientFloor(v * blockSize, M) + 1;
        return General::block(v, blockSize, M);
    }
    double half(double v, double M) const {
        if (wholeM && soft::smallWholeValue(v)) [[likely]]
            return soft::quotientFloor(v * 2, M);
        return General::half(v, M);
    }
};

// The software step on whole numbers, where the plan allows it (StepPlan::softWhole: the keys'
// shortcuts all hold, M is whole and at most 2^31, D and B as that says) and X, Y and Z are
// whole numbers in [0, 2^31), as every reduced value is: each store by a shortcut, exact by
// its proof. False when a shortcut refuses; then v holds nothing the caller may use.
//
// t1 and t2 are a whole number times D: (Y - X) * O has |Y - X| < 2^31 and |O| <= 2^9; in
// ((R * X) - Y) - (X * Z), R * X is below 2^40, less Y below 2^41, and X * Z below 2^62: every
// one of them, as the extended format computes it, is that whole number exactly (below 2^63 in
// magnitude, so the significand holds it). Their zeros: Y - X is +0 when it is one (X and Y
// are not -0), times O a zero of O's sign. R * X is a zero only for X = +0, of R's sign, and
// less Y = +0 and less X * Z = +0 it stays that zero; every other zero on the way is an exact
// cancellation of values that are not zeros, +0, and less +0 stays +0. So the second is -0
// exactly for X = Y = 0 and R < 0. t3's difference is soft::productLessScaledProduct's.
//
// Every store is finite, so the step tests none: a whole number below 2^63 (not a zero) times
// D, or t3's difference (from 2^-60 to 2^123 in magnitude) times D, lies far inside the
// normal doubles for 2^-400 <= |D| <= 2^400; sumRoundedTwice answers only finite sums;
// reduceWhole's answers are whole numbers in [0, M), which the outputs' shortcuts take as
// they are (below 2^42, +0 where zero), and their quotients are finite.
inline bool stepSoftWhole(const GeneratorState& state, double (&v)[12]) {
    const double X = state.X, Y = state.Y, Z = state.Z, M = state.M, blockSize = state.BlockSize;
    std::int64_t x, y, z;
    if (!(soft::wholeBelow31(X, x) & soft::wholeBelow31(Y, y) & soft::wholeBelow31(Z, z))) return false;
    const SoftFinite D(state.D);
    const auto O = static_cast<std::int64_t>(state.O), R = static_cast<std::int64_t>(state.R);
    // t1 = ((Y - X) * O) * D
    const double t1 = v[0] = store(softWhole((y - x) * O, O < 0) * D);
    // t2 = (((R * X) - Y) - (X * Z)) * D
    const double t2 = v[1] = store(softWhole(R * x - y - x * z, ((x | y) == 0) & (R < 0)) * D);
    // t3 = ((X * Y) - (B * Z)) * D
    const soft::ScaledFactor B = soft::scaledFactorOf(state.B);  // one scaledFactor takes, as the plan found
    const double t3 = v[2] = store(
        soft::productLessScaledProduct(static_cast<std::uint64_t>(x * y), static_cast<std::uint64_t>(z), B) * D);
    // X = X + t1; Y = Y + t2; Z = Z + t3
    if (!soft::sumRoundedTwice(X, t1, v[3]) || !soft::sumRoundedTwice(Y, t2, v[4]) ||
        !soft::sumRoundedTwice(Z, t3, v[5])) [[unlikely]]
        return false;
    if (!soft::reduceWhole(v[3], M, v[6]) || !soft::reduceWhole(v[4], M, v[7]) || !soft::reduceWhole(v[5], M, v[8]))
        [[unlikely]]
        return false;
    // first = floor((X * BlockSize) / M) + 1; second = floor((Y / M) * 2); third as first, of Z
    v[9] = soft::quotientFloor(v[6] * blockSize, M) + 1;
    v[10] = soft::quotientFloor(v[7] * 2, M);
    v[11] = soft::quotientFloor(v[8] * blockSize, M) + 1;
    return true;
}

// Every store of one step, in the order the step makes them; the last six are the reduced
// X, Y, Z and the triplet.
template <class Formulas>
[[gnu::always_inline]] inline void stepStores(const GeneratorState& state, const Formulas& f, double (&v)[12]) {
    // A copy, so that the compiler knows the stores below leave the keys and the values as
    // they were and converts each of them once.
    const GeneratorState s = state;
    const double t1 = v[0] = f.t1(s);
    const double t2 = v[1] = f.t2(s);
    const double t3 = v[2] = f.t3(s);
    const double xs = v[3] = f.incremented(s.X, t1);
    const double ys = v[4] = f.incremented(s.Y, t2);
    const double zs = v[5] = f.incremented(s.Z, t3);
    const double x = v[6] = f.reduced(xs, s.M);
    const double y = v[7] = f.reduced(ys, s.M);
    const double z = v[8] = f.reduced(zs, s.M);
    v[9] = f.block(x, s.BlockSize, s.M);
    v[10] = f.half(y, s.M);
    v[11] = f.block(z, s.BlockSize, s.M);
}

// Takes the reduced values and returns the triplet.
inline Triplet commitStep(GeneratorState& s, const double (&v)[12]) {
    s.X = v[6];
    s.Y = v[7];
    s.Z = v[8];
    return {v[9], v[10], v[11]};
}

template <class E>
Triplet stepWith(GeneratorState& s) {
    double v[12];
    stepStores(s, StepFormulas<E>(s), v);
    // Testing the reduced values and the outputs covers every store: a non-finite increment
    // or incremented value makes its reduced value NaN (infinity over M, times M, subtracted
    // from infinity), and M = 0 makes every reduced value NaN (v / 0 is infinite or NaN, times
    // 0 is NaN). failStep then names the failure.
    if (!everyFinite<6>(v + 6)) [[unlikely]]
        failStep(v, s.M);
    return commitStep(s, v);
}

// The software step. SoftFinite computes the model exactly while every operand is finite and
// every divisor nonzero; every operand of a step is either one of its inputs or one of its
// stores, so when all of them are normal doubles or zeros (M not 0) its stores are the
// model's; the shortcuts' stores are the model's by their proofs. Otherwise (a subnormal, an
// overflow, a failing step) the step is made again on SoftExtended, from the untouched state.
Triplet stepSoft(GeneratorState& s) {
    const SoftKeyTests keys = softKeyTests(s);
    if (keys.whole) [[likely]] {
        double v[12];
        if (stepSoftWhole(s, v)) [[likely]]
            return commitStep(s, v);
    }
    const double values[] = {s.X, s.Y, s.Z};
    if (keys.keysNormal && allNormalOrZero(values)) [[likely]] {
        double v[12];
        stepStores(s, SoftStepFormulas(s, keys), v);
        // SoftFinite's store gives a double that is normal, a zero or not finite, and so do
        // the shortcuts.
        if (everyFinite<12>(v)) [[likely]]
            return commitStep(s, v);
    }
    return stepWith<SoftExtended>(s);
}

#if QV_X87_KERNEL
// The reduction by the reciprocal, for a whole M in [1, 2^53) and |v| < 2^62. Why it is
// exact: a quotient q' (a whole number) that leaves 0 <= d < M, where d = v - q' * M on the
// extended format, is the division's q = floor(v / M) on that format. For |q' * M| is then a
// whole number below 2^63, exact; so d is the exact difference rounded, and rounding is
// monotonic and keeps 0 and M (a difference that is not zero is a multiple of v's last unit,
// far above the format's smallest normal value, so it does not round to a zero): the exact
// difference lies in [0, M) too, and q' is the exact floor(v / M). The division's quotient
// v / M rounded to 64 bits has that same floor (the proof at soft::reduceWhole, which needs
// exactly a whole M and |v| < 2^62), and the same sign when it is a zero (that of v, as for
// v * (1 / M)). With the same q the rest of the reduction is the same operations on the same
// values. The reciprocal's own rounding only decides how often the check holds.
//
// The kernel's check looks at the stored reduced value w = floor(d) rounded to binary64: for
// a whole M, w lies in [0, M) exactly when d does (floor keeps the bounds, and rounding a
// whole number to binary64 is exact below 2^53 and keeps it on its side of 0 and of M); a -0
// only comes from d = -0, an exact zero. A NaN or an infinity fails it.

// Whether the reciprocal quotients gave v's reduction w (as stored): see above.
// |v| < 2^62 is compared on v's bits (a NaN's are above the bound too), so that its
// constants are immediates: a load of them from read-only data, issued beside the kernel's
// stores, made the step's speed depend on where the stack fell in its page, from run to run.
inline bool reciprocalQuotientHeld(double v, double w, double M) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x7FFF'FFFF'FFFF'FFFFu) < 0x43D0'0000'0000'0000u && w >= 0 && w < M;
}

long double reciprocalOf(const StepPlan& plan) {
    long double r;
    std::memcpy(&r, &plan.reciprocalSignificand, 8);
    std::memcpy(reinterpret_cast<unsigned char*>(&r) + 8, &plan.reciprocalExponent, 2);
    return r;
}

// One reduction's quotient when the kernel's check failed: the reciprocal's quotient, moved up
// by one when the exact check shows it short, then checked again; the division's where that
// fails too, or where the proof does not reach. It can only fall short, and only when v / M
// is whole: otherwise v / M is at least 1 / d from the whole numbers (d as at
// soft::reduceWhole), and v * (1 / M) with its two roundings lies nearer to it than that.
// Computed on long double under the generator's control word, the kernel's own operations.
long double checkedQuotient(double v, double M, long double reciprocal, detail::ReductionPath& path) {
    const long double lv = v, lm = M;
    if (std::fabs(v) < 0x1p62) {
        long double q = floorExact(lv * reciprocal);
        path = detail::ReductionPath::reciprocal;
        if (lv - q * lm >= lm) {
            q += 1;
            path = detail::ReductionPath::corrected;
        }
        const long double checked = lv - q * lm;
        if (checked >= 0 && checked < lm) return q;
    }
    path = detail::ReductionPath::divided;
    return floorExact(lv / lm);
}

// The rest of a kernel step whose reciprocal quotients did not all hold, from its stores:
// the reductions again by checkedQuotient, then the outputs, as the kernel makes them.
// The kernel's result comes by value: taken by reference, it would live in the hot path's
// frame, written and read back through the stack pointer, which slowed every step.
[[gnu::noinline, gnu::cold]] Triplet finishReciprocalStep(GeneratorState& s, const X87StepSlots& k,
                                                          const X87StepResult r) {
    const long double reciprocal = reciprocalOf(s.plan);
    const double M = s.M;
    detail::ReductionPath path;
    double v[12] = {k.t1, k.t2, k.t3, k.xs, k.ys, k.zs};
    for (int i = 0; i < 3; ++i) {
        const double w = v[3 + i];
        v[6 + i] = store(floorExact(static_cast<long double>(w) - checkedQuotient(w, M, reciprocal, path) * M));
    }
    v[9] = StepFormulas<long double>::block(v[6], s.BlockSize, M);
    v[10] = StepFormulas<long double>::half(v[7], M);
    v[11] = StepFormulas<long double>::block(v[8], s.BlockSize, M);
    if (!everyFinite<6>(v + 6)) [[unlikely]] {
        s.X = r.oldX;
        s.Y = r.oldY;
        s.Z = r.oldZ;
        failStep(v, M);
    }
    return commitStep(s, v);
}

// The same step through the hand-scheduled kernel: by the reciprocal where the plan holds a
// whole M and its quotients pass their check, by the division otherwise. Only the kernel's
// outputs are tested, in registers: a reduced value that is not finite makes its output
// infinite or NaN whatever BlockSize and M are, so for the reasons stepWith gives they cover
// every store. v - v is 0 for a finite v and NaN for an infinity or a NaN, and a NaN stays
// NaN through the sum. A failing step puts back the X, Y, Z the kernel read and names the
// failure from the kernel's stores.
[[gnu::always_inline]] inline Triplet stepX87(GeneratorState& s) {
    X87StepSlots& k = s.slots;
    X87StepResult r;
    const double M = s.M;
    const bool reciprocal = M == s.plan.wholeModulus;
    if (reciprocal) [[likely]]
        x87StepReciprocal(s, k, r);
    else
        x87Step(s, k, r);
    const double sum = (r.first - r.first) + (r.second - r.second) + (r.third - r.third);
    if (reciprocal) [[likely]] {
        const bool held = reciprocalQuotientHeld(r.xs, s.X, M) & reciprocalQuotientHeld(r.ys, s.Y, M) &
                          reciprocalQuotientHeld(r.zs, s.Z, M);
        if (!held | (sum != sum)) [[unlikely]]
            return finishReciprocalStep(s, k, r);
    }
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
    return stepSoft(s);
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

void prepareSteps(GeneratorState& state) {
    state.plan = StepPlan{};
    const SoftKeyTests soft = testSoftKeys(state);
    StepPlan& p = state.plan;
    p.keysNormal = soft.keysNormal;
    p.wholeO = soft.wholeO;
    p.wholeR = soft.wholeR;
    p.wholeM = soft.wholeM;
    p.smallBlockSize = soft.smallBlockSize;
    const double keys[6] = {state.M, state.O, state.R, state.B, state.D, state.BlockSize};
    std::memcpy(p.softKeys, keys, sizeof keys);
    p.softPlanned = true;
    soft::ScaledFactor B;
    const double magnitudeD = std::fabs(state.D);
    p.softWhole = soft.keysNormal && soft.wholeO && soft.wholeR && soft.smallBlockSize && state.M <= 0x1p31 &&
                  magnitudeD >= 0x1p-400 && magnitudeD <= 0x1p400 && soft::scaledFactor(state.B, B);
#if QV_X87_KERNEL
    const double M = state.M;
    if (M >= 1 && M < 0x1p53 && M == std::floor(M)) {
        const long double r = underExtendedControl([&] { return 1.0L / M; });
        state.plan.wholeModulus = M;
        std::memcpy(&state.plan.reciprocalSignificand, &r, 8);
        std::memcpy(&state.plan.reciprocalExponent, reinterpret_cast<const unsigned char*>(&r) + 8, 2);
    }
#endif
}

namespace detail {
Triplet stepSoftware(GeneratorState& state) { return stepSoft(state); }
#if QV_X87_KERNEL
long double reductionQuotient(double v, double M, ReductionPath& path) {
    GeneratorState s{.M = M};
    prepareSteps(s);
    return underExtendedControl([&] {
        if (!(M == s.plan.wholeModulus)) {
            path = ReductionPath::divided;
            return floorExact(static_cast<long double>(v) / M);
        }
        return checkedQuotient(v, M, reciprocalOf(s.plan), path);
    });
}
#endif
void warmUpSoftware(GeneratorState& state) { warmUpWith<SoftExtended, stepSoft>(state); }
#if QV_NATIVE_EXTENDED
Triplet stepNative(GeneratorState& state) {
    return underExtendedControl([&] { return stepWith<long double>(state); });
}
#endif
}  // namespace detail

}  // namespace qv
