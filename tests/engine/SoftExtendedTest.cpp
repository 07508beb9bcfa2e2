#include "engine/SoftExtended.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <limits>
#include <random>
#include <string>

#include "base/RuntimeFailure.hpp"
#include "engine/Generator.hpp"
#include "engine/SoftFinite.hpp"
#include "engine/SoftShortcuts.hpp"
#include "support/checks/FailureOf.hpp"
#include "support/vectors/LongRuns.hpp"
#include "support/vectors/StreamDigest.hpp"
#include "support/vectors/TripletVectors.hpp"

namespace qv {
namespace {

using testing::bitsOf;

TEST(SoftExtended, ReproducesEveryTripletVector) {
    for (const char* name : testing::kTripletFiles) {
        SCOPED_TRACE(name);
        const auto v = testing::readTripletVector(name);
        GeneratorState s;
        loadKeys(s, v.keys);
        // The vector's lines are compared with the steps that follow the warm-up, so it has to run
        // after the keys are loaded and before the first step. Without it every line would be
        // compared with a state from too early in the stream.
        detail::warmUpSoftware(s);
        testing::expectTripletLines(v, s, [](GeneratorState& state) { return detail::stepSoftware(state); });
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
        // The operator does the first rounding, to 64 bits, and leaves the result in the model;
        // store(r) below does the second, to 53. Storing an operand or an intermediate earlier
        // would add a rounding and spoil the case.
        const SoftExtended r = c.op == Add ? a + b : c.op == Mul ? a * b : a / b;
        // The row really is a case where the two differ: `once` is the result rounded once, as
        // fma rounds it on every arithmetic (plain double arithmetic on the x87 unit would
        // itself round twice), and the stored result is its neighbour. A quotient is the
        // nearer of the two when its remainder, exact through fma, is the smaller.
        if (c.op == Div) {
            // fma(-q, b, a) is a - q * b, the remainder that a trial quotient q leaves, taken
            // without rounding the product first. The quotient rounded once must leave the smaller
            // one in magnitude.
            EXPECT_LT(std::fabs(std::fma(-c.once, c.b, c.a)), std::fabs(std::fma(-c.stored, c.b, c.a)));
        } else {
            // fma(a, 1.0, b) is a + b and fma(a, b, 0.0) is a * b, each with a single rounding to
            // 53 bits. No product in the table is zero, so the added 0.0 cannot alter a sign.
            EXPECT_EQ(c.once, c.op == Add ? std::fma(c.a, 1.0, c.b) : std::fma(c.a, c.b, 0.0));
        }
        EXPECT_NE(c.once, c.stored);
        EXPECT_EQ(bitsOf(c.stored), bitsOf(store(r)));
#if QV_NATIVE_EXTENDED
        // Converting to long double first makes the operation itself round to 64 bits. The cast to
        // double in the comparison then does the second rounding, the same two steps the model
        // takes.
        const long double la = c.a, lb = c.b;
        const long double native = c.op == Add ? la + lb : c.op == Mul ? la * lb : la / lb;
        EXPECT_EQ(bitsOf(c.stored), bitsOf(static_cast<double>(native)));
#endif
    }
}

// The rows build their values with model operations and look at them through store(). For -2^52 -
// 0.5 the operand needs 54 bits, so a double could not keep the half; the model does, and the
// floor goes down to -2^52 - 1. Below the normals the unit is 2^-1074: half of it ties between 0
// and 1 units and goes to 0, while one and a half ties between 1 and 2 and goes to 2, which is
// 2^-1073.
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
        // A NaN is recognised by kind because its bits are not specified here. Everything else is
        // compared by bits, since == would let -0 pass for +0.
        if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(got)) << got;
        else EXPECT_EQ(bitsOf(c.expected), bitsOf(got)) << got;
    }
}

// The value (-1)^negative * significand * 2^(exponent - 63), the significand's top bit set.
struct Finite {
    bool negative;
    // The exponent is that of the leading bit. With the top bit alone as significand, exponent 0
    // is the value 1 and exponent -64 is 2^-64, which is half of the last place of 1 and therefore
    // a tie when added to it.
    int exponent;
    std::uint64_t significand;
};
// Building from the parts lets a row choose all 64 significand bits, which the conversion from a
// 53-bit double could not do.
SoftExtended soft(const Finite& f) { return SoftExtended::finite(f.negative, f.exponent, f.significand); }

#if QV_NATIVE_EXTENDED
long double native(const Finite& f) {
    // The significand is a whole number below 2^64 and fits the extended format exactly, so ldexp
    // has nothing to round: 2^63 with exponent 0 is scaled by 2^-63 and becomes 1.
    const long double magnitude = std::ldexp(static_cast<long double>(f.significand), f.exponent - 63);
    return f.negative ? -magnitude : magnitude;
}

// The native 80-bit value as sign, unbiased exponent and significand.
Finite partsOf(long double v) {
    unsigned char bytes[sizeof(long double)] = {};
    // The x87 format occupies 10 bytes: eight of significand, lowest byte first, then two of sign
    // and exponent. The rest of sizeof(long double) is padding with no defined content, so it is
    // left out.
    std::memcpy(bytes, &v, 10);
    Finite p;
    std::memcpy(&p.significand, bytes, 8);
    const unsigned top = bytes[8] | (bytes[9] << 8);
    p.negative = (top & 0x8000) != 0;
    // The low 15 bits hold the exponent with 16383 added, and bit 15 is the sign. For 1.0 the two
    // bytes read 0x3FFF, which gives exponent 0. The result describes a value only for normal
    // finite numbers; zero, infinity and NaN use reserved exponents and must be sorted out by the
    // caller.
    p.exponent = static_cast<int>(top & 0x7FFF) - 16383;
    return p;
}
#endif

void expectFinite(const Finite& expected, const SoftExtended& got) {
    // A failed ASSERT returns from this helper alone, so a result of the wrong kind is reported
    // once and its exponent and significand are not compared, while the calling loop goes on to
    // the next row.
    ASSERT_EQ(SoftExtended::Kind::Finite, got.kind());
    EXPECT_EQ(expected.negative, got.negative());
    EXPECT_EQ(expected.exponent, got.exponent());
    EXPECT_EQ(expected.significand, got.significand()) << std::hex << got.significand();
}

