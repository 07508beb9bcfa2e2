#include "engine/SoftExtended.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>

#include "engine/Generator.hpp"
#include "engine/RuntimeFailure.hpp"
#include "engine/TripletVectors.hpp"

namespace qv {
namespace {

using testing::bitsOf;

TEST(SoftExtended, ReproducesEveryTripletVector) {
    for (const char* name : testing::kTripletFiles) {
        SCOPED_TRACE(name);
        const auto v = testing::readTripletVector(name);
        GeneratorState s;
        loadKeys(s, v.keys);
        detail::warmUpSoftware(s);
        for (std::size_t i = 0; i < v.lines.size(); ++i) {
            const Triplet t = detail::stepSoftware(s);
            const auto& e = v.lines[i];
            ASSERT_EQ(e.first, t.first) << "line " << i + 1;
            ASSERT_EQ(e.second, t.second) << "line " << i + 1;
            ASSERT_EQ(e.third, t.third) << "line " << i + 1;
            ASSERT_EQ(bitsOf(e.X), bitsOf(s.X)) << "line " << i + 1;
            ASSERT_EQ(bitsOf(e.Y), bitsOf(s.Y)) << "line " << i + 1;
            ASSERT_EQ(bitsOf(e.Z), bitsOf(s.Z)) << "line " << i + 1;
        }
    }
}

// Results that rounding to 64 bits and then to 53 gives, where rounding once to 53 bits
// gives the neighbour: the model must round twice, as the extended format does.
TEST(SoftExtended, RoundsTwiceWhereOnceWouldDiffer) {
    enum Op { Add, Mul, Div };
    struct Case {
        const char* name;
        Op op;
        double a, b, stored, once;
    } const kCases[] = {
        // 1 + 2^-53 + 2^-70 keeps 1 + 2^-53 at 64 bits, a tie at 53 that goes to even.
        {"sum lands on a tie, goes down", Add, 1, 0x1p-53 + 0x1p-70, 1, 1 + 0x1p-52},
        // (1 + 2^-52) + 2^-53 - 2^-70 becomes the tie 1 + 3 * 2^-53, which goes up to even.
        {"sum lands on a tie, goes up", Add, 1 + 0x1p-52, 0x1p-53 - 0x1p-70, 1 + 0x1p-51, 1 + 0x1p-52},
        {"product", Mul, 0x1.dc9859c615141p+0, 0x1.039b9f374622dp+0, 0x1.e34fdb7b4951ep+0, 0x1.e34fdb7b4951dp+0},
        {"product at 2", Mul, 0x1.3657a147791c7p+0, 0x1.bbe84cdc76d8cp+0, 0x1.0d11a0570f4e8p+1,
         0x1.0d11a0570f4e7p+1},
        {"quotient up", Div, 0x1.a63a64bb1567fp+0, 0x1.15f6db030b4e5p+0, 0x1.84dd44c89e0d2p+0,
         0x1.84dd44c89e0d1p+0},
        {"quotient down", Div, 0x1.aa413c57852bfp+0, 0x1.db8f7944f1757p+0, 0x1.caea970a58eeap-1,
         0x1.caea970a58eebp-1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const SoftExtended a(c.a), b(c.b);
        const SoftExtended r = c.op == Add ? a + b : c.op == Mul ? a * b : a / b;
        const double once = c.op == Add ? c.a + c.b : c.op == Mul ? c.a * c.b : c.a / c.b;
        EXPECT_EQ(c.once, once);  // the row really is a case where the two differ
        EXPECT_EQ(bitsOf(c.stored), bitsOf(store(r)));
#if QV_NATIVE_EXTENDED
        const long double la = c.a, lb = c.b;
        const long double native = c.op == Add ? la + lb : c.op == Mul ? la * lb : la / lb;
        EXPECT_EQ(bitsOf(c.stored), bitsOf(static_cast<double>(native)));
#endif
    }
}

TEST(SoftExtended, SpecialValuesAndSignedZeros) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        SoftExtended value;
        double expected;  // NaN stands for any NaN
    } const kCases[] = {
        {"0 + -0", SoftExtended(0.0) + SoftExtended(-0.0), 0.0},
        {"-0 + -0", SoftExtended(-0.0) + SoftExtended(-0.0), -0.0},
        {"x - x", SoftExtended(3.5) - SoftExtended(3.5), 0.0},
        {"-0 * 5", SoftExtended(-0.0) * SoftExtended(5.0), -0.0},
        {"floor(-0)", floorExact(SoftExtended(-0.0)), -0.0},
        {"floor(-0.25)", floorExact(SoftExtended(-0.25)), -1.0},
        {"floor(0.75)", floorExact(SoftExtended(0.75)), 0.0},
        {"floor(-2^52 - 0.5)", floorExact(SoftExtended(-0x1p52) - SoftExtended(0.5)), -0x1p52 - 1},
        {"1 / 0", SoftExtended(1.0) / SoftExtended(0.0), inf},
        {"-1 / 0", SoftExtended(-1.0) / SoftExtended(0.0), -inf},
        {"0 / 0", SoftExtended(0.0) / SoftExtended(0.0), NAN},
        {"inf * 0", SoftExtended(inf) * SoftExtended(0.0), NAN},
        {"inf - inf", SoftExtended(inf) - SoftExtended(inf), NAN},
        {"1 / inf", SoftExtended(1.0) / SoftExtended(inf), 0.0},
        {"store overflows", SoftExtended(1.7e308) * SoftExtended(2.0), inf},
        {"store rounds to the largest double", SoftExtended(std::numeric_limits<double>::max()) + SoftExtended(1e290),
         std::numeric_limits<double>::max()},
        {"smallest subnormal halved is a tie to 0", SoftExtended(0x1p-1074) * SoftExtended(0.5), 0.0},
        {"three halves of it round to 2^-1073", SoftExtended(0x1p-1074) * SoftExtended(1.5), 0x1p-1073},
        {"subnormal rounding up into the normals",
         SoftExtended(0x1.ffffffffffffep-1023) + SoftExtended(0x1p-1074) * SoftExtended(0.5), 0x1p-1022},
        {"far below the subnormals", SoftExtended(1e-300) * SoftExtended(1e-300), 0.0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const double got = store(c.value);
        if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(got)) << got;
        else EXPECT_EQ(bitsOf(c.expected), bitsOf(got)) << got;
    }
}

#if QV_NATIVE_EXTENDED

// The native 80-bit value as sign, unbiased exponent and significand.
struct Parts {
    bool negative;
    int exponent;
    std::uint64_t significand;
};
Parts partsOf(long double v) {
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &v, 10);
    Parts p;
    std::memcpy(&p.significand, bytes, 8);
    const unsigned top = bytes[8] | (bytes[9] << 8);
    p.negative = (top & 0x8000) != 0;
    p.exponent = static_cast<int>(top & 0x7FFF) - 16383;
    return p;
}

