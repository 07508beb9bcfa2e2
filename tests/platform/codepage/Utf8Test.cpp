/*
 * Pins the UTF-8 encoder to literal bytes, then uses it to feed the reader. Every scalar value
 * must survive the round trip, and a table of broken or cut sequences fixes how the reader tells
 * Invalid from Incomplete and how many bytes it reports for each.
 */
#include "platform/codepage/Utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// The pairs 7F/80, 7FF/800 and FFFF/10000 sit on both sides of each change in length.
TEST(Utf8, EncodesEachLengthAtItsBoundaries) {
    struct Case {
        char32_t codePoint;
        std::string bytes;
    };
    const Case cases[] = {
        {U'\0', std::string(1, '\0')},
        {U'A', "A"},
        {0x7F, "\x7f"},
        {0x80, "\xc2\x80"},
        {U'\u00e9', "\xc3\xa9"},
        {0x7FF, "\xdf\xbf"},
        {0x800, "\xe0\xa0\x80"},
        {U'\u2554', "\xe2\x95\x94"},
        {U'\u28ff', "\xe2\xa3\xbf"},
        {0xFFFF, "\xef\xbf\xbf"},
        {0x10000, "\xf0\x90\x80\x80"},
        {0x10FFFF, "\xf4\x8f\xbf\xbf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.codePoint));
        EXPECT_EQ(c.bytes, utf8(c.codePoint));
        // Starts from a filled string to show that appendUtf8 adds to it and does not overwrite
        // it.
        std::string appended = "x";
        appendUtf8(appended, c.codePoint);
        EXPECT_EQ("x" + c.bytes, appended);
    }
}

TEST(Utf8, ReadsBackEveryScalarValue) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates are not scalar values and have no UTF-8 form; the table below has one
        // refused.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        // The extra "z" shows that the length stops at the character's own end, hence size() - 1
        // below.
        const std::string bytes = utf8(c) + "z";
        const Utf8Char got = readUtf8(bytes);
        // ASSERT ends the test at the first bad value, where EXPECT could report over a million.
        ASSERT_EQ(Utf8Char::Complete, got.status) << static_cast<unsigned>(c);
        ASSERT_EQ(c, got.codePoint);
        ASSERT_EQ(bytes.size() - 1, got.length);
    }
}

// Incomplete means the bytes so far could still begin a character, and its length counts them all.
// Invalid counts only the bytes that fitted, at least one: E2 95 "a" gives 2, so reading can
// resume at the "a", while E0 80 AF gives 1 because 80 may not follow E0.
TEST(Utf8, RefusesWhatIsNotUtf8AndWaitsForWhatIsUnfinished) {
    struct Case {
        const char* what;
        std::string bytes;
        Utf8Char::Status status;
        std::size_t length;
    };
    const Case cases[] = {
        {"stray continuation byte", "\x80", Utf8Char::Invalid, 1},
        {"C0 can only be overlong", "\xc0\xaf", Utf8Char::Invalid, 1},
        {"C1 can only be overlong", "\xc1\xbf", Utf8Char::Invalid, 1},
        {"overlong slash in three bytes", "\xe0\x80\xaf", Utf8Char::Invalid, 1},
        {"overlong U+07FF in three bytes: E0 takes A0 and up", "\xe0\x9f\xbf", Utf8Char::Invalid, 1},
        {"overlong in four bytes", "\xf0\x8f\xbf\xbf", Utf8Char::Invalid, 1},
        {"surrogate", "\xed\xa0\x80", Utf8Char::Invalid, 1},
        {"past U+10FFFF", "\xf4\x90\x80\x80", Utf8Char::Invalid, 1},
        {"F5 and above are no lead", "\xf5\x80\x80\x80", Utf8Char::Invalid, 1},
        {"FF", "\xff", Utf8Char::Invalid, 1},
        {"Latin-1 e acute before a dot", "\xe9.txt", Utf8Char::Invalid, 1},
        {"ASCII cuts a sequence", "\xc3" "a", Utf8Char::Invalid, 1},
        {"cut after a right continuation", "\xe2\x95" "a", Utf8Char::Invalid, 2},
        {"cut in the fourth byte", "\xf0\x9f\x98" "a", Utf8Char::Invalid, 3},
        {"two-byte lead alone", "\xc3", Utf8Char::Incomplete, 1},
        {"three-byte lead and one", "\xe2\x95", Utf8Char::Incomplete, 2},
        {"four-byte lead and two", "\xf0\x9f\x98", Utf8Char::Incomplete, 3},
        {"E0 lead alone may still be right", "\xe0", Utf8Char::Incomplete, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Utf8Char got = readUtf8(c.bytes);
        EXPECT_EQ(c.status, got.status);
        EXPECT_EQ(c.length, got.length);
    }
}

}  // namespace
}  // namespace qv
