/*
 * Checks the table that spells each byte value as eight binary digits, and the lookup from digits
 * back to the value. The fixture builds the table anew before each test.
 */
#include "engine/BitPatternTable.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

class BitPatterns : public ::testing::Test {
protected:
    void SetUp() override { buildBitPatternTable(table); }
    BitPatternTable table;
};

TEST_F(BitPatterns, PatternsMostSignificantBitFirst) {
    struct Case {
        int v;
        const char* text;
    } const kCases[] = {{0, "00000000"}, {1, "00000001"}, {5, "00000101"},
                        {128, "10000000"}, {170, "10101010"}, {255, "11111111"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(c.text, pattern(table, c.v));
    }
}

TEST_F(BitPatterns, JoinedTextIsEveryPatternAfterABlank) {
    // 256 groups of nine characters, a blank and eight digits, make 2304.
    ASSERT_EQ(2304u, table.joined.size());
    EXPECT_EQ(" 00000000 00000001", table.joined.substr(0, 18));
    EXPECT_EQ(" 11111111", table.joined.substr(2304 - 9));
    for (int v = 0; v < 256; ++v) {
        SCOPED_TRACE(v);
        // Group v starts at index 9 * v: for v = 2 the blank is at 18 and the digits at 19 to 26.
        EXPECT_EQ(' ', table.joined[9 * v]);
        EXPECT_EQ(pattern(table, v), table.joined.substr(9 * v + 1, 8));
    }
}

TEST_F(BitPatterns, ValueFindsTheGroupInTheJoinedText) {
    EXPECT_EQ(0, value(table, "00000000"));
    EXPECT_EQ(128, value(table, "10000000"));
    EXPECT_EQ(255, value(table, "11111111"));
    for (int v = 0; v < 256; ++v) EXPECT_EQ(v, value(table, pattern(table, v))) << v;
}

// Zero is also the value of 00000000, so the result alone does not tell a miss from a hit.
TEST_F(BitPatterns, GroupOccurringNowhereGivesZero) {
    EXPECT_EQ(0, value(table, "0000000x"));
    EXPECT_EQ(0, value(table, "00000000 00000000"));
    // The search is over the joined text, blanks included: "1 000000" first occurs where the
    // pattern of 1 ends and that of 2 begins, at p = 18, so (18 - 1) div 9 = 1.
    EXPECT_EQ(1, value(table, "1 000000"));
}

}  // namespace
}  // namespace qv
