#pragma once
#include <cstdint>
#include <functional>

#include "engine/Extended.hpp"
#include "engine/KeySet.hpp"

namespace qv {

// Whole numbers held as reals; as a rule first and third in 1..BlockSize and second 0 or 1.
struct Triplet {
    double first = 0, second = 0, third = 0;
};

// Advances the state by one Euler step, reduces X, Y, Z modulo M and returns the triplet,
// every formula evaluated in 80-bit extended arithmetic and rounded to binary64 at each store.
// Throws RuntimeFailure("Division by zero") when M is 0 and RuntimeFailure("Overflow") when a
// stored value is not finite; the state is left as it was before the failing step.
Triplet step(GeneratorState& state);

// Steps floor(Begin) + 101 times (none when that is not positive), discarding the triplets.
// Throws as step does, and RuntimeFailure("Overflow") when Begin + 101 is not finite.
void warmUp(GeneratorState& state);
// The same warm-up, telling progress the steps made so far after every `every` steps, so that
// a long one can show it is working. progress may throw to end the warm-up.
using WarmUpProgress = std::function<void(double stepsMade)>;
void warmUp(GeneratorState& state, const WarmUpProgress& progress, std::uint64_t every);

// The number of steps warmUp makes for this Begin.
double warmUpSteps(double begin);

namespace detail {
// The same step and warm-up on the software model of the extended arithmetic, whichever
// arithmetic the build uses for step and warmUp.
Triplet stepSoftware(GeneratorState& state);
void warmUpSoftware(GeneratorState& state);
#if QV_NATIVE_EXTENDED
// The same step on the native long double (only where it is the 80-bit format).
Triplet stepNative(GeneratorState& state);
#endif
#if QV_X87_KERNEL
// How the kernel's step found a reduction's quotient when its first check failed: the
// reciprocal's quotient as it was, moved by one, or the division's.
enum class ReductionPath { reciprocal, corrected, divided };
// That quotient for v and M (the plan loadKeys makes for M), and the way it was found.
long double reductionQuotient(double v, double M, ReductionPath& path);
#endif
}  // namespace detail

}  // namespace qv
