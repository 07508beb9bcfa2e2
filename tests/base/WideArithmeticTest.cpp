#include "base/WideArithmetic.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>

namespace qv {

void PrintTo(const Wide& v, std::ostream* out) {
    *out << std::hex << std::showbase << "{" << v.high << ", " << v.low << "}" << std::dec << std::noshowbase;
}

namespace {

constexpr std::uint64_t kMax = ~std::uint64_t{0};

// Every form of the operations this target has: the one on 64-bit words, the one on
// __int128 where the compiler has it, and the one the build uses (on x86-64 that divides
// with divq), so that each is held to the same answers.
struct Forms {
    const char* name;
    Wide (*multiply)(std::uint64_t, std::uint64_t);
    Wide (*add)(Wide, Wide);
    Wide (*subtract)(Wide, Wide);
    Wide (*shiftUp)(Wide, int);
    Wide (*shiftDown)(Wide, int);
    std::uint64_t (*divide)(Wide, std::uint64_t, std::uint64_t&);
};

const Forms kForms[] = {
    {"64-bit words", wide::words::multiply, wide::words::add, wide::words::subtract, wide::words::shiftUp,
     wide::words::shiftDown, wide::words::divide},
#if defined(__SIZEOF_INT128__)
    {"__int128", wide::int128::multiply, wide::int128::add, wide::int128::subtract, wide::int128::shiftUp,
     wide::int128::shiftDown, wide::int128::divide},
#endif
    {"as built", multiplyWide, addWide, subtractWide, shiftUpWide, shiftDownWide, divideWide},
};

TEST(WideArithmetic, ProductsOfHardOperands) {
    struct Case {
        const char* name;
        std::uint64_t a, b;
        Wide product;
    } const kCases[] = {
        {"zero", 0, kMax, {0, 0}},
        {"one", 1, kMax, {0, kMax}},
        {"largest operands", kMax, kMax, {0xFFFFFFFFFFFFFFFE, 0x0000000000000001}},
        {"2^32 squared carries into the high word", 0x100000000, 0x100000000, {1, 0}},
        {"largest halves stay in the low word", 0xFFFFFFFF, 0xFFFFFFFF, {0, 0xFFFFFFFE00000001}},
        {"carries out of the middle terms", kMax, 0x0000000100000001, {0x0000000100000000, 0xFFFFFFFEFFFFFFFF}},
        {"high half times low half", 0xFFFFFFFF00000000, 0x00000000FFFFFFFF, {0x00000000FFFFFFFE, 0x0000000100000000}},
        {"mixed halves", 0x00000001FFFFFFFF, 0xFFFFFFFF00000001, {0x00000001FFFFFFFD, 0x00000002FFFFFFFF}},
        {"top bits of both halves", 0x8000000080000000, 0x8000000080000000, {0x4000000080000000, 0x4000000000000000}},
        {"arbitrary", 0xDEADBEEFCAFEBABE, 0x0123456789ABCDEF, {0x00FD5BDEEEB2A01D, 0x7EB689F4EA447D62}},
    };
    for (const Forms& form : kForms) {
        SCOPED_TRACE(form.name);
        for (const auto& c : kCases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.product, form.multiply(c.a, c.b));
            EXPECT_EQ(c.product, form.multiply(c.b, c.a));
        }
    }
}

TEST(WideArithmetic, SumsDifferencesAndShiftsAcrossTheWords) {
    enum Op { Add, Subtract, Up, Down };
    struct Case {
        const char* name;
        Op op;
        Wide a, b;  // b.low is the shift for Up and Down
        Wide expected;
    } const kCases[] = {
        {"carry into the high word", Add, {0, kMax}, {0, 1}, {1, 0}},
        {"carry out of the top is lost", Add, {kMax, kMax}, {0, 1}, {0, 0}},
        {"carry added to the high words", Add, {5, kMax}, {7, kMax}, {13, kMax - 1}},
        {"borrow from the high word", Subtract, {1, 0}, {0, 1}, {0, kMax}},
        {"borrow below zero wraps", Subtract, {0, 0}, {0, 1}, {kMax, kMax}},
        {"difference of the high words", Subtract, {9, 3}, {4, 5}, {4, kMax - 1}},
        {"up 0", Up, {0x12, 0x8000000000000001}, {0, 0}, {0x12, 0x8000000000000001}},
        {"up 1 moves the top bit over", Up, {0x12, 0x8000000000000001}, {0, 1}, {0x25, 2}},
        {"up 63", Up, {0, 0xFFFFFFFFFFFFFFFF}, {0, 63}, {0x7FFFFFFFFFFFFFFF, 0x8000000000000000}},
        {"up 64", Up, {0xFF, 0x1234}, {0, 64}, {0x1234, 0}},
        {"up 65", Up, {0xFF, 0x1234}, {0, 65}, {0x2468, 0}},
        {"up 127", Up, {0, 3}, {0, 127}, {0x8000000000000000, 0}},
        {"down 0", Down, {0x12, 0x34}, {0, 0}, {0x12, 0x34}},
        {"down 1 moves the low bit over", Down, {0x13, 0x10}, {0, 1}, {0x9, 0x8000000000000008}},
        {"down 63", Down, {0xFFFFFFFFFFFFFFFF, 0}, {0, 63}, {1, 0xFFFFFFFFFFFFFFFE}},
        {"down 64", Down, {0x1234, 0xFF}, {0, 64}, {0, 0x1234}},
        {"down 65", Down, {0x1234, 0xFF}, {0, 65}, {0, 0x91A}},
        {"down 127", Down, {0xC000000000000000, 0}, {0, 127}, {0, 1}},
    };
    for (const Forms& form : kForms) {
        SCOPED_TRACE(form.name);
        for (const auto& c : kCases) {
            SCOPED_TRACE(c.name);
            const int n = static_cast<int>(c.b.low);
            const Wide got = c.op == Add        ? form.add(c.a, c.b)
                             : c.op == Subtract ? form.subtract(c.a, c.b)
                             : c.op == Up       ? form.shiftUp(c.a, n)
                                                : form.shiftDown(c.a, n);
            EXPECT_EQ(c.expected, got);
        }
    }
}

// The long division estimates each of its two quotient digits and corrects the estimate
// by up to two; the rows take every combination of corrections that arises, and the ends
// of the divisor's range (no normalising shift, the largest shift).
TEST(WideArithmetic, QuotientsOfHardOperands) {
    struct Case {
        const char* name;
        Wide n;
        std::uint64_t divisor, quotient, remainder;
    } const kCases[] = {
        {"no correction, small divisor", {0x3C, 0x925991CAD8910FAF}, 0xB0, 0x581AB0D40FC6A473, 0x9F},
        {"divisor 1: the largest normalising shift", {0, 0xDEADBEEFCAFEBABE}, 1, 0xDEADBEEFCAFEBABE, 0},
        {"top bit of the divisor set: no shift", {0x7FFFFFFFFFFFFFFF, kMax}, 0x8000000000000000, kMax, 0x7FFFFFFFFFFFFFFF},
        {"largest quotient", {0xFFFFFFFFFFFFFFFE, kMax}, kMax, kMax, 0xFFFFFFFFFFFFFFFE},
        {"exact, remainder 0", {0x00FD5BDEEEB2A01D, 0x7EB689F4EA447D62}, 0x0123456789ABCDEF, 0xDEADBEEFCAFEBABE, 0},
        {"high digit corrected once", {0x120E53CE1A414010, 0x0C3B7EB6114B7A79}, 0x289087F1095FB621,
         0x71F329B3FF87921C, 0x12083F098A8DBCDD},
        {"low digit corrected once", {0x028913291C9E4873, 0xD014DC9F167841F6}, 0x346B3A380456E15F,
         0x0C61E97464AC795D, 0x33CACBC3EA8E7B73},
        {"low digit corrected twice", {0x01BBA11AAF0D581A, 0xE533A594AB0CA3E5}, 0x800003D2CDA074E9,
         0x0377421ADD5442D6, 0x53C62B1BE752D71F},
        {"high digit corrected twice", {0x7BD93F7BA2DDCD12, 0x316A39ECAEFC4257}, 0x80000000FFFFF1F1,
         0xF7B27EF55656B76E, 0x217A5D977C1905C9},
        {"both digits corrected once", {0x364B215CD1448A3E, 0x69B8E4C29716246F}, 0x80000000FFFFD190,
         0x6C9642B8C95CB670, 0x22169359586E156F},
        {"high once, low twice", {0x39AC82C8410C3C68, 0x172248D38A1F56F4}, 0x80000000FFFFC866, 0x7359058F9B669FCB,
         0x7F7ADBCF12301412},
        {"high twice, low once", {0x80000000FFFFC601, 0xFFFFFFFFFFFFFFFC}, 0x80000000FFFFC605, 0xFFFFFFFFFFFFFFFA,
         0x00000005FFFEA41A},
        {"both digits corrected twice", {0x80000000FFFF5F7E, 0xFFFFFFFFFFFFFFFA}, 0x80000000FFFF5F7F, kMax,
         0x80000000FFFF5F79},
    };
    for (const Forms& form : kForms) {
        SCOPED_TRACE(form.name);
        for (const auto& c : kCases) {
            SCOPED_TRACE(c.name);
            std::uint64_t remainder = 0;
            EXPECT_EQ(c.quotient, form.divide(c.n, c.divisor, remainder));
            EXPECT_EQ(c.remainder, remainder);
        }
    }
}

// Random operands of every size: a * b + r divided by b gives a back with remainder r, and
// every form gives the same results as the words.
TEST(WideArithmetic, DivisionUndoesMultiplicationAndTheFormsAgree) {
    std::mt19937_64 random(16);
    auto operand = [&] {
        const std::uint64_t v = random();
        const int drop = static_cast<int>(random() % 64);
        return v >> drop;
    };
    for (int i = 0; i < 100000; ++i) {
        const std::uint64_t a = operand();
        std::uint64_t b = operand();
        if (b == 0) b = 1;
        const std::uint64_t r = random() % b;
        const int shift = static_cast<int>(random() % 128);
        const Wide n = wide::words::add(wide::words::multiply(a, b), {0, r});
        for (const Forms& form : kForms) {
            SCOPED_TRACE(form.name);
            ASSERT_EQ(n, form.add(form.multiply(a, b), {0, r})) << a << " * " << b << " + " << r;
            std::uint64_t remainder = 0;
            ASSERT_EQ(a, form.divide(n, b, remainder)) << a << " * " << b << " + " << r;
            ASSERT_EQ(r, remainder) << a << " * " << b << " + " << r;
            ASSERT_EQ(wide::words::multiply(a, b), form.subtract(n, {0, r}));
            ASSERT_EQ(wide::words::shiftUp(n, shift), form.shiftUp(n, shift)) << shift;
            ASSERT_EQ(wide::words::shiftDown(n, shift), form.shiftDown(n, shift)) << shift;
        }
    }
}

}  // namespace
}  // namespace qv
