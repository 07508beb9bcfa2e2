/*
 * Checks how a 640 by 350 pixel screen is shown as 25 rows of 80 braille characters. The first
 * tests set single pixels and ask for the dot bits of a cell directly. The last one draws pixels
 * and text, renders a whole frame to a string, and has a small terminal emulator turn that string
 * back into a grid of characters and colours, so the checks concern what a viewer would see rather
 * than the exact bytes.
 */
#include "platform/graphics/BrailleRenderer.hpp"
#include "platform/codepage/Cp437.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>
#include <string_view>

namespace qv {
namespace {

TEST(BrailleRenderer, EachPixelSetsTheDotThatCoversIt) {
    struct Case {
        const char* name;
        // Pixels count from 0 and cells from 1. A cell is 8 by 14 pixels, and its 14 rows split
        // into dot rows of 4, 3, 4 and 3. Pixel (38, 348) is in cell column 38 / 8 + 1 = 5 and
        // cell row 348 / 14 + 1 = 25; the remainders 6 and 12 pick the right dot column and the
        // last dot row, 0x80.
        int column, row;  // pixel
        int cellRow, cellColumn;
        std::uint8_t dots;
    };
    const Case cases[] = {
        {"top left pixel: dot 1", 0, 0, 1, 1, 0x01},
        {"row 3 is still the first dot row", 3, 3, 1, 1, 0x01},
        {"row 4 starts dot 2", 0, 4, 1, 1, 0x02},
        {"row 6 ends dot 2", 2, 6, 1, 1, 0x02},
        {"rows 7-10: dot 3", 1, 10, 1, 1, 0x04},
        {"rows 11-13: dot 7", 0, 11, 1, 1, 0x40},
        {"column 4 is the right dot column: dot 4", 4, 0, 1, 1, 0x08},
        {"dot 5", 5, 5, 1, 1, 0x10},
        {"dot 6", 6, 8, 1, 1, 0x20},
        {"bottom right of a cell: dot 8", 7, 13, 1, 1, 0x80},
        {"next cell down", 0, 14, 2, 1, 0x01},
        {"next cell across", 8, 0, 1, 2, 0x01},
        {"bottom right pixel of the screen", 639, 349, 25, 80, 0x80},
        {"column 38 row 348 (Block Size 16, one hit)", 38, 348, 25, 5, 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphicsScreen g;
        setGraphicsColours(g, 15, 1);
        clearGraphics(g);
        g.at(c.column, c.row) = 15;
        EXPECT_EQ(c.dots, brailleDots(g, c.cellRow, c.cellColumn));
        // The other 1999 cells must stay empty, which catches a cell that reads pixels beyond its
        // own edge.
        int others = 0;
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column)
                if ((row != c.cellRow || column != c.cellColumn) && brailleDots(g, row, column) != 0) ++others;
        EXPECT_EQ(0, others) << "a pixel set dots in another cell";
    }
}

TEST(BrailleRenderer, AnyColourButTheBackgroundSetsADot) {
    GraphicsScreen g;
    setGraphicsColours(g, 15, 1);
    clearGraphics(g);
    g.at(0, 0) = 0;  // black on a blue background is still drawn
    g.at(4, 13) = 1; // the background colour itself is not
    // Pixel (4, 13) belongs to dot 8, so counting it as drawn would give 0x81.
    EXPECT_EQ(0x01, brailleDots(g, 1, 1));
}

// Reads a frame back into 25 rows of 80 cells: the code point and the SGR colours in force.
struct ShownCell {
    // Colours are SGR codes, not palette numbers; -1 means no colour sequence came before the
    // character.
    unsigned codePoint = 0;
    int fg = -1, bg = -1;
};
struct ShownFrame {
    std::array<std::array<ShownCell, 80>, 25> cells{};
    // Counts every character sent to a row, including those past column 80 that are not stored.
    std::array<int, 25> written{};
    bool reset = false;
};

// Keeps a cursor and the current colours while it scans: an H sequence moves the cursor, an m
// sequence changes the colours, and anything else is a character stored with that state.
ShownFrame readFrame(std::string_view s) {
    ShownFrame f;
    int row = 0, column = 0, fg = -1, bg = -1;
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char ch = static_cast<unsigned char>(s[i]);
        if (ch == 0x1b) {
            EXPECT_EQ('[', s[i + 1]);
            i += 2;
            std::string params;
            while (i < s.size() && !std::isalpha(static_cast<unsigned char>(s[i]))) params += s[i++];
            const char final = s[i++];
            if (final == 'H') {
                const auto semi = params.find(';');
                row = std::stoi(params.substr(0, semi)) - 1;
                column = std::stoi(params.substr(semi + 1)) - 1;
            } else if (final == 'm') {
                // A later character clears the flag, so it is true at the end only if nothing was
                // printed after the last reset.
                f.reset = params == "0";
                if (params != "0") {
                    // A colour change has to begin with a reset: in "0;97;44" the first two
                    // characters are skipped, then 97 is the foreground and 44 the background.
                    EXPECT_EQ("0;", params.substr(0, 2));
                    const auto semi = params.find(';', 2);
                    fg = std::stoi(params.substr(2, semi - 2));
                    bg = std::stoi(params.substr(semi + 1));
                }
            } else {
                ADD_FAILURE() << "unexpected sequence " << params << final;
            }
            continue;
        }
        unsigned cp = ch;
        // Decodes three-byte UTF-8, which covers the braille block: E2 A2 80 gives 0x2880.
        if (ch >= 0xE0) {
            cp = ((ch & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            i += 3;
        } else {
            EXPECT_LT(ch, 0x80);
            ++i;
        }
        EXPECT_LT(column, 80) << "row " << row + 1 << " runs past column 80";
        // EXPECT_LT records a failure but carries on, so this test keeps an overlong row from
        // writing outside the array.
        if (column < 80) f.cells[row][column] = ShownCell{cp, fg, bg};
        ++f.written[row];
        ++column;
        f.reset = false;
    }
    return f;
}

TEST(BrailleRenderer, FrameShowsDotsInTheDrawingColourAndTextAsItself) {
    GraphicsScreen g;
    setGraphicsColours(g, 15, 1);
    clearGraphics(g);
    // World y grows upwards, so y 500 lands on pixel row 0 and y 1 near the bottom.
    setWorldWindow(g, 0, 0, 17, 500);
    setPixel(g, 1, 1);     // column 38, row 348: cell (25, 5), dot 8
    setPixel(g, 1, 2);     // row 347: same dot
    setPixel(g, 16, 500);  // column 601, row 0: cell (1, 76), dot 1
    locateGraphics(g, 1, 25);
    setGraphicsColours(g, 14, 1);
    printGraphics(g, " 3  Shown\x01");
    setGraphicsColours(g, 15, 1);  // the text keeps the colour it was written in
    const ShownFrame f = readFrame(renderBraille(g));
    for (int row = 0; row < 25; ++row) EXPECT_EQ(80, f.written[row]) << "row " << row + 1;
    EXPECT_TRUE(f.reset) << "the frame ends with the colours reset";
    // Braille characters are 0x2800 plus the dot bits, here 0x80. The grid counts from 0, so cell
    // (25, 5) is [24][4].
    EXPECT_EQ(0x2880u, f.cells[24][4].codePoint);
    EXPECT_EQ(97, f.cells[24][4].fg);  // bright white
    EXPECT_EQ(44, f.cells[24][4].bg);  // blue
    EXPECT_EQ(0x2801u, f.cells[0][75].codePoint);
    const std::string text = " 3  Shown";
    for (std::size_t k = 0; k < text.size(); ++k) {
        EXPECT_EQ(static_cast<unsigned>(text[k]), f.cells[0][24 + k].codePoint);
        EXPECT_EQ(93, f.cells[0][24 + k].fg);  // yellow
        EXPECT_EQ(44, f.cells[0][24 + k].bg);
    }
    EXPECT_EQ(static_cast<unsigned>(cp437ToUnicode(0x01)), f.cells[0][24 + text.size()].codePoint)
        << "a character outside ASCII shows its code page glyph";
    EXPECT_NE(1u, f.cells[0][24 + text.size()].codePoint) << "never as a control character";
    EXPECT_EQ(static_cast<unsigned>(' '), f.cells[12][40].codePoint) << "a cell without dots is a blank";
}

}  // namespace
}  // namespace qv
