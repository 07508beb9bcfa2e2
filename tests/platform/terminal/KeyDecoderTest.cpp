#include "platform/terminal/KeyDecoder.hpp"

#include <gtest/gtest.h>

#include "platform/terminal/Keys.hpp"

namespace qv {
namespace {

struct KeyCase {
    const char* name;
    std::string bytes;
    bool moreMayCome;
    std::optional<std::string> key;
    std::size_t used;
};

// A key delivered from bytes.
KeyCase key(const char* name, std::string bytes, std::string k, std::size_t used, bool more = true) {
    return {name, std::move(bytes), more, std::move(k), used};
}
// Bytes dropped without a key.
KeyCase swallowed(const char* name, std::string bytes, std::size_t used, bool more = true) {
    return {name, std::move(bytes), more, std::nullopt, used};
}

TEST(DecodeKey, KnownKeysAndSequences) {
    const KeyCase cases[] = {
        key("printable", "a", "a", 1),
        key("printable before more", "ab", "a", 1),
        key("blank", " ", " ", 1),
        key("Enter is CR", "\r", kEnter, 1),
        key("LF is Enter too", "\n", kEnter, 1),
        key("Backspace as DEL", "\x7f", kBackspace, 1),
        key("Backspace as BS", "\x08", kBackspace, 1),
        key("Tab", "\t", kTab, 1),
        key("Ctrl+C", "\x03", kCtrlC, 1),
        key("other control byte", "\x01", "\x01", 1),
        key("lone Esc after silence", "\x1b", kEsc, 1, false),
        key("Esc then Esc", "\x1b\x1b", kEsc, 1),
        key("Esc then Enter", "\x1b\r", kEsc, 1),
        key("Up", "\x1b[A", kUp, 3),
        key("Down", "\x1b[B", kDown, 3),
        key("Right", "\x1b[C", kRight, 3),
        key("Left", "\x1b[D", kLeft, 3),
        key("Home CSI H", "\x1b[H", kHome, 3),
        key("End CSI F", "\x1b[F", kEnd, 3),
        key("Up SS3", "\x1bOA", kUp, 3),
        key("Home SS3", "\x1bOH", kHome, 3),
        key("End SS3", "\x1bOF", kEnd, 3),
        key("F1 SS3", "\x1bOP", kF1, 3),
        key("F4 SS3", "\x1bOS", scanKey(62), 3),
        key("F1 CSI with modifier", "\x1b[1;2P", kF1, 6),
        key("Home 1~", "\x1b[1~", kHome, 4),
        key("Ins 2~", "\x1b[2~", kIns, 4),
        key("Del 3~", "\x1b[3~", kDel, 4),
        key("End 4~", "\x1b[4~", kEnd, 4),
        key("PgUp 5~", "\x1b[5~", kPgUp, 4),
        key("PgDn 6~", "\x1b[6~", kPgDn, 4),
        key("Home 7~", "\x1b[7~", kHome, 4),
        key("End 8~", "\x1b[8~", kEnd, 4),
        key("F1 11~", "\x1b[11~", kF1, 5),
        key("F5 15~", "\x1b[15~", scanKey(63), 5),
        key("F6 17~", "\x1b[17~", scanKey(64), 5),
        key("F10 21~", "\x1b[21~", kF10, 5),
        key("F11 23~", "\x1b[23~", kF11, 5),
        key("F12 24~", "\x1b[24~", kF12, 5),
        key("Del with Ctrl modifier", "\x1b[3;5~", kDel, 6),
        key("Up with Shift modifier", "\x1b[1;2A", kUp, 6),
        key("SS3 with modifier", "\x1bO2P", kF1, 4),
        key("Linux console F1", "\x1b[[A", kF1, 4),
        key("Linux console F5", "\x1b[[E", scanKey(63), 4),
        key("sequence then a key", "\x1b[Ax", kUp, 3),
        key("e acute in UTF-8", "\xc3\xa9", "\x82", 2),
        key("box corner in UTF-8", "\xe2\x95\x94", "\xc9", 3),
        key("no-break space", "\xc2\xa0", "\xff", 2),
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t used = 99;
        EXPECT_EQ(c.key, decodeKey(c.bytes, used, c.moreMayCome));
        EXPECT_EQ(c.used, used);
    }
}

TEST(DecodeKey, SwallowsWhatNamesNoKey) {
    const KeyCase cases[] = {
        swallowed("unknown tilde number", "\x1b[99~x", 5),
        swallowed("F-key gap 16~", "\x1b[16~", 5),
        swallowed("unknown final", "\x1b[5Z", 4),
        swallowed("device attributes reply", "\x1b[?62;4;22c", 11),
        swallowed("secondary attributes reply", "\x1b[>41;330;0c", 12),
        swallowed("unknown SS3", "\x1bOz", 3),
        swallowed("Linux console beyond E", "\x1b[[Z", 4),
        swallowed("Alt with a letter", "\x1bx", 2),
        swallowed("NUL", std::string(1, '\0'), 1),
        swallowed("control byte breaks a sequence", "\x1b[1\r", 3),
        swallowed("truncated CSI after silence", "\x1b[1;", 4, false),
        swallowed("truncated SS3 after silence", "\x1bO", 2, false),
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t used = 99;
        EXPECT_EQ(c.key, decodeKey(c.bytes, used, c.moreMayCome));
        EXPECT_EQ(c.used, used);
    }
}

TEST(DecodeKey, WaitsForTheRestWhileMoreMayCome) {
    const char* const cases[] = {"\x1b", "\x1b[", "\x1b[1", "\x1b[1;5", "\x1bO", "\x1b[[", "\xc3", "\xe2\x95"};
    for (const std::string bytes : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        std::size_t used = 99;
        EXPECT_EQ(std::nullopt, decodeKey(bytes, used, true));
        EXPECT_EQ(0u, used);
    }
    std::size_t used = 99;
    EXPECT_EQ(std::nullopt, decodeKey("", used, true));
    EXPECT_EQ(0u, used);
}

TEST(DecodeKey, RefusesCharactersOutsideTheCodePage) {
    const KeyCase cases[] = {
        key("euro sign", "\xe2\x82\xac", "", 3),
        key("emoji", "\xf0\x9f\x98\x80", "", 4),
        key("smiley glyph is display only", "\xe2\x98\xba", "", 3),
        key("stray continuation byte", "\x80" "a", "", 1),
        key("Latin-1 byte, not UTF-8", "\xe9" "a", "", 1),
        key("broken sequence keeps the next key", "\xc3" "a", "", 1),
        key("truncated after silence", "\xe2\x82", "", 2, false),
        key("overlong slash is no slash", "\xe0\x80\xaf", "", 1),
        key("surrogate", "\xed\xa0\x80", "", 1),
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t used = 99;
        EXPECT_EQ(c.key, decodeKey(c.bytes, used, c.moreMayCome));
        EXPECT_EQ(c.used, used);
    }
}

TEST(DecodeKey, DecodesATypedStreamKeyByKey) {
    // Keys typed ahead arrive in one read; each is taken in order.
    const std::string stream = "y\x1b[A\xc3\xbc\x1b[21~\x7f\r";
    const std::vector<std::string> expected = {"y", kUp, "\x81", kF10, kBackspace, kEnter};
    std::vector<std::string> got;
    std::string_view rest = stream;
    while (!rest.empty()) {
        std::size_t used = 0;
        auto k = decodeKey(rest, used, false);
        ASSERT_GT(used, 0u);
        if (k) got.push_back(*k);
        rest.remove_prefix(used);
    }
    EXPECT_EQ(expected, got);
}

TEST(NextInput, RepliesComeBeforeKeysAndNothingIsLeftUndecided) {
    using K = Input::Kind;
    struct Case {
        const char* name;
        std::string bytes;
        bool moreMayCome;
        Input expected;
    };
    const Case cases[] = {
        {"nothing", "", true, {K::None, 0, ""}},
        {"nothing, finally", "", false, {K::None, 0, ""}},
        {"a key", "ab", true, {K::Key, 1, "a"}},
        {"a sequence", "\x1b[A", true, {K::Key, 3, kUp}},
        {"a reply before a key", "\x1b[?62;4cx", true, {K::Reply, 8, ""}},
        {"a colour reply", "\x1b]4;1;rgb:cd/00/00\x1b\\", true, {K::Reply, 20, ""}},
        {"a reply cut short waits", "\x1b[?62;4", true, {K::Wait, 0, ""}},
        // The rest will not come: no reply, so it is read as a key (here swallowed bytes).
        {"a reply cut short, finally", "\x1b[?62;4", false, {K::Swallowed, 7, ""}},
        {"a lone Esc waits", "\x1b", true, {K::Wait, 0, ""}},
        {"a lone Esc, finally", "\x1b", false, {K::Key, 1, kEsc}},
        {"an unknown sequence", "\x1b[99~z", true, {K::Swallowed, 5, ""}},
        {"a character the code page lacks", "\xe2\x82\xac", true, {K::Refused, 3, ""}},
        {"a NUL", std::string(1, '\0'), true, {K::Swallowed, 1, ""}},
        {"Ctrl+C is a key here", "\x03", true, {K::Key, 1, kCtrlC}},
        {"the start of a paste", "\x1b[200~7y", true, {K::PasteStart, 6, ""}},
        {"the start of a paste cut short waits", "\x1b[200", true, {K::Wait, 0, ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Input got = nextInput(c.bytes, c.moreMayCome);
        EXPECT_EQ(int(c.expected.kind), int(got.kind));
        EXPECT_EQ(c.expected.used, got.used);
        EXPECT_EQ(c.expected.key, got.key);
    }
}

// Inside a paste every byte is text up to the paste's end, keys and sequences included.
TEST(ReadPaste, TextUpToItsEndEvenWhenTheEndComesInPieces) {
    struct Case {
        const char* name;
        std::string bytes;
        bool moreMayCome;
        PasteChunk expected;
    };
    const Case cases[] = {
        {"text and the end", "7 years\x1b[201~z", true, {7, 13, true}},
        {"keys and sequences are text", "\r\x03\x1b[A\x1b[201~", true, {5, 11, true}},
        {"the end alone", "\x1b[201~", true, {0, 6, true}},
        {"no end yet", "see ", true, {4, 4, false}},
        {"the start of the end is kept", "see\x1b[20", true, {3, 3, false}},
        {"an Esc that may start the end is kept", "see\x1b", true, {3, 3, false}},
        {"what cannot start the end is text", "see\x1b[3", true, {6, 6, false}},
        {"nothing more comes: all is text", "see\x1b[20", false, {7, 7, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, readPaste(c.bytes, c.moreMayCome));
    }
}

TEST(ReadPaste, PastedUtf8BecomesCodePageTextWithoutWhatItLacks) {
    std::size_t refused = 9;
    EXPECT_EQ("caf\x82 \x9c" "5", pasteToCp437("caf\xc3\xa9 \xc2\xa3" "5", refused));
    EXPECT_EQ(0u, refused);
    EXPECT_EQ("ab", pasteToCp437("a\xe2\x82\xac\xff" "b", refused));  // the euro sign, a stray byte
    EXPECT_EQ(2u, refused);
}

}  // namespace
}  // namespace qv
