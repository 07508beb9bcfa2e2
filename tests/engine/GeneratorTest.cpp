#include "engine/Generator.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "base/RuntimeFailure.hpp"
#include "engine/Extended.hpp"
#include "support/checks/FailureOf.hpp"
#include "support/vectors/LongRuns.hpp"
#include "support/vectors/TripletVectors.hpp"

namespace qv {
namespace {

using testing::bitsOf;

void expectSameState(const GeneratorState& a, const GeneratorState& b) {
    EXPECT_EQ(bitsOf(a.X), bitsOf(b.X));
    EXPECT_EQ(bitsOf(a.Y), bitsOf(b.Y));
    EXPECT_EQ(bitsOf(a.Z), bitsOf(b.Z));
}

// Runs a step function over a vector file and compares every triplet and state bit for bit.
template <class StepFn>
void expectVector(const testing::TripletVector& v, StepFn stepFn) {
    ASSERT_EQ(2000u, v.lines.size());
    GeneratorState state;
    loadKeys(state, v.keys);
    for (double i = 0; i < v.warmup; ++i) stepFn(state);
    testing::expectTripletLines(v, state, stepFn);
}

TEST(Generator, ReproducesEveryTripletVector) {
    for (const char* name : testing::kTripletFiles) {
        SCOPED_TRACE(name);
        const auto v = testing::readTripletVector(name);
        EXPECT_EQ(v.warmup, warmUpSteps(v.keys.Begin));
        // warmUp itself, not only the count, must land where the file starts.
        GeneratorState warmed, counted;
        loadKeys(warmed, v.keys);
        loadKeys(counted, v.keys);
        warmUp(warmed);
        for (double i = 0; i < v.warmup; ++i) step(counted);
        expectSameState(counted, warmed);
        expectVector(v, [](GeneratorState& s) { return step(s); });
    }
}

TEST(Generator, VectorFilesHoldTheirNegativeStreamErrors) {
    // The index says t2 has 12 triplets below their range; the step returns them unclamped.
    const auto v = testing::readTripletVector("t2_negative_errors");
    GeneratorState state;
    loadKeys(state, v.keys);
    warmUp(state);
    int low = 0;
    for (std::size_t i = 0; i < v.lines.size(); ++i) {
        const Triplet t = step(state);
        if (t.first < 1 || t.second < 0 || t.third < 1) ++low;
    }
    EXPECT_EQ(12, low);
}

KeySet smallKeys(double begin) {
    return {.M = 1009, .O = 10, .R = 28, .B = 8.0 / 3, .D = 0.01, .X = 500, .Y = 300, .Z = 100, .Begin = begin,
            .BlockSize = 100};
}

TEST(Generator, WarmUpStepCount) {
    struct Case {
        const char* name;
        double begin, steps;
    } const kCases[] = {
        {"Begin 1", 1, 102},
        {"Begin 2.75 counts its whole part", 2.75, 103},
        {"fraction below 1", 0.5, 101},
        {"zero", 0, 101},
        {"limit 1.5", -99.5, 1},
        {"limit 0.5", -100.5, 0},
        {"limit zero", -101, 0},
        {"limit negative", -5000, 0},
        // Begin + 101 is rounded to binary64 when stored: just below 1 it becomes 102.
        {"limit rounded up by its store", std::nextafter(1.0, 0.0), 102},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.steps, warmUpSteps(c.begin));
        GeneratorState warmed, counted;
        loadKeys(warmed, smallKeys(c.begin));
        loadKeys(counted, smallKeys(c.begin));
        warmUp(warmed);
        for (double i = 0; i < c.steps; ++i) step(counted);
        expectSameState(counted, warmed);
        step(counted);  // one step more is a different state: the count is exact
        EXPECT_FALSE(counted.X == warmed.X && counted.Y == warmed.Y && counted.Z == warmed.Z);
    }
}

TEST(Generator, ReducesIntoTheModulus) {
    // Starting values above M and below 0 are used unreduced in the first step, then come out
    // as whole numbers from 0 to M - 1.
    struct Case {
        const char* name;
        double X, Y, Z;
    } const kCases[] = {{"above M", 9999999, 70000, 1000000}, {"negative", -500.25, -3, -1008.5}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        KeySet k = smallKeys(1);
        k.X = c.X;
        k.Y = c.Y;
        k.Z = c.Z;
        GeneratorState s;
        loadKeys(s, k);
        for (int i = 0; i < 50; ++i) {
            const Triplet t = step(s);
            for (double v : {s.X, s.Y, s.Z}) {
                EXPECT_EQ(std::floor(v), v);
                EXPECT_GE(v, 0);
                EXPECT_LT(v, k.M);
            }
            EXPECT_GE(t.first, 1);
            EXPECT_LE(t.first, k.BlockSize);
            EXPECT_TRUE(t.second == 0 || t.second == 1);
        }
    }
}

TEST(Generator, FirstStepOfANegativeValue) {
    // One step worked by hand with D = 0: the increments are 0, so X = -1.5 reduces with
    // q = floor(-1.5 / 1009) = -1 to floor(-1.5 + 1009) = 1007.
    GeneratorState s{.M = 1009, .O = 10, .R = 28, .B = 3, .D = 0, .X = -1.5, .Y = 2018.5, .Z = 1009, .BlockSize = 16};
    const Triplet t = step(s);
    EXPECT_EQ(1007, s.X);
    EXPECT_EQ(0, s.Y);  // floor(2018.5 - 2 * 1009)
    EXPECT_EQ(0, s.Z);
    EXPECT_EQ(std::floor(1007.0L * 16 / 1009) + 1, t.first);
    EXPECT_EQ(0, t.second);
    EXPECT_EQ(1, t.third);
}

struct FailureCase {
    const char* name;
    GeneratorState state;
    const char* message;
};

GeneratorState failureState(double M, double O, double D, double X, double Y, double Z) {
    return {.M = M, .O = O, .R = 28, .B = 3, .D = D, .X = X, .Y = Y, .Z = Z, .BlockSize = 16};
}

const FailureCase kFailures[] = {
    {"M is 0", failureState(0, 10, 0.01, 500, 300, 100), "Division by zero"},
    {"M is 0, all values 0", failureState(0, 10, 0.01, 0, 0, 0), "Division by zero"},
    {"increment overflows", failureState(1009, 1e10, 1, -1e300, 1e300, 0), "Overflow"},
    // The increments are stored before the reduction divides, so their overflow comes first.
    {"increment overflows before M = 0 divides", failureState(0, 1e10, 1, -1e300, 1e300, 0), "Overflow"},
    {"incremented value overflows", failureState(1009, 1, 1, 1.5e308, 1.7e308, 0), "Overflow"},
    // A reduction that is far from exact leaves a value huge against M: first overflows.
    {"output overflows", failureState(1e-300, 0, 0, 1.2345e300, 0, 0), "Overflow"},
    {"infinite key", failureState(1009, std::numeric_limits<double>::infinity(), 1, 1, 2, 3), "Overflow"},
};

// Each failing state as given and with its keys' plan made (a whole M takes the kernel's
// reciprocal reduction and its slow path).
TEST(Generator, FailuresLeaveTheStateAsItWas) {
    for (const auto& c : kFailures) {
        for (const bool planned : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (planned ? ", planned" : ""));
            GeneratorState given = c.state;
            if (planned) prepareSteps(given);
            GeneratorState s = given;
            EXPECT_EQ(c.message, test::failureOf([&] { step(s); }));
            expectSameState(given, s);
        }
    }
}

