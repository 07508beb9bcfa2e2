/*
 * Pins the limits on a source's length, a message's length and wording, and a block size by
 * calling each rule directly with values at and beyond its edges; the tests share no state.
 */
#include "crypt/InputRules.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/vectors/SampleKeys.hpp"

namespace qv {
namespace {

TEST(InputRules, SourceFitsUpToTheLargestAndTheReadLimitTellsOneMore) {
    EXPECT_TRUE(sourceFits(""));
    EXPECT_TRUE(sourceFits(std::string(kLargestSource, 's')));
    // A reader that stops at this limit must already hold too much, otherwise an oversized source
    // would pass as one that fits.
    EXPECT_FALSE(sourceFits(std::string(kSourceReadLimit, 's')));
}

// The message is cut before it is checked: only what reaches the file can clash with the
// header.
TEST(InputRules, MessageIsCutThenCheckedForTheHeaderWords) {
    struct Case {
        const char* name;
        std::string typed;
        std::string text;
        std::string_view word;
    };
    const std::string longest(kLongestMessage, 'm');
    const Case cases[] = {
        {"empty", "", "", ""},
        {"the longest kept whole", longest, longest, ""},
        {"one more cut away", longest + "x", longest, ""},
        {"a marker past the cut is no clash", longest + "({*})", longest, ""},
        {"a marker within", "see ({*}) here", "see ({*}) here", "({*})"},
        {"the name within", "by Quenvarlith", "by Quenvarlith", "Quenvarlith"},
        {"a marker ending on the last character kept", std::string(kLongestMessage - 5, 'm') + "({*})x",
         std::string(kLongestMessage - 5, 'm') + "({*})", "({*})"},
    };
    // An empty word means no clash. In the last row the five-character marker fills the final kept
    // places, so cutting the x must leave it detectable.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FittedMessage fitted = fitMessage(c.typed);
        EXPECT_EQ(c.text, fitted.text);
        EXPECT_EQ(c.word, fitted.headerWord);
    }
}

TEST(InputRules, BlockSizeFitsAWholeNumberFromOneTo1000) {
    for (const double size : {1.0, 16.0, 1000.0}) EXPECT_TRUE(blockSizeFits(sampleKeys(size))) << size;
    // 15.5 lies within the range and fails only for its fraction; 1001 is whole and fails only for
    // its size.
    for (const double size : {0.0, -16.0, 15.5, 1001.0}) EXPECT_FALSE(blockSizeFits(sampleKeys(size))) << size;
}

}  // namespace
}  // namespace qv
