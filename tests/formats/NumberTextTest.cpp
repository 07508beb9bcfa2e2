#include "formats/NumberText.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/RuntimeFailure.hpp"
#include "formats/Json.hpp"

namespace qv {
namespace {

using test::bitsOf;
using test::fromBits;
using test::readJsonLines;

const std::string kData = QV_TEST_DATA;

TEST(NumberTextVectors, RealsInEveryForm) {
    const auto rows = readJsonLines(kData + "/numbers/number_text.jsonl");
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
        EXPECT_EQ(row["number_text"].str(), numberText(static_cast<std::int32_t>(v)));
        EXPECT_EQ(row["printed"].str(), printedNumber(static_cast<std::int32_t>(v)));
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

TEST(FormattedField, PatternTableAndOverflow) {
    struct Case {
        const char* pattern;
        double value;
        std::string text;
    };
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
    EXPECT_EQ("\"a,\"b\",1D+15,\"\"\r\n", recordLine({std::string("a,\"b"), 1e15, std::string()}));
    EXPECT_EQ("\r\n", recordLine({}));
}

TEST(NumberReadingVectors, ValuesStopsAndOverflow) {
    const auto rows = readJsonLines(kData + "/reading/number_reading.jsonl");
    ASSERT_GT(rows.size(), 50u);
    for (const auto& row : rows) {
        const std::string text = row["text"].str();
        const auto start = static_cast<std::size_t>(row["start"].integer());
        SCOPED_TRACE("[" + text + "] from " + std::to_string(start));
        if (row.has("error")) {
            try {
                readNumber(text, start);
                ADD_FAILURE() << "no failure";
            } catch (const RuntimeFailure& f) {
                EXPECT_STREQ(row["error"].str().c_str(), f.what());
            }
            continue;
        }
        const NumberReading r = readNumber(text, start);
        EXPECT_EQ(row["bits"].str(), bitsOf(r.value));
        EXPECT_EQ(static_cast<std::size_t>(row["stop"].integer()), r.stop);
    }
}

TEST(NumberReading, EdgesOfTheGrammar) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t start;
        double value;
        std::size_t stop;
    };
    const Case cases[] = {
        {"empty text", "", 1, 0, 1},
        {"start past the end", "12", 5, 0, 3},
        {"sign alone", "-", 1, 0, 2},
        {"second sign stops", "+-5", 1, 0, 2},
        {"point alone", ".x", 1, 0, 2},
        {"exponent needs a mantissa digit", "E5", 1, 0, 1},
        {"exponent without digits", "2Ex", 1, 2, 3},
        {"exponent sign only once", "2E+-3", 1, 2, 4},
        {"point after the exponent stops", "2E1.5", 1, 20, 4},
        {"CR before the number is not skipped", "\r5", 1, 0, 1},
        {"negative zero reads as zero", "-0", 1, 0, 3},
        {"leading zeros do not count as significant", std::string(24, '0') + "1.5", 1, 1.5, 28},
        // 1 + 1.12e-16 lies above half a unit of 1 (1.1102e-16), 1 + 1.11e-16 below it.
        {"the 19th digit decides the rounding", "1.000000000000000112", 1, std::nextafter(1.0, 2.0), 21},
        {"a 20th digit does not round", "1.0000000000000001119", 1, 1, 22},
        {"huge exponent of a zero mantissa", "0E99999999999999999999", 1, 0, 23},
        {"huge negative exponent underflows to zero", "7E-99999999999999999999", 1, 0, 24},
        {"long hexadecimal", "&H" + std::string(20, 'F'), 1, std::ldexp(1.0, 80), 23},
        {"ampersand without H", "&5", 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NumberReading r = readNumber(c.text, c.start);
        EXPECT_EQ(bitsOf(c.value), bitsOf(r.value));
        EXPECT_EQ(c.stop, r.stop);
    }
    EXPECT_THROW(readNumber("9E99999999999999999999"), RuntimeFailure);
    EXPECT_THROW(readNumber("&H" + std::string(300, 'F')), RuntimeFailure);
}

TEST(NumberReading, PrintedTextReadsBackToFifteenDigits) {
    // Every number text reads back as the value rounded to 15 significant digits.
    const double values[] = {1.0 / 3, -2.0 / 3, 1e-310, 123456789012345678.0, 6.02214076e23, -1e-200, 0.1};
    for (const double v : values) {
        SCOPED_TRACE(v);
        const double back = readNumber(numberText(v)).value;
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.14e", v);
        EXPECT_EQ(bitsOf(std::strtod(expected, nullptr)), bitsOf(back));
    }
}

TEST(TypedItemVectors, NumbersAndTexts) {
    for (const auto& row : readJsonLines(kData + "/reading/typed_items.jsonl")) {
        const std::string line = row["line"].str();
        SCOPED_TRACE(row["kind"].str() + " [" + line + "]");
        if (row["kind"].str() == "number") {
            const TypedNumber t = typedNumberItem(line);
            if (row["valid"].boolean) {
                EXPECT_EQ(ItemStatus::Valid, t.status);
                EXPECT_EQ(row["bits"].str(), bitsOf(t.value));
            } else if (row["answer"].str() == "Overflow") {
                EXPECT_EQ(ItemStatus::Overflow, t.status);
            } else {
                EXPECT_EQ(ItemStatus::Invalid, t.status);
            }
        } else {
            const auto t = typedTextItem(line);
            if (row["valid"].boolean) {
                ASSERT_TRUE(t.has_value());
                EXPECT_EQ(row["text"].str(), *t);
            } else {
                EXPECT_FALSE(t.has_value());
            }
        }
    }
}

}  // namespace
}  // namespace qv