TEST(Generator, WarmUpFailsWithTheStep) {
    GeneratorState s = failureState(0, 10, 0.01, 500, 300, 100);
    s.Begin = 1;
    EXPECT_THROW(warmUp(s), RuntimeFailure);
    s.Begin = std::numeric_limits<double>::infinity();
    s.M = 1009;
    EXPECT_EQ("Overflow", test::failureOf([&] { warmUp(s); })) << "an infinite limit must fail";
}

#if QV_X87_KERNEL
// The hand-scheduled kernel that step runs against the portable formulas it was written from,
// the same template the software model is held to: a million steps of every long-run key set,
// of the vector key sets and of a modulus above 2^63 (floors of values the 64-bit significand
// holds without a fraction, reductions that bring out values outside 0 .. M), and the failing
// states (same failure, state left as it was).
class KernelAgainstFormulas : public ::testing::TestWithParam<testing::LongRun> {};

TEST_P(KernelAgainstFormulas, SameTripletsAndStatesForAMillionSteps) {
    testing::expectSameStream(testing::loaded(GetParam().keys), step, detail::stepNative);
}

INSTANTIATE_TEST_SUITE_P(KeySets, KernelAgainstFormulas, ::testing::ValuesIn(testing::kLongRuns),
                         [](const ::testing::TestParamInfo<testing::LongRun>& info) { return std::string(info.param.name); });

