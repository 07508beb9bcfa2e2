/*
 * Checks how numbers become text: the plain form with a sign or blank in front, the printed form
 * with a blank behind, hexadecimal, fixed-width fields and the comma-separated record line. Stored
 * rows cover many values in several forms at once, and hand-written tables then pin the edges,
 * such as rounding, subnormals and fields too narrow for their value. Doubles in the stored rows
 * are rebuilt from their bits, so the tests do not depend on reading a decimal text exactly.
 */
#include "formats/NumberText.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "support/vectors/Json.hpp"

namespace qv {
namespace {

using test::bitsOf;
using test::fromBits;
using test::readJsonLines;

const std::string kData = QV_TEST_DATA;

TEST(NumberTextVectors, RealsInEveryForm) {
    const auto rows = readJsonLines(kData + "/numbers/number_text.jsonl");
    // Without a minimum, an empty or truncated vector file would let the loop pass with little or
    // nothing checked.
    ASSERT_GT(rows.size(), 200u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row["repr"].str() + " bits " + row["bits"].str());
        const double v = fromBits(row["bits"].str());
        EXPECT_EQ(row["number_text"].str(), numberText(v));
        EXPECT_EQ(row["number_text"].str() + " ", printedNumber(v));
        EXPECT_EQ(row["record_form"].str() + "\r\n", recordLine({v}));
        if (row.has("field_pct")) {
            EXPECT_EQ(row["field_pct"].str(), formattedField("##.####%", v));
        }
        if (row.has("field_ratio")) {
            EXPECT_EQ(row["field_ratio"].str(), formattedField("  #.##########", v));
        }
    }
}

TEST(NumberTextVectors, Integers) {
    for (const auto& row : readJsonLines(kData + "/numbers/integer_text.jsonl")) {
        const long long v = row["int"].integer();
        SCOPED_TRACE(v);
        // The cast fixes the argument's type, so the same value goes through the 32-bit form here
        // and the 16-bit form below.
        EXPECT_EQ(row["number_text"].str(), numberText(static_cast<std::int32_t>(v)));
        EXPECT_EQ(row["printed"].str(), printedNumber(static_cast<std::int32_t>(v)));
        // Outside this range the narrowing would change the value, and the stored text would no
        // longer belong to it.
        if (v >= -32768 && v <= 32767) {
            EXPECT_EQ(row["number_text"].str(), numberText(static_cast<std::int16_t>(v)));
            EXPECT_EQ(row["printed"].str(), printedNumber(static_cast<std::int16_t>(v)));
        }
    }
}

TEST(NumberTextVectors, Hexadecimal) {
    for (const auto& row : readJsonLines(kData + "/numbers/hex_text.jsonl")) {
        const long long v = row["int"].integer();
        SCOPED_TRACE(v);
        // The conversion wraps negative numbers modulo 2^32, so -1 is passed as 0xFFFFFFFF.
        EXPECT_EQ(row["hex_text"].str(), hexText(static_cast<std::uint32_t>(v)));
    }
}

TEST(NumberText, HalfUpOnTheExactValueNotTiesToEven) {
    // Exact ties at the 16th digit round up; values a hair below a tie round down.
    struct Case {
        const char* name;
        double value;
        const char* text;
    };
    // The second case shows rounding in two steps: 0.12345678901234549 becomes .1234567890123455
    // at 16 digits, and its final 5 then rounds up to .123456789012346, where going straight to 15
    // digits would end in 5. The smallest normal double shows that trailing zeros are dropped:
    // 2.22507385850720 loses its last digit.
    const Case cases[] = {
        {"exact tie 1125899906842619.5", 1125899906842619.5, " 1.12589990684262D+15"},
        {"16-digit form ending in 5 rounds up", 0.12345678901234549, " .123456789012346"},
        {"run of nines carries into the exponent", 999999999999999.5, " 1D+15"},
        {"largest double", std::numeric_limits<double>::max(), " 1.79769313486232D+308"},
        {"smallest normal", std::numeric_limits<double>::min(), " 2.2250738585072D-308"},
        {"10^15 - 1 in full", 999999999999999.0, " 999999999999999"},
        {"4/3 x 10^15", 4.0 / 3.0 * 1e15, " 1.33333333333333D+15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, numberText(c.value));
    }
}

// Fast-math start-up code linked into a program turns on flush-to-zero: subnormal operands
// then count as 0 and subnormal results become 0, and the smallest double prints as " 0".
TEST(NumberText, SubnormalsAreNotFlushedToZero) {
    volatile double smallest = 0x1p-1074;
    volatile double smallestNormal = 0x1p-1022;
    // Bits are compared, not doubles, because a processor that treats subnormals as 0 could also
    // find a flushed result equal to the expected one. This line tests a subnormal operand, the
    // next a subnormal result.
    EXPECT_EQ(bitsOf(0x1p-1073), bitsOf(smallest * 2));
    EXPECT_EQ(bitsOf(0x1p-1023), bitsOf(smallestNormal / 2));
    EXPECT_EQ(" 4.94065645841247D-324", numberText(smallest));
}

TEST(FormattedField, PatternTableAndOverflow) {
    struct Case {
        const char* pattern;
        double value;
        std::string text;
    };
    // Rounding comes before the width check: 99.99995 becomes 100.0000, which needs three places
    // where the pattern has two, so it is written in full behind a % mark. The minus needs a place
    // too, so -10 overflows. Blanks in the pattern are literal and stay ahead of the mark. 1e300
    // is filled up with zeros, not with the digits of its binary value.
    const Case cases[] = {
        {"##.####%", 0, " 0.0000%"},
        {"##.####%", 0.00005, " 0.0001%"},
        {"##.####%", 9.99995, "10.0000%"},
        {"##.####%", 99.99995, "%100.0000%"},
        {"##.####%", 100, "%100.0000%"},
        {"##.####%", -0.5, "-0.5000%"},
        {"##.####%", -10, "%-10.0000%"},
        {"  #.##########", 0.12345678905, "  0.1234567891"},
        {"  #.##########", 0.99999999995, "  1.0000000000"},
        {"  #.##########", -0.25, "  -.2500000000"},
        {"  #.##########", -0.00000000001, "  -.0000000000"},
        {"  #.##########", -0.99999999995, "  %-1.0000000000"},
        {"  #.##########", 10, "  %10.0000000000"},
        {"  #.##########", 1e300, "  %1" + std::string(300, '0') + ".0000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + std::to_string(c.value));
        EXPECT_EQ(c.text, formattedField(c.pattern, c.value));
    }
}

TEST(RecordLine, TextsQuotedRealsWithoutLeadingBlank) {
    EXPECT_EQ("\"abc\",-2.5\r\n", recordLine({std::string("abc"), -2.5}));
    EXPECT_EQ("\"Key   M     = \",.5\r\n", recordLine({std::string("Key   M     = "), 0.5}));
    // A quote inside a text is written as it stands, neither doubled nor escaped, and an empty
    // text still yields its pair of quotes.
    EXPECT_EQ("\"a,\"b\",1D+15,\"\"\r\n", recordLine({std::string("a,\"b"), 1e15, std::string()}));
    EXPECT_EQ("\r\n", recordLine({}));
}

}  // namespace
}  // namespace qv
