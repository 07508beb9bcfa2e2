#include "formats/NumberReading.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/RuntimeFailure.hpp"
#include "formats/NumberText.hpp"
#include "support/checks/FailureOf.hpp"
#include "support/vectors/Json.hpp"

namespace qv {
namespace {

using test::bitsOf;
using test::readJsonLines;

const std::string kData = QV_TEST_DATA;

TEST(NumberReadingVectors, ValuesStopsAndOverflow) {
    const auto rows = readJsonLines(kData + "/reading/number_reading.jsonl");
    ASSERT_GT(rows.size(), 50u);
    for (const auto& row : rows) {
        const std::string text = row["text"].str();
        const auto start = static_cast<std::size_t>(row["start"].integer());
        SCOPED_TRACE("[" + text + "] from " + std::to_string(start));
        if (row.has("error")) {
            EXPECT_EQ(row["error"].str(), test::failureOf([&] { readNumber(text, start); }));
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
        {"no sign after an exponent digit", "1E5-3", 1, 1e5, 4},
        {"point after the exponent stops", "2E1.5", 1, 20, 4},
        {"CR before the number is not skipped", "\r5", 1, 0, 1},
        {"negative zero reads as zero", "-0", 1, 0, 3},
        {"leading zeros do not count as significant", std::string(24, '0') + "1.5", 1, 1.5, 28},
        // 1 + 1.12e-16 lies above half a unit of 1 (1.1102e-16), 1 + 1.11e-16 below it.
        {"the 19th digit decides the rounding", "1.000000000000000112", 1, std::nextafter(1.0, 2.0), 21},
        {"a 20th digit does not round", "1.0000000000000001119", 1, 1, 22},
        // 0.0625 + 6.94e-18 lies above half a unit of 0.0625 (6.939e-18); counting the zero
        // after the point as significant would cut the 4 and read 0.0625.
        {"zeros after the point do not count as significant", "0.06250000000000000694", 1,
         std::nextafter(0.0625, 1.0), 23},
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