TEST(KernelAgainstFormulas, MoreKeySetsAndTheFailures) {
    for (const char* name : testing::kTripletFiles) {
        SCOPED_TRACE(name);
        testing::expectSameStream(testing::loaded(testing::readTripletVector(name).keys), step, detail::stepNative);
    }
    {
        SCOPED_TRACE("modulus above 2^63");
        testing::expectSameStream(testing::loaded(testing::keysOf(1e20, 10, 28, 2.6666666667, 0.001, 3e19, 2e19, 1e19, 16)),
                                  step, detail::stepNative);
    }
    for (const auto& c : kFailures) {
        SCOPED_TRACE(c.name);
        testing::expectSameStream(c.state, step, detail::stepNative, 1);
        GeneratorState planned = c.state;
        prepareSteps(planned);
        testing::expectSameStream(planned, step, detail::stepNative, 1);
    }
}

// The reduction by a whole M's reciprocal against the division, on each way its quotient is
// found: held at once, moved by one (-3 M: the rounded 1 / M is a little large, and the
// product rounds below -3), and the division where the proof does not reach or the plan
// holds no reciprocal.
TEST(KernelReciprocal, QuotientIsTheDivisionsOnEveryPath) {
    using P = detail::ReductionPath;
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double v, M;
        P path;
    } const kCases[] = {
        {"fraction", 12345.5, 1009, P::reciprocal},
        {"exact multiple", 3 * 1009.0, 1009, P::reciprocal},
        {"negative, just above a multiple", -1008.75, 1009, P::reciprocal},
        {"largest M", 0x1p61 + 4096, 0x1p53 - 1, P::reciprocal},
        {"negative multiple, one too low", -12884901885, 4294967295, P::corrected},
        {"another one too low", -21474836475, 4294967295, P::corrected},
        {"just below 2^62", 0x1p62 - 1024, 1009, P::reciprocal},
        {"at 2^62", 0x1p62, 1009, P::divided},
        {"at -2^62", -0x1p62, 1009, P::divided},
        {"infinite", kInf, 1009, P::divided},
        {"M not whole", 100, 1009.5, P::divided},
        {"M at 2^53", 5, 0x1p53, P::divided},
        {"M below 1", 5, 0.5, P::divided},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        P path{};
        const long double q = detail::reductionQuotient(c.v, c.M, path);
        EXPECT_EQ(c.path, path);
        volatile long double v = c.v, M = c.M;
        const long double expected = floorl(v / M);
        EXPECT_EQ(expected, q);
        EXPECT_EQ(std::signbit(expected), std::signbit(q));
    }
}

