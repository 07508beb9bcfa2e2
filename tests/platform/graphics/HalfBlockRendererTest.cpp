#include "platform/graphics/HalfBlockRenderer.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage/Cp437.hpp"

namespace qv {
namespace {

TEST(HalfBlockRenderer, EachHalfTakesTheFirstMarkOfItsPixels) {
    struct Case {
        const char* name;
        int column, row, colour;  // the one pixel set
        int cellRow, cellColumn;
        bool lower;
    };
    const Case cases[] = {
        {"top left pixel", 0, 0, 15, 1, 1, false},
        {"row 6 is still the upper half", 7, 6, 15, 1, 1, false},
        {"row 7 starts the lower half", 0, 7, 14, 1, 1, true},
        {"bottom right of the screen", 639, 349, 4, 25, 80, true},
        {"black on blue is a mark", 8, 14, 0, 2, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphicsScreen g;
        setGraphicsColours(g, 15, 1);
        clearGraphics(g);
        g.at(c.column, c.row) = static_cast<std::uint8_t>(c.colour);
        EXPECT_EQ(c.colour, halfBlockColour(g, c.cellRow, c.cellColumn, c.lower));
        EXPECT_EQ(1, halfBlockColour(g, c.cellRow, c.cellColumn, !c.lower));
    }
    GraphicsScreen g;
    setGraphicsColours(g, 15, 1);
    clearGraphics(g);
    g.at(3, 2) = 12;
    g.at(0, 3) = 14;  // later, row by row: the first one wins
    EXPECT_EQ(12, halfBlockColour(g, 1, 1, false));
}

TEST(HalfBlockRenderer, CellsAreBlanksHalvesOrFullBlocksAndTextStaysText) {
    GraphicsScreen g;
    setGraphicsColours(g, 15, 1);
    clearGraphics(g);
    g.at(0, 0) = 15;                      // cell 1: upper half only
    g.at(8, 10) = 15;                     // cell 2: lower half only
    g.at(16, 0) = 15, g.at(16, 13) = 15;  // cell 3: both, one colour
    g.at(24, 0) = 14, g.at(24, 13) = 4;   // cell 4: two colours
    locateGraphics(g, 1, 6);
    printGraphics(g, "A");
    const std::string out = renderHalfBlocks(g);
    const std::string upper = cp437Utf8(0xDF), lower = cp437Utf8(0xDC), full = cp437Utf8(0xDB);
    // Row 1: white (97) on blue (44) for the first three, then yellow (93) on red (41), a
    // blank, and the text in the drawing colour.
    const std::string row1 = "\x1b[1;1H\x1b[0;97;44m" + upper + lower + full + "\x1b[0;93;41m" + upper +
                             "\x1b[0;93;44m \x1b[0;97;44mA";
    EXPECT_EQ(0u, out.find(row1)) << out.substr(0, 80);
    EXPECT_NE(std::string::npos, out.find("\x1b[25;1H"));
    EXPECT_EQ("\x1b[0m", out.substr(out.size() - 4));
    // Nothing but blanks after the text on an empty screen: no block anywhere else.
    std::size_t blocks = 0;
    for (const std::string& b : {upper, lower, full})
        for (auto at = out.find(b); at != std::string::npos; at = out.find(b, at + 1)) ++blocks;
    EXPECT_EQ(4u, blocks);
}

}  // namespace
}  // namespace qv
