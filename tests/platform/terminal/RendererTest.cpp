#include "platform/terminal/Renderer.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "platform/codepage/Cp437.hpp"

namespace qv {
namespace {

// A small model of the terminal side: cursor positioning, SGR colours, cursor visibility
// and UTF-8 text with the pending wrap after the last column. It turns the renderer's
// output back into cells, so the tests check what a terminal would show.
struct VirtualTerminal {
    struct Glyph {
        char32_t ch = U' ';
        int fg = 37, bg = 40;
    };
    std::vector<Glyph> cells = std::vector<Glyph>(kRows * kColumns);
    int row = 1, column = 1;
    bool pendingWrap = false;
    bool cursorVisible = true;
    int fg = 37, bg = 40;
    int glyphsWritten = 0;

    Glyph& at(int r, int c) { return cells[(r - 1) * kColumns + (c - 1)]; }

    void feed(const std::string& bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            const unsigned char b = static_cast<unsigned char>(bytes[i]);
            if (b == 0x1b) {
                ASSERT_LT(i + 1, bytes.size());
                ASSERT_EQ('[', bytes[i + 1]) << "only CSI sequences are expected";
                std::size_t j = i + 2;
                std::string params;
                while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7e)) params += bytes[j++];
                ASSERT_LT(j, bytes.size()) << "unterminated sequence";
                csi(params, bytes[j]);
                i = j + 1;
                continue;
            }
            ASSERT_GE(b, 0x20) << "control byte in output";
            std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
            for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
            put(c);
            i += length;
        }
    }
    void put(char32_t c) {
        if (pendingWrap) {
            pendingWrap = false;
            column = 1;
            if (row < kRows) ++row;
        }
        at(row, column) = Glyph{c, fg, bg};
        ++glyphsWritten;
        if (column == kColumns) pendingWrap = true;
        else ++column;
    }
    void csi(const std::string& params, char final) {
        if (params == "?25" && final == 'l') { cursorVisible = false; return; }
        if (params == "?25" && final == 'h') { cursorVisible = true; return; }
        std::vector<int> n;
        std::size_t start = 0;
        while (start <= params.size()) {
            const std::size_t semi = params.find(';', start);
            const std::string part = params.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
            n.push_back(part.empty() ? 0 : std::stoi(part));
            if (semi == std::string::npos) break;
            start = semi + 1;
        }
        if (final == 'H') {
            ASSERT_EQ(2u, n.size());
            row = n[0];
            column = n[1];
            pendingWrap = false;
        } else if (final == 'm') {
            for (int v : n) {
                if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) fg = v;
                else if (v >= 40 && v <= 47) bg = v;
                else ADD_FAILURE() << "unexpected SGR " << v;
            }
        } else {
            ADD_FAILURE() << "unexpected sequence final " << final;
        }
    }
};

Screen sampleScreen() {
    Screen s;
    const std::string text = "Welcome \xC9\xCD\xBB \x01 \x7f \xE1\xFB";
    for (std::size_t i = 0; i < text.size(); ++i) s.at(2, 20 + static_cast<int>(i)).ch = static_cast<unsigned char>(text[i]);
    for (int c = 1; c <= kColumns; ++c) s.at(25, c) = Cell{static_cast<unsigned char>('0' + c % 10), 14, 1};
    s.at(10, 80) = Cell{'Z', 15, 4};
    s.at(11, 1) = Cell{'A', 8, 6};
    s.cursorRow = 5;
    s.cursorColumn = 7;
    return s;
}

// What a PC cell looks like on the ANSI terminal.
void expectShows(VirtualTerminal& vt, const Screen& s) {
    static const int ansiFg[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
    static const int ansiBg[8] = {40, 44, 42, 46, 41, 45, 43, 47};
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kColumns; ++c) {
            const Cell& want = s.at(r, c);
            const auto& got = vt.at(r, c);
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            ASSERT_EQ(cp437ToUnicode(want.ch), got.ch);
            ASSERT_EQ(ansiFg[want.fg], got.fg);
            ASSERT_EQ(ansiBg[want.bg], got.bg);
        }
}

TEST(RenderChanges, FullRepaintShowsEveryCellWithItsGlyphAndColours) {
    const Screen s = sampleScreen();
    VirtualTerminal vt;
    // Start from garbage so that every cell must be drawn.
    for (auto& g : vt.cells) g = {U'#', 31, 41};
    vt.feed(renderChanges(unknownScreen(), s));
    expectShows(vt, s);
    EXPECT_EQ(kRows * kColumns, vt.glyphsWritten);
    EXPECT_EQ(5, vt.row);
    EXPECT_EQ(7, vt.column);
    EXPECT_TRUE(vt.cursorVisible);
}

