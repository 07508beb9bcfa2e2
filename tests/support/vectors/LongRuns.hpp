#pragma once
// The long runs of the generator: the key sets every arithmetic is held to over a million
// steps, with what the native arithmetic records for them, and the comparison of two step
// functions over such a run.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "base/RuntimeFailure.hpp"
#include "engine/Generator.hpp"
#include "engine/KeySet.hpp"
#include "support/checks/FailureOf.hpp"
#include "support/vectors/TripletVectors.hpp"

namespace qv::testing {

// The key sets of the long runs: moduli small and large, near 2^31 and above 10^17,
// fractional and negative keys, starting values above M, values that grow until a store
// overflows. Each row gives how many steps succeed (of a million at most), the failure that
// ends the run and the digest of every triplet and state, as the native arithmetic gives them.
struct LongRun {
    const char* name;
    KeySet keys;
    long steps;
    const char* failure;
    std::uint64_t digest;
};

inline KeySet keysOf(double M, double O, double R, double B, double D, double X, double Y, double Z, double blockSize) {
    KeySet k;
    k.M = M;
    k.O = O;
    k.R = R;
    k.B = B;
    k.D = D;
    k.X = X;
    k.Y = Y;
    k.Z = Z;
    k.Begin = 1;
    k.BlockSize = blockSize;
    return k;
}

inline constexpr long kLongRunSteps = 1000000;

inline const LongRun kLongRuns[] = {
    {"ModulusNear2To31", keysOf(2147483647, 10, 28, 2.6666666667, 0.01, 1000000007, 999999937, 123456789, 16),
     kLongRunSteps, "", 0x30498D4973ED81C9},
    {"ModulusJustAbove2To31", keysOf(2147483659, 10, 28, 8.0 / 3, 0.013, 2147480000, 1999999999, 7, 1000),
     kLongRunSteps, "", 0x1233F22512784371},
    {"Modulus1e17", keysOf(1e17, 10, 28, 2.6666666667, 10, 4.1e16, 2.9e16, 1.1e16, 16),
     kLongRunSteps, "", 0x3E2EB6B0F6F58EEE},
    {"ModulusAbove1e17", keysOf(3.1e18, 10, 28, 2.6666666667, 0.001, 1e18, 2.5e18, 7e17, 256),
     kLongRunSteps, "", 0xC9D5DF26F546732E},
    {"SmallModulus", keysOf(1009, 10, 28, 2.6666666667, 0.01, 500, 300, 100, 100),
     kLongRunSteps, "", 0x7EF81B8355B4760F},
    {"TinyModulus", keysOf(7, 10.5, 28.25, 3, 0.1, 5, 3, 1, 16), kLongRunSteps, "", 0xE87D4BE5B22293D4},
    {"FractionalKeys", keysOf(12345.678, 9.87, 27.5, 2.5, 0.0137, 100.25, -57.125, 3000.5, 17),
     kLongRunSteps, "", 0x3A6E6A6F1A421393},
    {"NegativeKeys", keysOf(99991, -10, -28, -2.6666666667, 0.01, -5000, 7000, -123, 16),
     kLongRunSteps, "", 0x1C0B1FD5C1E22D4D},
    {"NegativeModulus", keysOf(-65521, 10, 28, 2.6666666667, 0.02, 9999, 7000, 1000, 16),
     kLongRunSteps, "", 0xD544C3957C6D698B},
    {"ValuesAboveM", keysOf(65521, 10, 28, 2.6666666667, 0.02, 9999999, 70000, 1000000, 16),
     kLongRunSteps, "", 0xD9BBDEBB73BBFB4C},
    // Z grows by a thousandth a step, X and Y stay 0, until Z + t3 overflows.
    {"GrowsIntoOverflow", keysOf(std::numeric_limits<double>::max(), 10, 28, -0.01, 0.1, 0, 0, 1e6, 16), 696315,
     "Overflow", 0x5828B295ECF956A2},
};

// Names the case in test listings instead of dumping its bytes.
inline void PrintTo(const LongRun& run, std::ostream* out) { *out << run.name; }

using StepFunction = Triplet (*)(GeneratorState&);

// Steps two copies of the start state, one with each function, and requires bit-equal
// triplets and states after every step, for `steps` steps or until a step fails; then both
// must fail with the same message and leave the same state.
inline void expectSameStream(const GeneratorState& start, StepFunction stepA, StepFunction stepB,
                             long steps = kLongRunSteps) {
    GeneratorState a = start, b = start;
    for (long i = 0; i < steps; ++i) {
        Triplet ta, tb;
        const std::string failureA = test::failureOf([&] { ta = stepA(a); });
        const std::string failureB = test::failureOf([&] { tb = stepB(b); });
        ASSERT_EQ(failureA, failureB) << "step " << i;
        // A step that throws hands back no triplet (what its return slot holds is anyone's).
        if (failureA.empty() && (bitsOf(ta.first) != bitsOf(tb.first) || bitsOf(ta.second) != bitsOf(tb.second) ||
                                 bitsOf(ta.third) != bitsOf(tb.third)))
            FAIL() << "step " << i << ": the triplets differ";
        if (bitsOf(a.X) != bitsOf(b.X) || bitsOf(a.Y) != bitsOf(b.Y) || bitsOf(a.Z) != bitsOf(b.Z))
            FAIL() << "step " << i << ": the states differ";
        if (!failureA.empty()) return;
    }
}

inline GeneratorState loaded(const KeySet& keys) {
    GeneratorState s;
    loadKeys(s, keys);
    return s;
}

}  // namespace qv::testing
