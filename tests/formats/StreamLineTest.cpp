#include "formats/StreamLine.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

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

}  // namespace
}  // namespace qv
