#include "formats/StreamLine.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace qv {
namespace {

std::string written(double v) {
    char text[kLongestWholeDecimal];
    return std::string(text, writeWholeDecimal(text, v));
}

// The text the stream lines always had: the C library's, on an integer below 2^53 in
// magnitude (the value truncated) and on the value itself above.
std::string printed(double v) {
    if (v == 0) v = 0;
    char text[400];
    if (std::fabs(v) < 0x1p53) std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
    else std::snprintf(text, sizeof text, "%.0f", v);
    return text;
}

TEST(WholeDecimal, TheCLibraryTextForEdgesAndEveryScale) {
    const double kMax = std::numeric_limits<double>::max();
    const double cases[] = {0.0,   -0.0,      0.75,     -0.75,      1,         -1,        9,          10,
                            99,    100,       123456789, -987654321, 0x1p53 - 1, -(0x1p53 - 1), 0x1p53, -0x1p53,
                            0x1p53 + 2, 0x1p63, 0x1p64,   1e22,       1e23,      123.999,   kMax,       -kMax,
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const double v : cases) EXPECT_EQ(printed(v), written(v)) << v;
    EXPECT_EQ("nan", written(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ("-nan", written(-std::numeric_limits<double>::quiet_NaN()));
    // Every bit pattern's scale: random finite doubles of every exponent.
    std::mt19937_64 random(12345);
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) continue;
        ASSERT_EQ(printed(v), written(v)) << v;
    }
}

// The line of the triplet vector files: three numbers and the three state words' bits.
TEST(StreamLine, TheLayoutOfTheVectorFiles) {
    char text[kLongestStreamLine];
    const std::string line(text, writeStreamLine(text, {Triplet{12, -3, 0x1p60}, 1, -2.5, 0x1p60}));
    EXPECT_EQ("12 -3 1152921504606846976 3FF0000000000000 C004000000000000 43B0000000000000\n", line);
}

// A line's three numbers are written as writeWholeDecimal writes them, on both sides of the
// short way the line takes below 100.
TEST(StreamLine, TripletNumbersAsTheWholeDecimalsOnEachSideOfTheShortWay) {
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double cases[] = {0, -0.0, 0.5, 1, 9, 9.99, 10, 99, 99.5, 100, 100.5, 1000, -0.5, -1, -99, 0x1p53, kNaN, -kNaN,
                            std::numeric_limits<double>::infinity()};
    for (const double v : cases) {
        char text[kLongestStreamLine];
        const std::string line(text, writeStreamLine(text, {Triplet{v, v, v}, 0, 0, 0}));
        const std::string number = written(v);
        EXPECT_EQ(number + " " + number + " " + number + " 0000000000000000 0000000000000000 0000000000000000\n", line) << v;
    }
}

// Every form of the hexadecimal digits this build has, the portable one always (ARM and old
// i686 write with it): every nibble value at every place, and random words, against the C
// library's digits.
TEST(StreamLine, HexDigitsOfEachFormForEveryNibbleAtEveryPlace) {
    struct Form {
        const char* name;
        void (*write)(char*, std::uint64_t);
    } const kForms[] = {
        {"portable", detail::hexDigitsPortable},
#if defined(__SSE2__)
        {"SSE2", detail::hexDigitsSse2},
#endif
    };
    std::vector<std::uint64_t> words;
    for (int place = 0; place < 16; ++place)
        for (std::uint64_t nibble = 0; nibble < 16; ++nibble) words.push_back(nibble << (4 * place));
    std::mt19937_64 random(77);
    for (int i = 0; i < 1000; ++i) words.push_back(random());
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.name);
        for (const std::uint64_t w : words) {
            char expected[17], got[16];
            std::snprintf(expected, sizeof expected, "%016llX", static_cast<unsigned long long>(w));
            form.write(got, w);
            ASSERT_EQ(std::string(expected, 16), std::string(got, 16));
        }
    }
}

}  // namespace
}  // namespace qv