void expectSame(long double native, const SoftExtended& soft, const char* what) {
    SCOPED_TRACE(what);
    if (std::isnan(native)) {
        EXPECT_EQ(SoftExtended::Kind::NaN, soft.kind());
    } else if (std::isinf(native)) {
        EXPECT_EQ(SoftExtended::Kind::Infinite, soft.kind());
        EXPECT_EQ(native < 0, soft.negative());
    } else if (native == 0) {
        EXPECT_EQ(SoftExtended::Kind::Zero, soft.kind());
        EXPECT_EQ(std::signbit(native), soft.negative());
    } else {
        const Parts p = partsOf(native);
        ASSERT_EQ(SoftExtended::Kind::Finite, soft.kind());
        EXPECT_EQ(p.negative, soft.negative());
        EXPECT_EQ(p.exponent, soft.exponent());
        EXPECT_EQ(p.significand, soft.significand());
    }
    // A NaN is never stored by the generator (the step fails first), so its bits do not matter.
    if (!std::isnan(native)) {
        EXPECT_EQ(bitsOf(static_cast<double>(native)), bitsOf(store(soft)));
    }
}

// Random doubles of every magnitude and sign, whole numbers and values near ties among them,
// through chains of two operations so that extended operands meet extended operands.
TEST(SoftExtended, EveryOperationEqualsTheNativeOne) {
    std::mt19937_64 random(31);
    auto operand = [&]() -> double {
        switch (random() % 4) {
            case 0: {  // any finite double
                double d;
                do {
                    const std::uint64_t bits = random();
                    std::memcpy(&d, &bits, sizeof d);
                } while (!std::isfinite(d));
                return d;
            }
            case 1:  // moderate values with random low bits
                return std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 80) - 60) *
                       (random() % 2 ? 1 : -1);
            case 2:  // whole numbers
                return static_cast<double>(static_cast<std::int64_t>(random() >> (random() % 64)));
            default:  // small values near 1
                return 1 + std::ldexp(static_cast<double>(random() % 1024), -static_cast<int>(random() % 60));
        }
    };
    for (int i = 0; i < 200000; ++i) {
        const double a = operand(), b = operand(), c = operand();
        const long double la = a, lb = b, lc = c;
        const SoftExtended sa(a), sb(b), sc(c);
        expectSame(la, sa, "conversion");
        expectSame(la + lb, sa + sb, "a + b");
        expectSame(la - lb, sa - sb, "a - b");
        expectSame(la * lb, sa * sb, "a * b");
        expectSame(la / lb, sa / sb, "a / b");
        expectSame((la * lb) + lc, (sa * sb) + sc, "a * b + c");
        expectSame((la * lb) - (lb * lc), (sa * sb) - (sb * sc), "a * b - b * c");
        expectSame((la / lb) * lc, (sa / sb) * sc, "a / b * c");
        expectSame(la / (lb * lc), sa / (sb * sc), "a / (b * c)");
        expectSame(floorl(la / lb), floorExact(sa / sb), "floor(a / b)");
        expectSame(floorl(la - floorl(la / lb) * lb), floorExact(sa - floorExact(sa / sb) * sb), "reduction");
        if (HasFailure()) {
            ADD_FAILURE() << std::hexfloat << a << " " << b << " " << c;
            break;
        }
    }
}