// Operands at the edges of each operation's word arithmetic, written as significands: carries
// out of the top and between the words, ties to even, sticky bits, both cases of the
// division. Where the native format exists it answers each row too.
TEST(SoftExtended, HardCasesOfEachOperation) {
    // kTop is the significand of a power of two and kAll the largest one, so at exponent 0 they
    // stand for 1 and 2 - 2^-63. Adding half a last place to kAll is a tie at an odd significand:
    // it rounds up to 2^64, which no longer fits, and becomes kTop with exponent 1.
    constexpr std::uint64_t kTop = std::uint64_t{1} << 63, kAll = ~std::uint64_t{0};
    struct Case {
        const char* name;
        char op;  // + - * / or f: floor of a
        // A floor row leaves b as {}, whose significand lacks the top bit that a finite value
        // needs. The loop therefore never passes it to soft() or native().
        Finite a, b, expected;
    } const kCases[] = {
        {"carry out of the top, exact", '+', {0, 0, kAll}, {0, 0, kAll}, {0, 1, kAll}},
        {"tie rounds up to even and carries out of the top", '+', {0, 0, kAll}, {0, -64, kTop}, {0, 1, kTop}},
        {"tie rounds down to even", '+', {0, 0, kTop}, {0, -64, kTop}, {0, 0, kTop}},
        {"tie rounds up to even", '+', {0, 0, kTop | 1}, {0, -64, kTop}, {0, 0, kTop | 2}},
        {"a sticky bit 64 places down breaks the tie", '+', {0, 0, kTop}, {0, -64, kTop | 1}, {0, 0, kTop | 1}},
        {"a bit far below only makes the sum inexact", '+', {0, 0, kTop}, {0, -200, kTop}, {0, 0, kTop}},
        {"a borrow through both words", '-', {0, 0, kTop}, {0, -200, kTop}, {0, 0, kTop}},
        {"a borrow across the word boundary", '-', {0, 0, kTop}, {0, -70, kTop | 0x5555}, {0, 0, kTop}},
        {"cancellation leaves one bit, exact", '-', {0, 0, kTop | 1}, {0, 0, kTop}, {0, -63, kTop}},
        {"cancellation one exponent apart, exact", '-', {0, 1, kTop}, {0, 0, kTop | 1}, {0, -1, kAll - 1}},
        {"opposite signs", '+', {1, 5, 0x8000000123456789}, {0, 3, kAll}, {1, 4, 0x80000002468ACF12}},
        {"largest significands", '*', {0, 0, kAll}, {0, 0, kAll}, {0, 1, kAll - 1}},
        {"product below 2^127 shifts up one place", '*', {0, 0, kTop}, {1, -3, kTop}, {1, -3, kTop}},
        {"product tie rounds up to even", '*', {0, 0, 0xC000000000000000}, {0, 0, kTop | 1}, {0, 0, 0xC000000000000002}},
        {"product tie rounds down to even", '*', {0, 0, 0xC000000000000000}, {0, 0, kTop | 3},
         {0, 0, 0xC000000000000004}},
        {"product rounds up into the next power of two", '*', {0, 0, 0xC813E268C386BBC4}, {0, 0, 0xA3C6C1CBAF5072DC},
         {0, 1, kTop}},
        {"carries between the partial products", '*', {0, 0, kAll}, {0, 0, 0x80000000FFFFFFFF},
         {0, 1, 0x80000000FFFFFFFE}},
        {"quotient, dividend significand above the divisor's", '/', {0, 0, 0xC000000000000000},
         {0, 0, 0xA000000000000000}, {0, 0, 0x999999999999999A}},
        {"quotient, dividend significand below the divisor's", '/', {0, 0, 0xA000000000000000},
         {0, 0, 0xC000000000000000}, {0, -1, 0xD555555555555555}},
        {"quotient, equal significands", '/', {1, 7, 0xDEADBEEF00000001}, {0, 2, 0xDEADBEEF00000001}, {1, 5, kTop}},
        {"quotient, largest over smallest significand", '/', {0, 0, kAll}, {0, 0, kTop}, {0, 0, kAll}},
        {"quotient, smallest over largest significand", '/', {0, 0, kTop}, {0, 0, kAll}, {0, -1, kTop | 1}},
        {"quotient just above the divisor's significand", '/', {0, 0, kTop | 1}, {0, 0, kTop}, {0, 0, kTop | 1}},
        {"quotient just below, round bit from the remainder", '/', {0, 0, kAll - 1}, {0, 0, kAll}, {0, -1, kAll}},
        {"one third", '/', {0, 0, kTop}, {0, 1, 0xC000000000000000}, {0, -2, 0xAAAAAAAAAAAAAAAB}},
        {"floor drops a fraction in the lowest bit", 'f', {0, 62, kTop | 1}, {}, {0, 62, kTop}},
        {"floor of a negative value carries into the next power of two", 'f', {1, 62, kAll}, {}, {1, 63, kTop}},
        {"floor keeps a negative whole number", 'f', {1, 62, kAll - 1}, {}, {1, 62, kAll - 1}},
        {"floor of a negative value above -1", 'f', {1, -1, kAll}, {}, {1, 0, kTop}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const SoftExtended a = soft(c.a), b = c.op == 'f' ? SoftExtended() : soft(c.b);
        // The division rows cover both places the quotient's top bit can fall. 0xC000000000000000
        // over 0xA000000000000000 is 12 / 10, at least 1, and keeps exponent 0. The reverse is 10
        // / 12 = 0.8333, below 1, so the quotient needs one more bit and the exponent drops to -1
        // with significand 0xD555555555555555.
        const SoftExtended got = c.op == '+'   ? a + b
                                 : c.op == '-' ? a - b
                                 : c.op == '*' ? a * b
                                 : c.op == '/' ? a / b
                                               : floorExact(a);
        expectFinite(c.expected, got);
#if QV_NATIVE_EXTENDED
        const long double na = native(c.a), nb = c.op == 'f' ? 0 : native(c.b);
        const long double answer = c.op == '+'   ? na + nb
                                   : c.op == '-' ? na - nb
                                   : c.op == '*' ? na * nb
                                   : c.op == '/' ? na / nb
                                                 : floorl(na);
        // Taking the native answer apart compares all 64 bits of it with the row. A cast to double
        // would hide a difference in the last 11.
        const Finite p = partsOf(answer);
        EXPECT_EQ(c.expected.negative, p.negative) << "native";
        EXPECT_EQ(c.expected.exponent, p.exponent) << "native";
        EXPECT_EQ(c.expected.significand, p.significand) << "native";
#endif
    }
}

// Rounding to binary64 at a store: ties to even at the 53rd bit, into the next power of two,
// past the largest double, and below the normal range, where fewer bits are kept.
TEST(SoftExtended, HardCasesOfTheStore) {
    // A store to a normal double drops the low 11 of the 64 bits, so one unit kept is 0x800 and a
    // tie is 0x400. For kTop | 0xC00 that is one unit and a half: the tie goes from the odd 1 to
    // the even 2, hence a last digit of 2 in the expected bits.
    constexpr std::uint64_t kTop = std::uint64_t{1} << 63, kAll = ~std::uint64_t{0};
    struct Case {
        const char* name;
        Finite value;
        // The expected double is written as its bits so that the sign of a zero and the exact
        // subnormal are pinned. At exponent -1050 the leading bit lies 24 places above the unit
        // 2^-1074: 25 bits are kept, 39 dropped, and the tie is bit 38, which is where the
        // subnormal rows put theirs.
        std::uint64_t bits;
    } const kCases[] = {
        {"tie at the 53rd bit rounds down to even", {0, 0, kTop | 0x400}, 0x3FF0000000000000},
        {"tie at the 53rd bit rounds up to even", {0, 0, kTop | 0xC00}, 0x3FF0000000000002},
        {"just above the tie", {0, 0, kTop | 0x401}, 0x3FF0000000000001},
        {"rounds up into the next power of two", {0, 5, kAll}, 0x4050000000000000},
        {"largest double", {0, 1023, 0xFFFFFFFFFFFFFBFF}, 0x7FEFFFFFFFFFFFFF},
        {"rounds up past the largest double", {0, 1023, 0xFFFFFFFFFFFFFC00}, 0x7FF0000000000000},
        {"smallest normal", {0, -1022, kTop}, 0x0010000000000000},
        {"subnormal rounding up into the normals", {0, -1023, kAll}, 0x0010000000000000},
        {"subnormal, tie rounds down to even", {0, -1050, kTop | (std::uint64_t{1} << 38)}, 0x0000000001000000},
        {"subnormal, tie rounds up to even", {1, -1050, kTop | (std::uint64_t{3} << 38)}, 0x8000000001000002},
        {"subnormal, just above a tie", {0, -1050, kTop | (std::uint64_t{1} << 38) | 1}, 0x0000000001000001},
        {"half the smallest subnormal is a tie to zero", {0, -1075, kTop}, 0x0000000000000000},
        {"just above half the smallest subnormal", {0, -1075, kTop | 1}, 0x0000000000000001},
        {"a quarter of the smallest subnormal", {1, -1076, kAll}, 0x8000000000000000},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.bits, bitsOf(store(soft(c.value)))) << std::hex << bitsOf(store(soft(c.value)));
#if QV_NATIVE_EXTENDED
        EXPECT_EQ(c.bits, bitsOf(static_cast<double>(native(c.value)))) << "native";
#endif
    }
}

// The soft result as words for a digest: kind, sign and exponent, significand, stored value.
void addResult(testing::StreamDigest& digest, const SoftExtended& v) {
    // The kind starts at bit 40, the sign is bit 32 and the exponent fills the low 32 bits. The
    // cast to uint32_t matters for negative exponents: widened directly to 64 bits, their sign
    // extension would overwrite the sign and kind fields.
    digest.addWord((std::uint64_t{static_cast<std::uint8_t>(v.kind())} << 40) |
                   (std::uint64_t{v.negative()} << 32) | static_cast<std::uint32_t>(v.exponent()));
    digest.addWord(v.significand());
    // The stored double goes in beside the full value so that the digest covers the second
    // rounding as well as the operation.
    digest.addReal(store(v));
}

