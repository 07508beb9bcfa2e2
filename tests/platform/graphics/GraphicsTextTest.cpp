#include "platform/graphics/GraphicsText.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace qv {
namespace {

TEST(GraphicsText, TextIsDrawnAsGlyphsOnTheBackground) {
    GraphicsScreen g;
    setGraphicsColours(g, 15, 1);
    clearGraphics(g);
    // Pixels under a written cell give way to the glyph and its background.
    for (int row = 14; row < 28; ++row)
        for (int column = 0; column < 24; ++column) g.at(column, row) = 4;
    locateGraphics(g, 2, 1);
    setGraphicsColours(g, 14, 1);
    printGraphics(g, "1 ");
    const std::vector<std::uint8_t> picture = composeText(g);
    const auto at = [&](int column, int row) { return int(picture[row * 640 + column]); };
    // The '1': a stem in column 3 of its cell, the foot across columns 2..4 at the bottom.
    for (int y = 0; y < 14; ++y) EXPECT_EQ(14, at(3, 14 + y)) << y;
    EXPECT_EQ(14, at(2, 14 + 13));
    EXPECT_EQ(14, at(4, 14 + 13));
    EXPECT_EQ(1, at(0, 14 + 5));
    EXPECT_EQ(1, at(6, 14 + 5));
    EXPECT_EQ(1, at(7, 14 + 5));
    // The written blank erases its cell to the background.
    for (int y = 0; y < 14; ++y)
        for (int x = 8; x < 16; ++x) EXPECT_EQ(1, at(x, 14 + y));
    // Outside the written cells nothing changes.
    EXPECT_EQ(4, at(16, 14));
    EXPECT_EQ(1, at(0, 13));
}

TEST(GraphicsText, GlyphsTellTheCharactersApart) {
    const std::string shown = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-+.,:?/(){}[]!";
    std::vector<std::array<std::uint8_t, 14>> seen;
    for (const char ch : shown) {
        std::array<std::uint8_t, 14> rows{};
        for (int r = 0; r < 14; ++r) rows[r] = glyphRow(static_cast<unsigned char>(ch), r);
        for (const auto& other : seen) EXPECT_NE(other, rows) << "'" << ch << "' looks like an earlier character";
        seen.push_back(rows);
    }
    std::array<std::uint8_t, 14> box{}, unknown{};
    for (int r = 0; r < 14; ++r) {
        box[r] = glyphRow(0xDB, r);
        unknown[r] = glyphRow('#', r);
    }
    EXPECT_EQ(box, unknown) << "characters without a glyph share the box";
    for (const auto& known : seen) EXPECT_NE(box, known);
}

}  // namespace
}  // namespace qv