// The key sets of the long comparison: moduli small and large, near 2^31 and above 10^17,
// fractional and negative keys, starting values above M.
struct LongRun {
    const char* name;
    KeySet keys;
};

KeySet keysOf(double M, double O, double R, double B, double D, double X, double Y, double Z, double blockSize) {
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

const LongRun kLongRuns[] = {
    {"ModulusNear2To31", keysOf(2147483647, 10, 28, 2.6666666667, 0.01, 1000000007, 999999937, 123456789, 16)},
    {"ModulusJustAbove2To31", keysOf(2147483659, 10, 28, 8.0 / 3, 0.013, 2147480000, 1999999999, 7, 1000)},
    {"Modulus1e17", keysOf(1e17, 10, 28, 2.6666666667, 10, 4.1e16, 2.9e16, 1.1e16, 16)},
    {"ModulusAbove1e17", keysOf(3.1e18, 10, 28, 2.6666666667, 0.001, 1e18, 2.5e18, 7e17, 256)},
    {"SmallModulus", keysOf(1009, 10, 28, 2.6666666667, 0.01, 500, 300, 100, 100)},
    {"TinyModulus", keysOf(7, 10.5, 28.25, 3, 0.1, 5, 3, 1, 16)},
    {"FractionalKeys", keysOf(12345.678, 9.87, 27.5, 2.5, 0.0137, 100.25, -57.125, 3000.5, 17)},
    {"NegativeKeys", keysOf(99991, -10, -28, -2.6666666667, 0.01, -5000, 7000, -123, 16)},
    {"NegativeModulus", keysOf(-65521, 10, 28, 2.6666666667, 0.02, 9999, 7000, 1000, 16)},
    {"ValuesAboveM", keysOf(65521, 10, 28, 2.6666666667, 0.02, 9999999, 70000, 1000000, 16)},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LongRun& run, std::ostream* out) { *out << run.name; }

class SoftAgainstNative : public ::testing::TestWithParam<LongRun> {};

TEST_P(SoftAgainstNative, SameTripletsAndStatesForAMillionSteps) {
    GeneratorState native, soft;
    loadKeys(native, GetParam().keys);
    loadKeys(soft, GetParam().keys);
    for (long i = 0; i < 1000000; ++i) {
        Triplet n, s;
        std::string nativeFailure, softFailure;
        try {
            n = detail::stepNative(native);
        } catch (const RuntimeFailure& f) {
            nativeFailure = f.what();
        }
        try {
            s = detail::stepSoftware(soft);
        } catch (const RuntimeFailure& f) {
            softFailure = f.what();
        }
        ASSERT_EQ(nativeFailure, softFailure) << "step " << i;
        if (!nativeFailure.empty()) break;
        if (bitsOf(n.first) != bitsOf(s.first) || bitsOf(n.second) != bitsOf(s.second) ||
            bitsOf(n.third) != bitsOf(s.third) || bitsOf(native.X) != bitsOf(soft.X) ||
            bitsOf(native.Y) != bitsOf(soft.Y) || bitsOf(native.Z) != bitsOf(soft.Z))
            FAIL() << "step " << i << " differs";
    }
}

INSTANTIATE_TEST_SUITE_P(KeySets, SoftAgainstNative, ::testing::ValuesIn(kLongRuns),
                         [](const ::testing::TestParamInfo<LongRun>& info) { return std::string(info.param.name); });

#endif  // QV_NATIVE_EXTENDED

// The failures of the step come out the same on the software path, state untouched.
TEST(SoftExtended, FailsAsTheStepDoes) {
    struct Case {
        const char* name;
        double M, O, D, X, Y;
        const char* message;
    } const kCases[] = {
        {"M is 0", 0, 10, 0.01, 500, 300, "Division by zero"},
        {"M is 0, values 0", 0, 10, 0.01, 0, 0, "Division by zero"},
        {"increment overflows", 1009, 1e10, 1, -1e300, 1e300, "Overflow"},
        {"increment overflows before M = 0 divides", 0, 1e10, 1, -1e300, 1e300, "Overflow"},
        {"incremented value overflows", 1009, 1, 1, 1.5e308, 1.7e308, "Overflow"},
        {"output overflows", 1e-300, 0, 0, 1.2345e300, 0, "Overflow"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        GeneratorState start;
        start.M = c.M;
        start.O = c.O;
        start.R = 28;
        start.B = 3;
        start.D = c.D;
        start.X = c.X;
        start.Y = c.Y;
        start.BlockSize = 16;
        GeneratorState s = start;
        try {
            detail::stepSoftware(s);
            ADD_FAILURE() << "no failure";
        } catch (const RuntimeFailure& f) {
            EXPECT_STREQ(c.message, f.what());
        }
        EXPECT_EQ(bitsOf(start.X), bitsOf(s.X));
        EXPECT_EQ(bitsOf(start.Y), bitsOf(s.Y));
        EXPECT_EQ(bitsOf(start.Z), bitsOf(s.Z));
    }
}

}  // namespace
}  // namespace qv