// Whole steps that reach the kernel's slow path, against the portable formulas: with D = 0
// the increments are zeros, so each reduction takes the starting value itself.
TEST(KernelReciprocal, StepsThatCorrectOrDivideAreTheFormulas) {
    struct Case {
        const char* name;
        double M, X, Y, Z;
    } const kCases[] = {
        {"every value one too low", 4294967295, -12884901885, -21474836475, -12884901885},
        {"one value one too low", 4294967295, 77, -21474836475, 5},
        {"values at and beyond 2^62", 1009, 0x1p62, -0x1p63, 1e30},
        {"held", 4294967295, 12345, 4294967294, -4294967294},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        GeneratorState s{.M = c.M, .O = 10, .R = 28, .B = 3, .D = 0, .X = c.X, .Y = c.Y, .Z = c.Z, .BlockSize = 16};
        prepareSteps(s);
        ASSERT_EQ(c.M, s.plan.wholeModulus);
        testing::expectSameStream(s, step, detail::stepNative, 3);
    }
}

// The plan belongs to the modulus it was made for: changed by hand after loading, M takes
// the division, and its steps are still the formulas'.
TEST(KernelReciprocal, AModulusChangedAfterThePlanDivides) {
    GeneratorState s = testing::loaded(testing::kLongRuns[0].keys);
    s.M = 1009.5;
    testing::expectSameStream(s, step, detail::stepNative, 20000);
}
#endif

#if QV_NATIVE_EXTENDED
// Puts the thread's x87 control word back when a test is done with it.
struct ControlWordRestorer {
    std::uint16_t saved = x87ControlWord();
    ~ControlWordRestorer() { setX87ControlWord(saved); }
};

// Control words a library loaded into the process, a signal handler or the caller may leave:
// other precisions and roundings, and exceptions unmasked (the inexact result comes with nearly
// every step, so a flag the engine left standing under that word traps at the caller's next
// x87 instruction).
struct ForeignWord {
    const char* name;
    std::uint16_t word;
};
constexpr ForeignWord kForeignWords[] = {
    {"53-bit precision", 0x027F},           {"24-bit precision", 0x007F},
    {"rounding down", 0x077F},              {"rounding up", 0x0B7F},
    {"rounding toward zero", 0x0F7F},       {"division by zero unmasked", 0x037B},
    {"invalid operation unmasked", 0x037E}, {"overflow unmasked", 0x0377},
    {"inexact result unmasked", 0x035F},
};

// An x87 instruction that raises nothing itself; it traps on an unmasked flag left pending.
void touchTheX87() {
    volatile long double probe = 1.5L;
    probe = probe * 2;
}

// Whatever control word the thread has when a command starts, warmUp computes under the one
// the cipher needs: the warm-up ends where the software model's ends (which no control word
// touches), the steps go on from there as the model does, a division by zero is the failure it
// should be, not a trap, and the caller's word is as it was.
TEST(Generator, WarmUpComputesUnderItsOwnControlWord) {
    for (const auto& c : kForeignWords) {
        SCOPED_TRACE(c.name);
        ControlWordRestorer restorer;
        for (const auto& run : testing::kLongRuns) {
            SCOPED_TRACE(run.name);
            GeneratorState model = testing::loaded(run.keys);
            const std::string modelFailure = test::failureOf([&] { detail::warmUpSoftware(model); });
            setX87ControlWord(c.word);
            GeneratorState s = testing::loaded(run.keys);
            const std::string failure = test::failureOf([&] { warmUp(s); });
            const std::uint16_t after = x87ControlWord();
            touchTheX87();
            setX87ControlWord(kExtendedControlWord);
            ASSERT_EQ(c.word, after) << "the caller's word was not given back";
            ASSERT_EQ(modelFailure, failure);
            expectSameState(model, s);
        }
        setX87ControlWord(c.word);
        GeneratorState zero = failureState(0, 10, 0.01, 500, 300, 100);
        zero.Begin = 1;
        EXPECT_EQ("Division by zero", test::failureOf([&] { warmUp(zero); }));
        EXPECT_EQ(c.word, x87ControlWord());
    }
}