TEST(RenderChanges, PaletteMapsOntoAnsi) {
    struct Case { int fg, bg; std::string sgr; };
    const Case cases[] = {
        {0, 0, "\x1b[30;40m"}, {1, 1, "\x1b[34;44m"}, {2, 2, "\x1b[32;42m"}, {3, 3, "\x1b[36;46m"},
        {4, 4, "\x1b[31;41m"}, {5, 5, "\x1b[35;45m"}, {6, 6, "\x1b[33;43m"}, {7, 7, "\x1b[37;47m"},
        {8, 0, "\x1b[90;40m"}, {9, 0, "\x1b[94;40m"}, {12, 0, "\x1b[91;40m"}, {14, 1, "\x1b[93;44m"},
        {15, 1, "\x1b[97;44m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fg << " on " << c.bg);
        Screen next;
        next.at(3, 3) = Cell{'x', static_cast<std::uint8_t>(c.fg), static_cast<std::uint8_t>(c.bg)};
        const std::string out = renderChanges(Screen{}, next);
        EXPECT_NE(std::string::npos, out.find(c.sgr + "x")) << testing::PrintToString(out);
    }
}

TEST(RenderChanges, DrawsOnlyWhatChanged) {
    const Screen before = sampleScreen();
    Screen after = before;
    after.at(2, 20).ch = 'w';
    after.at(2, 21).ch = 'E';
    after.at(17, 40) = Cell{0xB2, 12, 2};
    VirtualTerminal vt;
    vt.feed(renderChanges(unknownScreen(), before));
    vt.glyphsWritten = 0;
    const std::string out = renderChanges(before, after);
    EXPECT_EQ(0u, out.rfind("\x1b[?25l", 0)) << "cursor hidden while drawing";
    vt.feed(out);
    expectShows(vt, after);
    EXPECT_EQ(3, vt.glyphsWritten);
    EXPECT_TRUE(vt.cursorVisible);
}

TEST(RenderChanges, BridgesShortGapsAndJumpsOverLongOnes) {
    Screen before;
    Screen after = before;
    after.at(5, 10).ch = 'a';
    after.at(5, 13).ch = 'b';  // two unchanged blanks between: written again
    after.at(5, 30).ch = 'c';  // far off: a jump
    after.at(6, 1) = Cell{'d', 7, 0};
    after.at(6, 3) = Cell{'e', 7, 0};
    // Unchanged between them but in other colours: rewriting it would need two pen changes.
    before.at(6, 2) = Cell{' ', 7, 1};
    after.at(6, 2) = before.at(6, 2);
    VirtualTerminal vt;
    vt.feed(renderChanges(unknownScreen(), before));
    vt.glyphsWritten = 0;
    const std::string out = renderChanges(before, after);
    EXPECT_NE(std::string::npos, out.find("a  b")) << testing::PrintToString(out);
    EXPECT_NE(std::string::npos, out.find("\x1b[5;30Hc")) << testing::PrintToString(out);
    EXPECT_NE(std::string::npos, out.find("\x1b[6;3He")) << testing::PrintToString(out);
    vt.feed(out);
    expectShows(vt, after);
    EXPECT_EQ(7, vt.glyphsWritten);  // a, two blanks, b, c, d, e
}

TEST(RenderChanges, NothingChangedWritesNothing) {
    const Screen s = sampleScreen();
    EXPECT_EQ("", renderChanges(s, s));
}

TEST(RenderChanges, CursorMoveAloneIsOnePositioning) {
    const Screen s = sampleScreen();
    Screen moved = s;
    moved.cursorRow = 25;
    moved.cursorColumn = 1;
    EXPECT_EQ("\x1b[25;1H", renderChanges(s, moved));
}

TEST(RenderChanges, CursorPastTheLastColumnShowsAtColumn80) {
    Screen s;
    Screen next = s;
    next.at(4, 80).ch = 'q';
    next.at(5, 1).ch = 'r';  // after column 80 the terminal's position must be set again
    next.cursorRow = 4;
    next.cursorColumn = 81;
    VirtualTerminal vt;
    vt.feed(renderChanges(s, next));
    EXPECT_EQ(U'q', vt.at(4, 80).ch);
    EXPECT_EQ(U'r', vt.at(5, 1).ch);
    EXPECT_EQ(U' ', vt.at(5, 2).ch);
    EXPECT_EQ(4, vt.row);
    EXPECT_EQ(80, vt.column);
}

// The same cells sent three ways: as palette entries, as the PC's own RGB, and on a monochrome
// display, where colour 1 on 0 is underlined normal text and every pen starts afresh.
TEST(RenderChanges, ColoursInEachStyle) {
    struct Case {
        const char* name;
        TextStyle style;
        int fg, bg;
        std::string pen;
    };
    const Case cases[] = {
        {"palette yellow on blue", {}, 14, 1, "\x1b[93;44m"},
        {"exact yellow on blue", {ColourForm::Exact, false}, 14, 1, "\x1b[38;2;255;255;85;48;2;0;0;170m"},
        {"exact brown on black", {ColourForm::Exact, false}, 6, 0, "\x1b[38;2;170;85;0;48;2;0;0;0m"},
        {"monochrome text", {ColourForm::Palette, true}, 1, 0, "\x1b[0;4;37;40m"},
        {"monochrome bright text", {ColourForm::Palette, true}, 9, 0, "\x1b[0;4;97;40m"},
        {"monochrome other colour", {ColourForm::Palette, true}, 7, 0, "\x1b[0;37;40m"},
        {"monochrome blue on grey", {ColourForm::Palette, true}, 1, 7, "\x1b[0;34;47m"},
        {"monochrome exact", {ColourForm::Exact, true}, 1, 0, "\x1b[0;4;38;2;170;170;170;48;2;0;0;0m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        s.at(3, 5) = Cell{'A', static_cast<std::uint8_t>(c.fg), static_cast<std::uint8_t>(c.bg)};
        Screen shown = s;
        shown.at(3, 5).ch = 'B';
        EXPECT_EQ("\x1b[?25l\x1b[3;5H" + c.pen + "A\x1b[1;1H\x1b[?25h", renderChanges(shown, s, c.style));
    }
}

// The rows of the too-small message as the terminal shows them: the text after each
// positioning, which must be the start of the row after the last.
std::vector<std::string> tooSmallRows(const std::string& bytes) {
    const std::string clear = "\x1b[0m\x1b[H\x1b[2J";
    EXPECT_EQ(0u, bytes.find(clear));
    std::vector<std::string> rows(1);
    for (std::size_t i = clear.size(); i < bytes.size();) {
        if (bytes[i] != '\x1b') {
            rows.back() += bytes[i++];
            continue;
        }
        const std::size_t end = bytes.find('H', i);
        EXPECT_EQ(std::to_string(rows.size() + 1) + ";1", bytes.substr(i + 2, end - i - 2));
        rows.emplace_back();
        i = end + 1;
    }
    return rows;
}

TEST(TooSmallScreen, BreaksBetweenWordsAtEveryWidth) {
    const std::string words = "This program needs a terminal of at least 80 x 25 characters (this one is ";
    for (const int columns : {79, 60, 45, 40, 33, 20, 12}) {
        SCOPED_TRACE(columns);
        const std::string message = words + std::to_string(columns) + " x 24). Please make it larger.";
        const auto rows = tooSmallRows(tooSmallScreen(columns, 24));
        std::string joined;
        for (const auto& row : rows) {
            EXPECT_LE(row.size(), static_cast<std::size_t>(columns)) << row;
            EXPECT_FALSE(row.empty());
            if (!row.empty()) {
                EXPECT_NE(' ', row.front());
            }
            if (!joined.empty()) joined += ' ';
            joined += row;
        }
        // Rejoined at single blanks it is the message: no word was cut at a row's end.
        EXPECT_EQ(message, joined);
    }
}

TEST(TooSmallScreen, CutsOnlyAWordLongerThanARowAndKeepsToTheRows) {
    const auto rows = tooSmallRows(tooSmallScreen(6, 40));
    std::string letters;
    for (const auto& row : rows) {
        EXPECT_LE(row.size(), 6u) << row;
        for (char c : row)
            if (c != ' ') letters += c;
    }
    EXPECT_EQ("Thisprogramneedsaterminalofatleast80x25characters(thisoneis6x40).Pleasemakeitlarger.", letters);
    EXPECT_EQ(3u, tooSmallRows(tooSmallScreen(40, 3)).size());
}

TEST(Cp437, GlyphsAndTypedCharactersAgree) {
    EXPECT_EQ(U'\u2554', cp437ToUnicode(0xC9));
    EXPECT_EQ(U'\u00C7', cp437ToUnicode(0x80));
    EXPECT_EQ(U'\u263A', cp437ToUnicode(0x01));
    EXPECT_EQ(U' ', cp437ToUnicode(0x00));
    EXPECT_EQ("\xE2\x95\x94", cp437Utf8(0xC9));
    // Every glyph from 128 up types back as its own byte; the table has no duplicates.
    for (int b = 128; b < 256; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(std::optional<unsigned char>(static_cast<unsigned char>(b)), unicodeToCp437(cp437ToUnicode(static_cast<unsigned char>(b))));
    }
    EXPECT_EQ(std::nullopt, unicodeToCp437(U'\u263A'));  // glyph of a control byte
    EXPECT_EQ(std::nullopt, unicodeToCp437(U'\u20AC'));
    EXPECT_EQ(std::optional<unsigned char>('A'), unicodeToCp437(U'A'));
}

}  // namespace
}  // namespace qv