#if QV_NATIVE_EXTENDED
void expectSame(long double native, const SoftExtended& soft, const char* what) {
    SCOPED_TRACE(what);
    // The classes are separated before partsOf is called, because its decoding holds for ordinary
    // finite values alone. The sign of a zero needs signbit, as -0 < 0 is false.
    if (std::isnan(native)) {
        EXPECT_EQ(SoftExtended::Kind::NaN, soft.kind());
    } else if (std::isinf(native)) {
        EXPECT_EQ(SoftExtended::Kind::Infinite, soft.kind());
        EXPECT_EQ(native < 0, soft.negative());
    } else if (native == 0) {
        EXPECT_EQ(SoftExtended::Kind::Zero, soft.kind());
        EXPECT_EQ(std::signbit(native), soft.negative());
    } else {
        const Finite p = partsOf(native);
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
#endif

// The chains of the random test in one arithmetic, named by kChains.
template <class E, class Floor>
std::array<E, 11> chains(E a, E b, E c, Floor floor) {
    // The same expressions run on SoftExtended and on long double; floor is a parameter because
    // the two types name it differently. The order of the results is fixed by kChains, which names
    // them by index, and by the recorded digest, which takes them in sequence. The last one is the
    // generator's reduction, a - floor(a / b) * b, floored.
    return {a, a + b, a - b, a * b, a / b, (a * b) + c, (a * b) - (b * c), (a / b) * c, a / (b * c),
            floor(a / b), floor(a - floor(a / b) * b)};
}
// Read only in the comparison with the native format, so on other targets the array has no use and
// would draw a warning. Its entries must stay in the order in which chains() returns its results.
[[maybe_unused]] const char* const kChains[] = {"conversion", "a + b",     "a - b",         "a * b",
                                                "a / b",      "a * b + c", "a * b - b * c", "a / b * c",
                                                "a / (b * c)", "floor(a / b)", "reduction"};

// Random doubles of every magnitude and sign, whole numbers and values near ties among them,
// through chains of two operations so that extended operands meet extended operands. The
// native format answers each one where it exists; the digest of all the results, recorded
// there, holds every other target to the same answers.
TEST(SoftExtended, EveryOperationOnRandomOperands) {
    // Each draw from the generator is a statement of its own: the operands must come out the
    // same on every target, whatever order a compiler evaluates arguments in.
    std::mt19937_64 random(31);
    auto operand = [&]() -> double {
        // The four ranges are mixed so that operands of very different size and precision meet in
        // one chain. The digest at the end depends on the exact sequence of draws: another draw,
        // case or modulus here changes all that follows and needs a new recorded value.
        switch (random() % 4) {
            case 0: {  // any finite double
                double d;
                // Random bits with an all-ones exponent are an infinity or a NaN; those are drawn
                // again, so the non-finite results in the chains come from operations and not from
                // operands.
                do {
                    const std::uint64_t bits = random();
                    std::memcpy(&d, &bits, sizeof d);
                } while (!std::isfinite(d));
                return d;
            }
            case 1: {  // moderate values with random low bits
                // Dropping 11 bits leaves a whole number below 2^53, which converts to double
                // exactly. With exponents from -60 to 19 the magnitude stays below 2^72.
                const auto significand = static_cast<double>(random() >> 11);
                const int exponent = static_cast<int>(random() % 80) - 60;
                const double sign = random() % 2 ? 1 : -1;
                return std::ldexp(significand, exponent) * sign;
            }
            case 2: {  // whole numbers
                const std::uint64_t bits = random();
                const int drop = static_cast<int>(random() % 64);
                // The shift spreads the sizes from the full 64 bits down to a single one. With no
                // shift the top bit makes about half the values negative; with 63 the result is 0
                // or 1, so zeros, and divisions by them, also occur.
                return static_cast<double>(static_cast<std::int64_t>(bits >> drop));
            }
            default: {  // small values near 1
                const auto steps = static_cast<double>(random() % 1024);
                const int exponent = static_cast<int>(random() % 60);
                // Runs from 1 to 1024: 1023 steps with exponent 0 give 1024, and with exponent 59
                // they give a value about 2^-49 above 1, which sets bits near the end of the
                // significand.
                return 1 + std::ldexp(steps, -exponent);
            }
        }
    };
    testing::StreamDigest digest;
    for (int i = 0; i < 200000; ++i) {
        // The declarators are evaluated from left to right, so a, b and c take the draws in the
        // same order on each target. As arguments of one call they would not be bound to any
        // order.
        const double a = operand(), b = operand(), c = operand();
        const auto results = chains(SoftExtended(a), SoftExtended(b), SoftExtended(c),
                                    [](const SoftExtended& v) { return floorExact(v); });
        for (const SoftExtended& r : results) addResult(digest, r);
#if QV_NATIVE_EXTENDED
        const auto answers = chains<long double>(a, b, c, [](long double v) { return floorl(v); });
        for (std::size_t k = 0; k < results.size(); ++k) expectSame(answers[k], results[k], kChains[k]);
        // Stops at the first bad set of operands and prints it in hexadecimal, which reproduces
        // the doubles exactly. The digest is then incomplete, so the failure reported for it below
        // is a consequence and not a second finding.
        if (HasFailure()) {
            ADD_FAILURE() << std::hexfloat << a << " " << b << " " << c;
            break;
        }
#endif
    }
    // The digest covers all eleven results of each round in order. A mismatch says that some
    // answer changed but not which; the step-by-step comparison under QV_NATIVE_EXTENDED is what
    // names it.
    EXPECT_EQ(0x8A56962F7D926EA9u, digest.value) << std::hex << std::showbase << digest.value;
}

// SoftFinite carries a zero with whatever exponent the operation that made it left; it must
// act as a zero all the same, and its store must flag what lies outside the normal doubles.
TEST(SoftFinite, ZerosOfAnyExponentAndStoresOutsideTheNormalRange) {
    constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
    // The constructor takes significand, exponent, sign, the reverse of SoftExtended::finite. An
    // addition that aligned operands by exponent alone would take this zero, at 4000, for far
    // larger than 3, at exponent 1, and shift the 3 away.
    const SoftFinite farZero(0, 4000, false), farNegativeZero(0, -4000, true);
    const SoftFinite three(3.0);
    struct Case {
        const char* name;
        SoftFinite value;
        double expected;  // NaN: any value that is not finite
    } const kCases[] = {
        {"a far zero plus three", farZero + three, 3},
        {"three minus a far negative zero", three - farNegativeZero, 3},
        {"a far zero times three", farZero * three, 0},
        {"a far negative zero times three", farNegativeZero * three, -0.0},
        {"a far zero over three", farZero / three, 0},
        {"floor of a far negative zero", floorExact(farNegativeZero), -0.0},
        {"two far zeros of opposite signs", farZero + farNegativeZero, 0},
        {"two far negative zeros", farNegativeZero + farNegativeZero, -0.0},
        {"floor of a positive fraction is +0", floorExact(SoftFinite(0.75)), 0},
        {"exact cancellation is +0", SoftFinite(-2.5) + SoftFinite(2.5), 0},
        {"a whole number", softWhole(-123456789012345, false), -123456789012345.0},
        {"the largest whole number", softWhole(INT64_MAX, false), 0x1p63},
        {"the smallest whole number", softWhole(INT64_MIN, false), -0x1p63},
        {"a whole zero of either sign", softWhole(0, true), -0.0},
        {"largest double", SoftFinite(0xFFFFFFFFFFFFF800, 1023, false), 0x1.fffffffffffffp1023},
        {"rounds up past the largest double", SoftFinite(0xFFFFFFFFFFFFFC00, 1023, false), INFINITY},
        {"2^1024", SoftFinite(kTop, 1024, false), NAN},
        {"smallest normal", SoftFinite(kTop, -1022, true), -0x1p-1022},
        {"below the normals", SoftFinite(~std::uint64_t{0}, -1023, false), NAN},
        {"far below", SoftFinite(kTop, -5000, false), NAN},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const double got = store(c.value);
        // NaN in a row asks only for a result that is not finite. This is where SoftFinite parts
        // from the full model: a value just under 2^-1022 is rounded up to the smallest normal by
        // SoftExtended's store, while here it must come out non-finite so that the caller can tell
        // it was not handled.
        if (std::isnan(c.expected)) EXPECT_FALSE(std::isfinite(got)) << got;
        else EXPECT_EQ(bitsOf(c.expected), bitsOf(got)) << got;
    }
}

// The generator's formulas on the model, one operation at a time: what the shortcuts must give.
double reducedOnTheModel(double v, double M) {
    // The quotient and the product stay at 64 bits, and the only store is at the end. For v = -14
    // and M = 7, q is -2 and the difference 0. For v = -0.5 and M = 1, q is -1, the difference 0.5
    // and its floor 0.
    const SoftExtended q = floorExact(SoftExtended(v) / M);
    return store(floorExact(SoftExtended(v) - q * M));
}
double blockOnTheModel(double v, double blockSize, double M) {
    // For v = 4, block size 5 and M = 7, 20 / 7 is 2.86, its floor 2 and the result 3. A v in [0,
    // M) with a positive whole block size thus gives a number counted from 1.
    return store(floorExact((SoftExtended(v) * blockSize) / M) + SoftExtended(1));
}
// Tells whether v lies in the upper half of [0, M): 1073741823 over 2147483647 stays just below a
// half and gives 0, 1073741824 over 2147483648 is exactly a half and gives 1. The model divides
// before doubling, as the generator's formula does, while the shortcut it checks doubles first.
double halfOnTheModel(double v, double M) { return store(floorExact((SoftExtended(v) / M) * SoftExtended(2))); }
double sumOnTheModel(double a, double b) { return store(SoftExtended(a) + b); }

#if QV_NATIVE_EXTENDED
long double floorOf(long double v) { return floorl(v); }
double reducedNatively(double v, double M) {
    // The cast on v is what makes the division extended; v / M on two doubles could be rounded to
    // 53 bits before the floor.
    const long double q = floorOf(static_cast<long double>(v) / M);
    return static_cast<double>(floorOf(static_cast<long double>(v) - q * M));
}
#endif

// Each row says whether the shortcut answers; where it does, the model (and the native
// format, where there is one) must give the same bits.
TEST(SoftShortcuts, ReductionAtTheEdgesOfItsProof) {
    if (!soft::kBinary64Hardware) GTEST_SKIP() << "doubles are evaluated wider here: every shortcut refuses";
    // The bound is where M + v stops fitting. With M whole and v at least M / 2^11 in magnitude,
    // the lowest bit of v is at most 63 places below the top bit of M, so the sum needs no more
    // than 64 bits and is exact. For this M the bound is about -1048576.
    const double m31 = 2147483647, bound31 = -m31 * 0x1p-11;
    struct Case {
        const char* name;
        double v, M;
        bool answers;
    } const kCases[] = {
        {"zero", 0, 7, true},
        {"minus zero comes out +0", -0.0, 7, true},
        {"just below M", 7 - 0x1p-50, 7, true},
        {"exactly M", 7, 7, true},
        {"a negative multiple of M", -14, 7, true},
        {"a negative fraction, quotient -1", -0.5, 1, true},
        {"a fraction over M = 1", 12345.75, 1, true},
        {"negative, at the bound -M / 2^11", bound31, m31, true},
        {"negative, just above the bound", std::nextafter(bound31, 0.0), m31, false},
        {"tiny and negative: the difference rounds up to M", -1e-30, m31, false},
        {"quotient just below a whole number", 2 * 4503599627370497.0 - 2, 4503599627370497.0, true},
        {"whole v above 2^53", 0x1p61 + 0x1p9, 3, true},
        {"largest v below 2^62", 0x1p62 - 0x1p10, m31, true},
        {"largest v below 2^62, negative", -(0x1p62 - 0x1p10), m31, true},
        {"largest v below 2^62 over the largest M", 0x1p62 - 0x1p10, 0x1p53 - 1, true},
        {"2^62", 0x1p62, m31, false},
        {"-2^62", -0x1p62, m31, false},
        {"infinity", INFINITY, m31, false},
        {"NaN", NAN, m31, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // reduceWhole is called for a modulus that wholeModulus has accepted, so the refusals
        // expected below are all due to v.
        ASSERT_TRUE(soft::wholeModulus(c.M));
        // No reduction by a positive modulus gives -1, so an accepted row whose result was never
        // written would show up in the comparison.
        double got = -1;
        ASSERT_EQ(c.answers, soft::reduceWhole(c.v, c.M, got));
        if (!c.answers) continue;
        // The bits also settle the sign of zero. For v = -0 the quotient and q * M are both -0,
        // and -0 - (-0) is +0, so +0 is what the shortcut has to return.
        EXPECT_EQ(bitsOf(reducedOnTheModel(c.v, c.M)), bitsOf(got)) << std::hexfloat << got;
#if QV_NATIVE_EXTENDED
        EXPECT_EQ(bitsOf(reducedNatively(c.v, c.M)), bitsOf(got)) << "native";
#endif
    }
    // Why the bound: just above it the exact difference needs more than 64 bits, and the
    // extended format rounds it up to M itself.
    EXPECT_EQ(m31, reducedOnTheModel(-1e-30, m31));
}

TEST(SoftShortcuts, ModulusAndBlockSizeTheyAccept) {
    if (!soft::kBinary64Hardware) GTEST_SKIP() << "doubles are evaluated wider here: every shortcut refuses";
    struct Case {
        const char* name;
        double value;
        // The limits fit together: the largest value times the largest block size is (2^42 - 1) *
        // 2^11 = 2^53 - 2^11, which a double holds exactly. Widening either one would let the
        // product round before it is divided.
        bool modulus, blockSize, smallValue;
    } const kCases[] = {
        {"1", 1, true, true, true},
        {"0", 0, false, true, true},
        {"-0", -0.0, false, true, false},
        {"2^11", 0x1p11, true, true, true},
        {"2^11 + 1", 0x1p11 + 1, true, false, true},
        {"a fraction", 16.5, false, false, false},
        {"2^42 - 1", 0x1p42 - 1, true, false, true},
        {"2^42", 0x1p42, true, false, false},
        {"2^53 - 1", 0x1p53 - 1, true, false, false},
        {"2^53", 0x1p53, false, false, false},
        {"negative", -7, false, false, false},
        {"infinity", INFINITY, false, false, false},
        {"NaN", NAN, false, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.modulus, soft::wholeModulus(c.value));
        EXPECT_EQ(c.blockSize, soft::smallWholeBlockSize(c.value));
        EXPECT_EQ(c.smallValue, soft::smallWholeValue(c.value));
    }
}

TEST(SoftShortcuts, OutputsAtTheEdgesOfTheirProof) {
    if (!soft::kBinary64Hardware) GTEST_SKIP() << "doubles are evaluated wider here: every shortcut refuses";
    const double m31 = 2147483647;
    struct Case {
        const char* name;
        double v, blockSize, M;
    } const kCases[] = {
        {"zero", 0, 16, m31},
        {"the largest reduced value", m31 - 1, 16, m31},
        {"a product that is a multiple of M", 5, 16, 5},
        {"a product one below a multiple of M", 4, 5, 7},
        {"block size 0", 12345, 0, m31},
        {"block size -0", 12345, -0.0, m31},
        {"the largest product, M = 1", 0x1p42 - 1, 0x1p11, 1},
        {"the largest product over the largest M", 0x1p42 - 1, 0x1p11, 0x1p53 - 1},
        {"the largest product over an odd M near it", 0x1p42 - 1, 0x1p11, 0x1p53 - 0x1p11 - 1},
        {"half of an odd M", 1073741823, 16, m31},
        {"half of an even M", 1073741824, 16, 2147483648.0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(soft::wholeModulus(c.M) && soft::smallWholeBlockSize(c.blockSize) && soft::smallWholeValue(c.v));
        // The product is formed in plain double arithmetic, which is exact for operands that pass
        // the three checks above. The rounding questions that remain are then confined to
        // quotientFloor.
        EXPECT_EQ(bitsOf(blockOnTheModel(c.v, c.blockSize, c.M)), bitsOf(soft::quotientFloor(c.v * c.blockSize, c.M) + 1));
        EXPECT_EQ(bitsOf(halfOnTheModel(c.v, c.M)), bitsOf(soft::quotientFloor(c.v * 2, c.M)));
    }
}

// twiceDiffers: rounding to 64 bits and then to binary64 gives another double than rounding
// the exact sum once; the shortcut must refuse every such row.
TEST(SoftShortcuts, SumAtTheEdgesOfItsProof) {
    if (!soft::kBinary64Hardware) GTEST_SKIP() << "doubles are evaluated wider here: every shortcut refuses";
    struct Case {
        const char* name;
        double a, b;
        bool answers, twiceDiffers;
    } const kCases[] = {
        {"an everyday sum", 1000000007, 12345.678, true, false},
        {"a negative one", -1e9, 0.1, true, false},
        {"an exact tie stays a tie", 1, 0x1p-53, true, false},
        {"a tie of whole numbers above 2^53", 0x1p53, 1, true, false},
        {"just below a tie, s odd: rounding twice goes up", 1 + 0x1p-52, 0x1p-53 - 0x1p-70, false, true},
        {"just above a tie, s odd: rounding twice goes down", 1, 0x1p-53 + 0x1p-70, false, true},
        {"just below a tie, s even: the tie goes to s", 1 + 0x1p-51, 0x1p-53 - 0x1p-70, true, false},
        {"negative, just below a tie, s odd", -(1 + 0x1p-52), -(0x1p-53 - 0x1p-70), false, true},
        {"far enough below a tie", 1 + 0x1p-52, 0x1p-53 - 0x1p-62, true, false},
        {"at the edge of the refusals below a tie", 1 + 0x1p-52, 0x1p-53 - 0x1p-63, false, false},
        {"a power of two, just above the nearer halfway point below", 2, -0x1p-53 + 0x1p-70, true, false},
        {"a zero sum", 1, -1, false, false},
        {"2^1000 and more", 0x1p1000, 0x1p999, false, false},
        {"an overflow", 1.7e308, 1.7e308, false, false},
        {"below 2^-900", 0x1p-950, 0x1p-951, false, false},
        {"just below 2^-900", 0x1.fffffffffffffp-901, 0x1p-960, false, false},
        {"just above 2^-900", 0x1p-900, 0x1p-960, true, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const double model = sumOnTheModel(c.a, c.b);
        if (std::isfinite(model)) {
            EXPECT_EQ(c.twiceDiffers, bitsOf(model) != bitsOf(c.a + c.b));
        }
        double got = -1;
        ASSERT_EQ(c.answers, soft::sumRoundedTwice(c.a, c.b, got));
        if (c.answers) {
            EXPECT_EQ(bitsOf(model), bitsOf(got)) << std::hexfloat << got;
        }
    }
}

// The extended value a formula gives on the model, to the bit (a zero's sign included), is the
// one the shortcut gives.
void expectSameExtended(const SoftExtended& model, const SoftFinite& got) {
    EXPECT_EQ(model.negative(), got.negative);
    if (model.kind() == SoftExtended::Kind::Zero) {
        EXPECT_EQ(0u, got.significand);
        return;
    }
    ASSERT_EQ(SoftExtended::Kind::Finite, model.kind());
    EXPECT_EQ(model.exponent(), got.exponent);
    EXPECT_EQ(model.significand(), got.significand);
}

// The increments' whole-number starts, against the model's operations, to the bit: sign,
// exponent and significand of the extended value (a zero's sign included).
TEST(SoftShortcuts, WholeStartsOfTheIncrements) {
    if (!soft::kBinary64Hardware) GTEST_SKIP() << "doubles are evaluated wider here: every shortcut refuses";
    const double big = 0x1p53 - 1;
    struct Case {
        const char* name;
        double factor, X, Y;
    } const kCases[] = {
        {"the everyday keys", 10, 1000000007, 999999937},
        {"equal values: a +0 difference", 10, 12345, 12345},
        {"equal values, negative factor: -0", -10, 12345, 12345},
        {"the widest difference", 1, -big, big},
        {"the widest difference times 2^9", 0x1p9, -big, big},
        {"times -2^9", -0x1p9, big, -big},
        {"a product at 2^62", 0x1p9, big, 1},
        {"a product cancelled exactly", 4, 3, 12},
        {"negative values", 28, -5000, 7000},
        {"one", 1, 1, -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(soft::smallWholeFactor(c.factor) && soft::nonzeroWholeValue(c.X) && soft::nonzeroWholeValue(c.Y));
        {
            SCOPED_TRACE("(Y - X) * O");
            expectSameExtended((SoftExtended(c.Y) - c.X) * c.factor, soft::wholeDifferenceTimes(c.Y, c.X, c.factor));
        }
        {
            SCOPED_TRACE("R * X - Y");
            expectSameExtended(SoftExtended(c.factor) * c.X - c.Y, soft::wholeProductLess(c.factor, c.X, c.Y));
        }
    }
    // What they take, and what not.
    for (const double v : {0.0, -0.0, 0.5, 0x1p53, -0x1p53, double(INFINITY), double(NAN)}) {
        EXPECT_FALSE(soft::nonzeroWholeValue(v)) << v;
    }
    for (const double f : {0.0, -0.0, 2.5, 0x1p9 + 1, -0x1p9 - 1, double(NAN)}) {
        EXPECT_FALSE(soft::smallWholeFactor(f)) << f;
    }
}

// Random operands gathered at each shortcut's edges: sums near the points halfway between two
// doubles and near powers of two, values near multiples of M (negative ones and fractions
// among them) and products near multiples of M. Every answer must be the model's; both
// answers and refusals must occur, so that the edges are really met.
TEST(SoftShortcuts, RandomOperandsAtTheEdges) {
    if (!soft::kBinary64Hardware) GTEST_SKIP() << "doubles are evaluated wider here: every shortcut refuses";
    std::mt19937_64 random(29);
    // Scales 53 random bits to the range. Unlike the test with the digest, nothing here is
    // recorded, so several draws may share an expression even though compilers can take them in
    // different orders.
    auto uniform = [&](double low, double high) { return low + (high - low) * static_cast<double>(random() >> 11) * 0x1p-53; };
    // Indexed by the shortcut's own answer: 0 counts refusals and 1 counts results.
    int sums[2] = {}, reductions[2] = {};
    for (int i = 0; i < 200000; ++i) {
        // a, and b near a half (or quarter) unit of a's last place, off by a few 64-bit units
        const int exponent = static_cast<int>(random() % 200) - 100;
        // One draw in four makes a an exact power of two, the place where the spacing of doubles
        // halves on the side towards zero.
        const double a = std::ldexp(1 + (random() % 4 == 0 ? 0 : uniform(0, 1)), exponent) * (random() % 2 ? 1 : -1);
        const double unit = std::ldexp(1.0, std::ilogb(a) - 52);
        // Half a unit is the halfway point between neighbouring doubles. A quarter is the halfway
        // point just below a power of two: the unit of 2 is 2^-51, but the next double down is
        // only 2^-52 away, so the tie lies at 2 - 2^-53.
        const double near = unit * (random() % 2 ? 0.5 : 0.25);
        // The offset is -4 to 4 steps of 2^-11 to 2^-14 of a's unit. 2^-11 of it is the last place
        // at 64 bits, so the sums fall on the tie, a few such places from it, or within a fraction
        // of one.
        const double offset = unit * std::ldexp(static_cast<double>(static_cast<int>(random() % 9) - 4), -11 - static_cast<int>(random() % 4));
        // Half the time a further term of less than about a quarter of a's size is added, which
        // moves the sum away from the tie and supplies ordinary cases for the shortcut to answer.
        const double b = (near + offset) * (random() % 2 ? 1 : -1) + (random() % 2 ? std::ldexp(uniform(-1, 1), exponent - 2) : 0);
        double sum;
        const bool answered = soft::sumRoundedTwice(a, b, sum);
        ++sums[answered];
        if (answered) {
            ASSERT_EQ(bitsOf(sumOnTheModel(a, b)), bitsOf(sum)) << std::hexfloat << a << " + " << b;
        }

        // v = k M + d, M whole up to 2^53 - 1
        const double M = std::floor(std::ldexp(uniform(1, 2), static_cast<int>(random() % 53)));
        // k runs to 2^39 in magnitude and M to 2^53, so v can go far beyond 2^62, where the
        // shortcut has to refuse; negative k supplies the negative multiples.
        const double k = std::floor(uniform(-1, 1) * std::ldexp(1.0, static_cast<int>(random() % 40)));
        const double shifts[] = {0, 0.5, -0.5, 1, -1, std::ldexp(uniform(-1, 1), -static_cast<int>(random() % 60)),
                                 uniform(-M, M)};
        const double v = k * M + shifts[random() % 7];
        double reduced;
        const bool reducedAnswered = soft::reduceWhole(v, M, reduced);
        ++reductions[reducedAnswered];
        if (reducedAnswered) {
            ASSERT_EQ(bitsOf(reducedOnTheModel(v, M)), bitsOf(reduced)) << std::hexfloat << v << " mod " << M;
        }

        // an output: x in [0, 2^42), near M / blockSize multiples
        const double blockSize = static_cast<double>(random() % 2049);
        // Takes x below both M and 2^42, the range of a reduced value the output shortcut accepts.
        // With M whole and the block size at most 2048, the preconditions hold by construction and
        // need no check before the calls.
        const double x = std::min(std::floor(uniform(0, 1) * std::min(M, 0x1p42)), 0x1p42 - 1);
        ASSERT_EQ(bitsOf(blockOnTheModel(x, blockSize, M)), bitsOf(soft::quotientFloor(x * blockSize, M) + 1))
            << x << " * " << blockSize << " / " << M;
        ASSERT_EQ(bitsOf(halfOnTheModel(x, M)), bitsOf(soft::quotientFloor(x * 2, M))) << x << " / " << M;

        // the increments' whole starts, at widths up to their limits, stored as the step does
        auto whole = [&](int bits) { return std::floor(uniform(-1, 1) * std::ldexp(1.0, bits)); };
        // Widths from 0 to 53 bits reach the limit of nonzeroWholeValue. One draw in eight sets Y
        // equal to X, since a zero difference would almost never come up by chance at the larger
        // widths.
        const double X = whole(static_cast<int>(random() % 54)), Y = random() % 8 == 0 ? X : whole(static_cast<int>(random() % 54));
        const double factor = whole(static_cast<int>(random() % 10)), D = uniform(-2, 2);
        // whole() can return 0, and does so often at small widths, and the shortcuts take no zero
        // operand, so those draws are passed over.
        if (soft::nonzeroWholeValue(X) && soft::nonzeroWholeValue(Y) && soft::smallWholeFactor(factor)) {
            // Both sides are multiplied by a fractional D and stored once, so a whole start that
            // is off in its sign or low bits has the chance to show in the double that the step
            // would keep.
            ASSERT_EQ(bitsOf(store((SoftExtended(Y) - X) * factor * D)),
                      bitsOf(store(soft::wholeDifferenceTimes(Y, X, factor) * D)))
                << X << " " << Y << " " << factor;
            ASSERT_EQ(bitsOf(store((SoftExtended(factor) * X - Y) * D)), bitsOf(store(soft::wholeProductLess(factor, X, Y) * D)))
                << X << " " << Y << " " << factor;
        }
    }
    // Without these counts the loop could pass while meeting one side alone, for example if the
    // shortcut refused everything.
    EXPECT_GT(sums[0], 1000);
    EXPECT_GT(sums[1], 1000);
    EXPECT_GT(reductions[0], 100);
    EXPECT_GT(reductions[1], 1000);
}

// The whole-number step's tests of its values and of B.
TEST(SoftShortcuts, WholeValuesAndFactorsTheyTake) {
    if (!soft::kBinary64Hardware) GTEST_SKIP() << "doubles are evaluated wider here: every shortcut refuses";
    struct Value {
        const char* name;
        double v;
        bool taken;
    } const kValues[] = {
        {"0", 0, true},          {"-0", -0.0, false},          {"1", 1, true},
        {"2^31 - 1", 0x1p31 - 1, true}, {"2^31", 0x1p31, false}, {"2^31 - 1/2", 0x1p31 - 0.5, false},
        {"a fraction", 0.5, false}, {"-1", -1, false},          {"infinity", INFINITY, false},
        {"NaN", NAN, false},
    };
    for (const auto& c : kValues) {
        SCOPED_TRACE(c.name);
        std::int64_t whole = -1;
        ASSERT_EQ(c.taken, soft::wholeBelow31(c.v, whole));
        if (c.taken) {
            EXPECT_EQ(static_cast<std::int64_t>(c.v), whole);
        }
    }
    struct Factor {
        const char* name;
        double B;
        bool taken;
        int shift;
    } const kFactors[] = {
        {"the everyday B", 2.6666666667, true, 51},
        {"2^-8", 0x1p-8, true, 60},
        {"just below 2^-8", std::nextafter(0x1p-8, 0.0), false, 0},
        {"2^53 - 1", 0x1p53 - 1, true, 0},
        {"2^53", 0x1p53, false, 0},
        {"negative", -3.5, true, 51},
        {"0", 0, false, 0},
        {"-0", -0.0, false, 0},
        {"subnormal", 0x1p-1070, false, 0},
        {"infinity", INFINITY, false, 0},
        {"NaN", NAN, false, 0},
    };
    for (const auto& c : kFactors) {
        SCOPED_TRACE(c.name);
        soft::ScaledFactor f;
        ASSERT_EQ(c.taken, soft::scaledFactor(c.B, f));
        if (!c.taken) continue;
        EXPECT_EQ(c.shift, f.shift);
        EXPECT_EQ(c.B, std::ldexp(static_cast<double>(f.significand), -f.shift) * (f.negative ? -1 : 1));
    }
}

SoftFinite productLessScaled(double X, double Y, double Z, double B) {
    soft::ScaledFactor f;
    EXPECT_TRUE(soft::scaledFactor(B, f));
    return soft::productLessScaledProduct(static_cast<std::uint64_t>(X) * static_cast<std::uint64_t>(Y),
                                          static_cast<std::uint64_t>(Z), f);
}

// (X * Y) - (B * Z) where each of its roundings is hard: B * Z exactly halfway between two
// 64-bit values (to even, both ways), a rounding that carries out of the top (n = 2^65 - 1),
// products the format holds exactly, a cancellation to zero, B at both ends of its range and
// negative, X, Y and Z at the ends of theirs.
TEST(SoftShortcuts, ScaledProductDifferenceAtTheEdgesOfItsProof) {
    if (!soft::kBinary64Hardware) GTEST_SKIP() << "doubles are evaluated wider here: every shortcut refuses";
    const double nearOne = 1 + 0x1p-52, top = 0x1p31 - 1;
    // 4504149450301441 * 8191 = 2^65 - 1
    const double carries = std::ldexp(4504149450301441.0, -51);
    struct Case {
        const char* name;
        double X, Y, Z, B;
    } const kCases[] = {
        {"the everyday keys", 1000000007, 999999937, 123456789, 2.6666666667},
        // n = (2^52 + 1) z: 19 bits rounded off, the last kept bit that of z's bit 19
        {"B Z halfway, the last bit even: down", 3, 5, 0x1p30 + 0x1p18, nearOne},
        {"B Z halfway, the last bit odd: up", 3, 5, 0x1p30 + 0x1p19 + 0x1p18, nearOne},
        {"B Z just above halfway", 3, 5, 0x1p30 + 0x1p18 + 1, nearOne},
        {"B Z rounds up out of the top", 3, 5, 8191, carries},
        {"B Z rounds up out of the top, negative", 3, 5, 8191, -carries},
        {"B Z held exactly (below 2^64)", 1000, 1000, 2047, 2.6666666667},
        {"Z of 0", 12345, 678, 0, 2.6666666667},
        {"Z of 0, negative B", 12345, 678, 0, -2.6666666667},
        {"X of 0", 0, 678, 91011, 2.6666666667},
        {"X and Z of 0", 0, 678, 0, -2.6666666667},
        {"a cancellation to zero", 2, 7, 7, 2},
        {"B of 2^-8", top, top, top, 0x1p-8},
        {"B just below 2^53", top, top, top, 0x1p53 - 1},
        {"B just below 2^53, negative", top, top, top, -(0x1p53 - 1)},
        {"the largest values", top, top, top, 2.6666666667},
        {"X Y far below B Z", 1, 1, top, 1e15},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        expectSameExtended(SoftExtended(c.X) * c.Y - SoftExtended(c.B) * c.Z, productLessScaled(c.X, c.Y, c.Z, c.B));
    }
}

// Random X, Y, Z and B over their whole ranges, with B * Z often near a halfway point: the
// shortcut's difference is the model's to the bit.
TEST(SoftShortcuts, RandomScaledProductDifferences) {
    if (!soft::kBinary64Hardware) GTEST_SKIP() << "doubles are evaluated wider here: every shortcut refuses";
    std::mt19937_64 random(31);
    auto whole = [&](int bits) { return static_cast<double>(random() >> (64 - bits)); };
    for (int i = 0; i < 200000; ++i) {
        const double X = whole(1 + static_cast<int>(random() % 31)), Y = whole(1 + static_cast<int>(random() % 31));
        double Z = whole(1 + static_cast<int>(random() % 31));
        const int exponent = static_cast<int>(random() % 61) - 8;
        double B = std::ldexp(1 + static_cast<double>(random() >> 12) * 0x1p-52, exponent);
        if (random() % 4 == 0) {
            // A significand of few bits and an odd Z whose low bits are a half: ties and their
            // neighbours.
            B = std::ldexp(1 + static_cast<double>(random() % 8) * 0x1p-52, exponent);
            Z = std::min(0x1p31 - 1, std::ldexp(1, 30) + std::ldexp(1, static_cast<int>(random() % 30)) +
                                         static_cast<double>(static_cast<int>(random() % 3) - 1));
        }
        if (random() % 2) B = -B;
        SCOPED_TRACE(::testing::Message() << std::hexfloat << X << " " << Y << " " << Z << " " << B);
        expectSameExtended(SoftExtended(X) * Y - SoftExtended(B) * Z, productLessScaled(X, Y, Z, B));
        if (::testing::Test::HasFailure()) return;
    }
}

using testing::kLongRuns;
using testing::kLongRunSteps;
using testing::LongRun;

class LongRuns : public ::testing::TestWithParam<LongRun> {};

// Runs each key set from its loaded keys, with no warm-up, until a step fails or the limit is
// reached, and then compares three things with the record: the number of completed steps, the
// failure message and the digest.
TEST_P(LongRuns, TheSoftwareStreamIsTheRecordedOne) {
    const LongRun& run = GetParam();
    GeneratorState soft;
    loadKeys(soft, run.keys);
#if QV_NATIVE_EXTENDED
    // Copied after the keys are loaded, so both arithmetics start from the same state. Each then
    // advances its own copy.
    GeneratorState native = soft;
#endif
    testing::StreamDigest digest;
    long steps = 0;
    std::string failure;
    for (; steps < kLongRunSteps; ++steps) {
        Triplet s;
        try {
            s = detail::stepSoftware(soft);
        } catch (const RuntimeFailure& f) {
            failure = f.what();
        }
#if QV_NATIVE_EXTENDED
        // Step by step against the native arithmetic, so a difference is named where it arises.
        Triplet n;
        std::string nativeFailure;
        try {
            n = detail::stepNative(native);
        } catch (const RuntimeFailure& f) {
            nativeFailure = f.what();
        }
        // The failures are compared before the values, because after a failed step the triplets
        // hold no result. An empty string means that the step succeeded, so a failure on one side
        // alone is caught here too.
        ASSERT_EQ(nativeFailure, failure) << "step " << steps;
        if (failure.empty() &&
            (bitsOf(n.first) != bitsOf(s.first) || bitsOf(n.second) != bitsOf(s.second) ||
             bitsOf(n.third) != bitsOf(s.third) || bitsOf(native.X) != bitsOf(soft.X) ||
             bitsOf(native.Y) != bitsOf(soft.Y) || bitsOf(native.Z) != bitsOf(soft.Z)))
            FAIL() << "step " << steps << " differs from the native one";
#endif
        // Placed after the native comparison, so that a failing step is still checked against it,
        // and before the digest, so that it adds nothing there. The loop counter is not advanced
        // either: steps counts completed steps only.
        if (!failure.empty()) break;
        // The three outputs are followed by the state they came from, which catches a state that
        // has drifted while the floored outputs still agree. The order is part of the recorded
        // digest.
        for (const double v : {s.first, s.second, s.third, soft.X, soft.Y, soft.Z}) digest.addReal(v);
    }
    EXPECT_EQ(run.steps, steps);
    EXPECT_EQ(std::string(run.failure), failure);
    EXPECT_EQ(run.digest, digest.value) << std::hex << std::showbase << digest.value;
}

// The name of each run becomes part of the test's name, so GoogleTest needs it to be unique and
// made of characters it accepts in test names.
INSTANTIATE_TEST_SUITE_P(KeySets, LongRuns, ::testing::ValuesIn(kLongRuns),
                         [](const ::testing::TestParamInfo<LongRun>& info) { return std::string(info.param.name); });

// The step as the model computes it, one operation after the other on SoftExtended: the
// oracle for the software step, whose shortcuts and SoftFinite must give the same bits.
Triplet stepOnTheModel(GeneratorState& s) {
    using E = SoftExtended;
    // All three increments are taken from the old X, Y and Z, and the state is written only after
    // the last of them; assigning X earlier would change t2 and t3. The grouping matters as well,
    // since each operation rounds to 64 bits and each increment is then stored as a double.
    const double t1 = store(((E(s.Y) - s.X) * s.O) * s.D);
    const double t2 = store(((E(s.R) * s.X - s.Y) - E(s.X) * s.Z) * s.D);
    const double t3 = store((E(s.X) * s.Y - E(s.B) * s.Z) * s.D);
    // The increment has already been rounded to a double, and the sum is rounded again at its own
    // store. Folding it into the line above would skip a rounding that the step makes.
    const double xs = store(E(s.X) + t1), ys = store(E(s.Y) + t2), zs = store(E(s.Z) + t3);
    s.X = reducedOnTheModel(xs, s.M);
    s.Y = reducedOnTheModel(ys, s.M);
    s.Z = reducedOnTheModel(zs, s.M);
    // The outputs are read from the reduced state, not from xs, ys and zs: X and Z give block
    // numbers and Y the half.
    return {blockOnTheModel(s.X, s.BlockSize, s.M), halfOnTheModel(s.Y, s.M), blockOnTheModel(s.Z, s.BlockSize, s.M)};
}

// States where one shortcut or another stops, or a store leaves the normal doubles, so that
// the step takes SoftFinite or the whole model for a part: ten steps of each against the
// oracle, every triplet and state to the bit.
TEST(SoftExtended, TheStepWhereTheShortcutsStop) {
    struct Case {
        const char* name;
        double M, O, R, B, D, X, Y, Z, BlockSize;
    } const kCases[] = {
        {"everyday", 2147483647, 10, 28, 2.6666666667, 0.01, 1000000007, 999999937, 123456789, 16},
        {"a subnormal t1", 2147483647, 1e-10, 28, 2.6666666667, 1e-300, 1000, 1001, 5, 16},
        {"a fractional M", 12345.678, 10, 28, 2.6666666667, 0.01, 100, 200, 300, 16},
        {"a negative M", -65521, 10, 28, 2.6666666667, 0.02, 9999, 7000, 1000, 16},
        {"M of 2^53", 0x1p53, 10, 28, 2.6666666667, 0.01, 1e15, 2e15, 3e15, 16},
        {"a fractional block size", 2147483647, 10, 28, 2.6666666667, 0.01, 1000000007, 999999937, 123456789, 16.5},
        {"a block size of 2^11 + 1", 2147483647, 10, 28, 2.6666666667, 0.01, 1000000007, 999999937, 123456789, 2049},
        {"X of 0", 2147483647, 10, 28, 2.6666666667, 0.01, 0, 999999937, 123456789, 16},
        {"Y of -0", 2147483647, 10, 28, 2.6666666667, 0.01, 1000000007, -0.0, 123456789, 16},
        {"O of 0", 2147483647, 0, 28, 2.6666666667, 0.01, 1000000007, 999999937, 123456789, 16},
        {"R of 2^9 + 1", 2147483647, 10, 513, 2.6666666667, 0.01, 1000000007, 999999937, 123456789, 16},
        {"fractional X", 2147483647, 10, 28, 2.6666666667, 0.01, 1000000007.5, 999999937, 123456789, 16},
        {"a small negative incremented X", 2147483647, 10, 28, 2.6666666667, 1, 1, -50000, 1, 16},
        {"values beyond 2^62", 3.1e18, 10, 28, 2.6666666667, 0.001, 1e18, 2.5e18, 7e17, 256},
        {"a subnormal key", 2147483647, 10, 28, 2.6666666667, 0x1p-1070, 1000000007, 999999937, 123456789, 16},
        // O = 0 keeps X: its first output is 3, but X * 4 / M in binary64 rounds up to 3.
        {"a fractional M under a whole block output", 4294967298.666667, 0, 28, 2.6666666667, 0.01, 3221225474,
         999999937, 123456789, 4},
        // The same for a whole M, through a value of 2^42 or more: X * 16 passes 2^53 and rounds.
        {"a value of 2^42 and more times the block size", 4503599627370493, 0, 28, 2.6666666667, 0.01,
         1407374883553279, 999999937, 123456789, 16},
    };
    // Each state as given (the step tests the keys itself), with the plan made for its keys,
    // and with the plan of the everyday keys left over from before the keys were changed (the
    // step must see that it is not theirs).
    const char* const kPlans[] = {"no plan", "its plan", "the everyday keys' plan"};
    for (const auto& c : kCases) {
        for (int plan = 0; plan < 3; ++plan) {
            SCOPED_TRACE(std::string(c.name) + ", " + kPlans[plan]);
            GeneratorState soft{c.M, c.O, c.R, c.B, c.D, c.X, c.Y, c.Z, 1, c.BlockSize};
            if (plan == 1) prepareSteps(soft);
            if (plan == 2) {
                GeneratorState everyday{2147483647, 10, 28, 2.6666666667, 0.01, c.X, c.Y, c.Z, 1, 16};
                prepareSteps(everyday);
                soft.plan = everyday.plan;
            }
            GeneratorState model = soft;
            for (int i = 0; i < 10; ++i) {
                SCOPED_TRACE(i);
                const Triplet got = detail::stepSoftware(soft), expected = stepOnTheModel(model);
                ASSERT_EQ(bitsOf(expected.first), bitsOf(got.first));
                ASSERT_EQ(bitsOf(expected.second), bitsOf(got.second));
                ASSERT_EQ(bitsOf(expected.third), bitsOf(got.third));
                ASSERT_EQ(bitsOf(model.X), bitsOf(soft.X));
                ASSERT_EQ(bitsOf(model.Y), bitsOf(soft.Y));
                ASSERT_EQ(bitsOf(model.Z), bitsOf(soft.Z));
            }
        }
    }
}

std::uint64_t rawBits(double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

bool sameStep(const Triplet& a, const GeneratorState& sa, const Triplet& b, const GeneratorState& sb) {
    return rawBits(a.first) == rawBits(b.first) && rawBits(a.second) == rawBits(b.second) &&
           rawBits(a.third) == rawBits(b.third) && rawBits(sa.X) == rawBits(sb.X) && rawBits(sa.Y) == rawBits(sb.Y) &&
           rawBits(sa.Z) == rawBits(sb.Z);
}

// Whether the software step may take its whole-number path from this state.
bool onTheWholePath(const GeneratorState& s) {
    std::int64_t ignored;
    return s.plan.softWhole && soft::wholeBelow31(s.X, ignored) && soft::wholeBelow31(s.Y, ignored) &&
           soft::wholeBelow31(s.Z, ignored);
}

// Keys at the edges of what the plan lets the whole-number path take, and values where its
// zeros and bounds are met: whether the plan takes the keys, then twenty steps against the
// model (and the native format, where there is one), every triplet and state to the bit.
TEST(SoftExtended, TheWholeNumberStepAtItsEdges) {
    const double nearOne = 1 + 0x1p-52;
    struct Case {
        const char* name;
        double M, O, R, B, D, X, Y, Z, BlockSize;
        bool planned;
    } const kCases[] = {
        {"everyday", 2147483647, 10, 28, 2.6666666667, 0.01, 1000000007, 999999937, 123456789, 16, true},
        {"M of 2^31, values at its top", 0x1p31, 10, 28, 2.6666666667, 0.01, 0x1p31 - 1, 0x1p31 - 2, 0x1p31 - 3, 16, true},
        {"M of 2^31 + 1", 0x1p31 + 1, 10, 28, 2.6666666667, 0.01, 0x1p31, 0x1p31 - 2, 5, 16, false},
        {"a fractional M", 65521.5, 10, 28, 2.6666666667, 0.01, 9999, 7000, 1000, 16, false},
        {"a value of 2^31 at first", 0x1p31, 10, 28, 2.6666666667, 0.01, 0x1p31, 7, 5, 16, true},
        {"a fractional value at first", 2147483647, 10, 28, 2.6666666667, 0.01, 1000.5, 7, 5, 16, true},
        {"X = Y = 0, R negative: t2 is -0", 2147483647, 10, -28, 2.6666666667, 0.01, 0, 0, 5, 16, true},
        {"X = Y = 0, R positive", 2147483647, 10, 28, 2.6666666667, 0.01, 0, 0, 5, 16, true},
        {"X = Y, O negative: t1 is -0", 2147483647, -10, 28, 2.6666666667, 0.01, 777, 777, 5, 16, true},
        {"Z of 0, negative B and D", 2147483647, 10, 28, -2.6666666667, -0.01, 1000, 2000, 0, 16, true},
        {"t3 cancels to zero", 2147483647, 10, 28, 2, 0.01, 2, 7, 7, 16, true},
        {"B Z halfway (to even)", 2147483647, 1, 0x1p9, nearOne, 0.01, 3, 5, 0x1p30 + 0x1p18, 16, true},
        {"O and R of -2^9", 2147483647, -0x1p9, -0x1p9, 2.6666666667, 0.01, 1000000007, 999999937, 123456789, 16,
         true},
        {"R of 2^9 + 1", 2147483647, 10, 0x1p9 + 1, 2.6666666667, 0.01, 1000000007, 999999937, 123456789, 16, false},
        {"B of 2^-8", 2147483647, 10, 28, 0x1p-8, 0.01, 1000000007, 999999937, 123456789, 16, true},
        {"B just below 2^-8", 2147483647, 10, 28, std::nextafter(0x1p-8, 0.0), 0.01, 1000000007, 999999937, 123456789,
         16, false},
        {"B just below 2^53", 2147483647, 10, 28, 0x1p53 - 1, 0.001, 1000000007, 999999937, 123456789, 16, true},
        {"B of 2^53", 2147483647, 10, 28, 0x1p53, 0.001, 1000000007, 999999937, 123456789, 16, false},
        {"B of 0", 2147483647, 10, 28, 0, 0.01, 1000000007, 999999937, 123456789, 16, false},
        {"D of 2^-400", 2147483647, 10, 28, 2.6666666667, 0x1p-400, 1000000007, 999999937, 123456789, 16, true},
        {"D just below 2^-400", 2147483647, 10, 28, 2.6666666667, std::nextafter(0x1p-400, 0.0), 1000000007,
         999999937, 123456789, 16, false},
        {"D of -2^400", 2147483647, 10, 28, 2.6666666667, -0x1p400, 1000000007, 999999937, 123456789, 16, true},
        {"D just above 2^400", 2147483647, 10, 28, 2.6666666667, std::nextafter(0x1p400, 0x1p401), 1000000007,
         999999937, 123456789, 16, false},
        {"block size of 2^11", 2147483647, 10, 28, 2.6666666667, 0.01, 1000000007, 999999937, 123456789, 0x1p11, true},
        {"block size of 2^11 + 1", 2147483647, 10, 28, 2.6666666667, 0.01, 1000000007, 999999937, 123456789,
         0x1p11 + 1, false},
        {"M of 1", 1, 10, 28, 2.6666666667, 0.01, 0, 0, 0, 16, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        GeneratorState soft{c.M, c.O, c.R, c.B, c.D, c.X, c.Y, c.Z, 1, c.BlockSize};
        prepareSteps(soft);
        EXPECT_EQ(c.planned, soft.plan.softWhole);
        GeneratorState model = soft;
#if QV_NATIVE_EXTENDED
        GeneratorState native = soft;
#endif
        for (int i = 0; i < 20; ++i) {
            SCOPED_TRACE(i);
            const Triplet got = detail::stepSoftware(soft), expected = stepOnTheModel(model);
            ASSERT_TRUE(sameStep(expected, model, got, soft));
#if QV_NATIVE_EXTENDED
            const Triplet n = detail::stepNative(native);
            ASSERT_TRUE(sameStep(n, native, got, soft));
#endif
        }
    }
}

// The software step against the hardware's (the native formulas and the x87 kernel, where the
// build has them; the model's own operations where it has not) over random key sets: whole and
// fractional M from 1 to beyond 2^53, small and large block sizes, keys and values on both
// sides of each shortcut's bounds. Every step to the bit, and the same failures. The steps
// taken on the whole-number path must be most of them, and not all. QV_SOFT_COMPARE_KEYSETS,
// _STEPS and _SEED make it longer or another (tools/soft-compare runs it so).
long fromEnvironment(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : fallback;
}

KeySet randomKeySet(std::mt19937_64& random) {
    auto uniform = [&](double low, double high) { return low + (high - low) * static_cast<double>(random() >> 11) * 0x1p-53; };
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto sign = [&] { return random() % 2 ? 1.0 : -1.0; };
    KeySet k;
    const double edgesM[] = {0x1p31, 0x1p31 - 1, 0x1p31 + 1, 1, 2, 0x1p53 - 1};
    const int kindOfM = pick(20);
    switch (kindOfM) {
        case 0: k.M = edgesM[pick(6)]; break;
        case 1: k.M = std::floor(std::ldexp(uniform(1, 2), 31 + pick(22))); break;
        case 2: k.M = uniform(1, 1e6); break;
        case 3: k.M = -std::floor(std::ldexp(uniform(1, 2), pick(31))); break;
        // a step that divides by zero, and values that grow until a store overflows
        case 4: k.M = 0; break;
        case 5: k.M = 1e300; break;
        case 6: case 7: case 8: k.M = std::floor(std::ldexp(uniform(1, 2), 31 + pick(22))); break;
        case 9: case 10: k.M = uniform(1, 1e6); break;
        default: k.M = std::floor(std::ldexp(uniform(1, 2), pick(31))); break;
    }
    auto factor = [&] {
        switch (pick(10)) {
            case 0: return sign() * 0x1p9;
            case 1: return sign() * (0x1p9 + 1);
            case 2: return uniform(-30, 30);
            default: return sign() * std::floor(uniform(1, 40));
        }
    };
    k.O = factor();
    k.R = factor();
    const double edgesB[] = {0x1p-8, std::nextafter(0x1p-8, 0.0), 0x1p53 - 1, 0x1p53, 2, 1 + 0x1p-52, 0};
    k.B = random() % 5 == 0 ? edgesB[pick(7)] : std::ldexp(uniform(1, 2), pick(64) - 10);
    if (random() % 4 == 0) k.B = -k.B;
    const double edgesD[] = {0x1p-400, std::nextafter(0x1p-400, 0.0), 0x1p-30, 1};
    k.D = random() % 8 == 0 ? edgesD[pick(4)] : std::exp(uniform(std::log(1e-5), std::log(0.2)));
    if (kindOfM == 5) k.D = uniform(1, 50);
    if (random() % 8 == 0) k.D = -k.D;
    const double span = std::min(std::fabs(k.M), 0x1p40);
    for (double* v : {&k.X, &k.Y, &k.Z}) {
        switch (pick(10)) {
            case 0: *v = uniform(-span, span); break;
            case 1: *v = std::floor(uniform(0, 0x1p34)); break;
            case 2: *v = 0; break;
            default: *v = std::floor(uniform(0, span)); break;
        }
    }
    const double edgesBlock[] = {0, 0x1p11, 0x1p11 + 1, 16.5, 1e6};
    k.BlockSize = random() % 4 == 0 ? edgesBlock[pick(5)] : std::floor(uniform(0, 0x1p11));
    k.Begin = 1;
    return k;
}

TEST(SoftAgainstHardware, RandomKeySets) {
    const long keySets = fromEnvironment("QV_SOFT_COMPARE_KEYSETS", 300);
    const long steps = fromEnvironment("QV_SOFT_COMPARE_STEPS", QV_NATIVE_EXTENDED ? 3000 : 300);
    std::mt19937_64 random(static_cast<std::uint64_t>(fromEnvironment("QV_SOFT_COMPARE_SEED", 36)));
    long total = 0, whole = 0, failed = 0;
    for (long set = 0; set < keySets; ++set) {
        const KeySet keys = randomKeySet(random);
        SCOPED_TRACE(::testing::Message() << "key set " << set << std::setprecision(17) << ": M " << keys.M << " O "
                                          << keys.O << " R " << keys.R << " B " << keys.B << " D " << keys.D << " X "
                                          << keys.X << " Y " << keys.Y << " Z " << keys.Z << " block size "
                                          << keys.BlockSize);
        GeneratorState soft;
        loadKeys(soft, keys);
        GeneratorState other = soft;
#if QV_X87_KERNEL
        GeneratorState kernel = soft;
#endif
        Triplet a, b;
#if QV_X87_KERNEL
        Triplet c;
#endif
        for (long i = 0; i < steps; ++i) {
            whole += onTheWholePath(soft);
            ++total;
            const std::string failure = test::failureOf([&] { a = detail::stepSoftware(soft); });
#if QV_NATIVE_EXTENDED
            const std::string otherFailure = test::failureOf([&] { b = detail::stepNative(other); });
            ASSERT_EQ(otherFailure, failure) << "step " << i;
#else
            // The model's step does not fail: a failing step is one whose stores are not all
            // finite, which shows in its state or its triplet (as stepWith tests them), and it
            // leaves the software step's state as it was.
            const GeneratorState before = other;
            b = stepOnTheModel(other);
            const bool modelFails = !(std::isfinite(b.first) && std::isfinite(b.second) && std::isfinite(b.third) &&
                                      std::isfinite(other.X) && std::isfinite(other.Y) && std::isfinite(other.Z));
            ASSERT_EQ(modelFails, !failure.empty()) << "step " << i << ": " << failure;
            if (modelFails) {
                ASSERT_TRUE(sameStep(a, before, a, soft)) << "step " << i << ": the failing step changed the state";
            }
#endif
            if (failure.empty()) {
                ASSERT_TRUE(sameStep(b, other, a, soft)) << "step " << i;
            }
#if QV_X87_KERNEL
            const std::string kernelFailure = test::failureOf([&] { c = step(kernel); });
            ASSERT_EQ(kernelFailure, failure) << "step " << i << ", the kernel";
            if (failure.empty()) {
                ASSERT_TRUE(sameStep(c, kernel, a, soft)) << "step " << i << ", the kernel";
            }
#endif
            if (!failure.empty()) {
                ++failed;
                break;
            }
        }
    }
    std::printf("%ld steps of %ld key sets (%ld ended by a failure), %ld on the whole-number path\n", total, keySets,
                failed, whole);
    EXPECT_GT(failed, keySets / 40);
    EXPECT_GT(whole, total / 8);
    EXPECT_LT(whole, total);
}

// The failures of the step come out the same on the software path, state untouched.
TEST(SoftExtended, FailsAsTheStepDoes) {
    struct Case {
        const char* name;
        double M, O, D, X, Y;
        // The message fixes which failure comes first. With M = 0 and increments of 2e300 * 1e10 =
        // 2e310, the overflow has to be reported before the division by M is reached.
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
        // Z is not named and takes its default. The complete start is kept so that the state after
        // the failure can be compared with it.
        const GeneratorState start{.M = c.M, .O = c.O, .R = 28, .B = 3, .D = c.D, .X = c.X, .Y = c.Y, .BlockSize = 16};
        GeneratorState s = start;
        EXPECT_EQ(c.message, test::failureOf([&] { detail::stepSoftware(s); }));
        // The state must be unchanged even when the failure comes late. In the output row the
        // increments are 0 and the new X is already computed when its output overflows, so the
        // step may write X, Y and Z only after all its results are known to be good.
        EXPECT_EQ(bitsOf(start.X), bitsOf(s.X));
        EXPECT_EQ(bitsOf(start.Y), bitsOf(s.Y));
        EXPECT_EQ(bitsOf(start.Z), bitsOf(s.Z));
    }
}

}  // namespace
}  // namespace qv