// The word changed between steps (after the warm-up) changes no step on any native path:
// step (the kernel where there is one) and the portable formulas each compute under the
// generator's word and give the caller's back, failing steps included.
TEST(Generator, StepsComputeUnderTheirOwnControlWordAndGiveTheCallersBack) {
    const std::pair<const char*, Triplet (*)(GeneratorState&)> kPaths[] = {{"step", step},
                                                                          {"portable formulas", detail::stepNative}};
    for (const auto& c : kForeignWords) {
        for (const auto& named : kPaths) {
            const auto path = named.second;
            SCOPED_TRACE(std::string(c.name) + ", " + named.first);
            ControlWordRestorer restorer;
            GeneratorState model = testing::loaded(testing::kLongRuns[0].keys);
            detail::warmUpSoftware(model);
            GeneratorState s = model;
            for (int i = 0; i < 3000; ++i) {
                setX87ControlWord(c.word);
                const Triplet got = path(s);
                const std::uint16_t after = x87ControlWord();
                touchTheX87();
                setX87ControlWord(kExtendedControlWord);
                const Triplet expected = detail::stepSoftware(model);
                ASSERT_EQ(c.word, after) << "step " << i;
                ASSERT_EQ(expected.first, got.first) << "step " << i;
                ASSERT_EQ(expected.second, got.second) << "step " << i;
                ASSERT_EQ(expected.third, got.third) << "step " << i;
                expectSameState(model, s);
            }
            for (const auto& f : kFailures) {
                SCOPED_TRACE(f.name);
                GeneratorState failing = f.state;
                setX87ControlWord(c.word);
                const std::string failure = test::failureOf([&] { path(failing); });
                const std::uint16_t after = x87ControlWord();
                touchTheX87();
                setX87ControlWord(kExtendedControlWord);
                EXPECT_EQ(f.message, failure);
                EXPECT_EQ(c.word, after);
                expectSameState(f.state, failing);
            }
        }
    }
}
#endif

TEST(NativeExtended, LongDoubleIsTheEightyBitFormatWithFullPrecision) {
#if !QV_NATIVE_EXTENDED
    GTEST_SKIP() << "this build runs the generator on the software model";
#else
    EXPECT_EQ(64, LDBL_MANT_DIG);
    // The precision control must be set to 64 bits at run time, not only the type's layout.
    volatile long double one = 1;
    volatile long double tiny = 0x1p-63L;
    EXPECT_NE(one, one + tiny);
    // Round to nearest, ties to even, at 64 bits: 1 + 2^-64 is a tie and goes to 1.
    volatile long double half = 0x1p-64L;
    EXPECT_EQ(one, one + half);
    EXPECT_EQ(one + tiny + tiny, one + tiny + (tiny + half));
#endif
}

TEST(NativeExtended, FloorIsExact) {
#if !QV_NATIVE_EXTENDED
    GTEST_SKIP() << "this build runs the generator on the software model";
#else
    const long double kCases[] = {0.0L, -0.0L, 0.25L, -0.25L, 1.0L, -1.0L, 1.5L, -1.5L, 2.5L, -2.5L,
                                  0x1p62L - 0.5L, -(0x1p62L - 0.5L), 0x1p62L + 1, -0x1p62L - 1,
                                  0x1p63L - 1, 0x1p63L + 2, -0x1p63L, 1e30L, -1e30L,
                                  0x1p61L + 0.5L, -0x1p61L - 0.5L, 1 - 0x1p-64L, -0x1p-64L,
                                  std::numeric_limits<long double>::infinity(),
                                  -std::numeric_limits<long double>::infinity()};
    for (long double v : kCases) {
        SCOPED_TRACE(static_cast<double>(v));
        const long double f = floorExact(v);
        EXPECT_EQ(floorl(v), f);
        EXPECT_EQ(std::signbit(floorl(v)), std::signbit(f));
    }
    EXPECT_TRUE(std::isnan(floorExact(std::numeric_limits<long double>::quiet_NaN())));
#endif
}

}  // namespace
}  // namespace qv
