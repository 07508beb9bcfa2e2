/*
 * Checks the sixel encoder by reading its output back with a small separate decoder and comparing
 * every pixel with the picture composeText gives. Screens are drawn through the graphics calls or
 * filled pixel by pixel, encoded by renderSixel and unpacked into a DecodedSixel. That round trip
 * takes composeText as the truth, so other tests check the composed text and the glyph rows on
 * their own. The size test reuses the round trip's histogram to hold the run packing to its
 * limits.
 */
#include "platform/SixelRenderer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace qv {
namespace {

// An independent reading of a sixel image: raster attributes, colour registers, colour
// selection, sixel data, repeats, carriage return and new line. Pixels no colour painted
// stay 255.
struct DecodedSixel {
    std::string introducer;  // the parameters before 'q'
    int width = 0, height = 0;
    std::array<std::array<int, 3>, 16> registers{};
    std::array<bool, 16> defined{};
    std::vector<int> pixels;
    bool terminated = false;
};

// Leaves i on the first byte that is not a digit, so callers step over separators themselves. With
// no digit there it returns 0 and i stays put.
int readInt(std::string_view s, std::size_t& i) {
    int n = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) n = n * 10 + (s[i++] - '0');
    return n;
}

DecodedSixel decodeSixel(std::string_view s) {
    DecodedSixel d;
    EXPECT_EQ("\x1bP", s.substr(0, 2));
    std::size_t i = 2;
    while (i < s.size() && s[i] != 'q') d.introducer += s[i++];
    ++i;
    EXPECT_EQ('"', s[i]);
    ++i;
    EXPECT_EQ(1, readInt(s, i)) << "pixel aspect numerator";
    ++i;
    EXPECT_EQ(1, readInt(s, i)) << "pixel aspect denominator";
    ++i;
    d.width = readInt(s, i);
    ++i;
    d.height = readInt(s, i);
    // 255 lies outside the register numbers 0 to 15, so a pixel the encoder skipped cannot pass
    // for colour 0.
    d.pixels.assign(static_cast<std::size_t>(d.width) * d.height, 255);
    int colour = 0, x = 0, band = 0;
    while (i < s.size()) {
        const char ch = s[i];
        if (ch == '\x1b') {
            // The terminator must also be the end of the string: bytes after it leave this false.
            d.terminated = s.substr(i) == "\x1b\\";
            break;
        }
        if (ch == '#') {
            ++i;
            colour = readInt(s, i);
            // A number alone selects a register; a semicolon after it means a definition follows,
            // which leaves that register selected too.
            if (i < s.size() && s[i] == ';') {
                ++i;
                EXPECT_EQ(2, readInt(s, i)) << "colour registers are given as RGB";
                for (int k = 0; k < 3; ++k) {
                    ++i;
                    d.registers[colour][k] = readInt(s, i);
                }
                d.defined[colour] = true;
            }
            continue;
        }
        // A count applies to the one data byte after it: "!5~" paints five columns, a bare "~"
        // one.
        int repeat = 1;
        if (ch == '!') {
            ++i;
            repeat = readInt(s, i);
        }
        const char c = s[i++];
        if (c == '$') {
            // Back to the left edge of the same band, so that another colour can be laid over the
            // same six rows.
            x = 0;
        } else if (c == '-') {
            x = 0;
            ++band;
        } else if (c >= '?' && c <= '~') {
            // The lowest bit is the top pixel of the six: 'A' is 65 - 63 = 2 and paints only the
            // second row, '~' gives 63 and paints all six.
            const int bits = c - '?';
            for (int r = 0; r < repeat; ++r, ++x)
                for (int bit = 0; bit < 6; ++bit) {
                    const int y = band * 6 + bit;
                    if ((bits >> bit) & 1) {
                        // 350 rows are 58 full bands and two rows more, so in the last band only
                        // the lowest two bits may be set.
                        EXPECT_TRUE(x < d.width && y < d.height) << "painted outside the image at " << x << "," << y;
                        if (x < d.width && y < d.height) d.pixels[y * d.width + x] = colour;
                    }
                }
        } else {
            ADD_FAILURE() << "unexpected byte " << int(c) << " at " << i - 1;
            break;
        }
    }
    return d;
}

// Sixteen thin bars, from 57 counts high at value 1 to 312 at value 16. The colours are set before
// the clear, which fills the screen with the background, and the window before setPixel, which
// takes world coordinates.
GraphicsScreen sparseHistogram() {
    GraphicsScreen g;
    setGraphicsColours(g, 15, 1);
    clearGraphics(g);
    setWorldWindow(g, 0, 0, 17, 500);
    for (int v = 1; v <= 16; ++v)
        for (int count = 1; count <= 40 + 17 * v; ++count) setPixel(g, v, count);
    return g;
}

TEST(SixelRenderer, DecodesBackToTheComposedPicture) {
    struct Case {
        const char* name;
        GraphicsScreen screen;
    };
    std::vector<Case> cases;
    cases.push_back({"sparse histogram", sparseHistogram()});
    {
        GraphicsScreen g = sparseHistogram();
        locateGraphics(g, 1, 25);
        printLineGraphics(g, " 1234  Consecutive Values Shown");
        locateGraphics(g, 25, 70);
        setGraphicsColours(g, 14, 1);
        printGraphics(g, "No Files #~");  // '#' and '~' have no glyph: boxes
        cases.push_back({"histogram with text", g});
    }
    {
        GraphicsScreen g;  // every colour, changing on every pixel: the worst case for the runs
        // Neighbours in a row differ by 1 and those in a column by 7, modulo 16, so no run is
        // longer than one pixel.
        for (int row = 0; row < kGraphicsHeight; ++row)
            for (int column = 0; column < kGraphicsWidth; ++column) g.at(column, row) = (row * 7 + column) % 16;
        cases.push_back({"all sixteen colours", g});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sixel = renderSixel(c.screen);
        const DecodedSixel d = decodeSixel(sixel);
        EXPECT_EQ("0;1;0", d.introducer);
        EXPECT_EQ(640, d.width);
        EXPECT_EQ(350, d.height);
        EXPECT_TRUE(d.terminated);
        for (int k = 0; k < 16; ++k) {
            SCOPED_TRACE(k);
            EXPECT_TRUE(d.defined[k]);
            // The extra parentheses keep the commas inside the braces from splitting the macro's
            // arguments.
            EXPECT_EQ((std::array<int, 3>{kPcPalette[k].r, kPcPalette[k].g, kPcPalette[k].b}), d.registers[k]);
        }
        const std::vector<std::uint8_t> expected = composeText(c.screen);
        // Counts every wrong pixel but reports the first five, as a shifted picture could
        // otherwise print up to 224,000 failures.
        int wrong = 0;
        for (std::size_t p = 0; p < expected.size(); ++p)
            if (d.pixels[p] != expected[p] && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << p % 640 << "," << p / 640 << " is " << d.pixels[p] << ", not " << int(expected[p]);
        EXPECT_EQ(0, wrong);
    }
}

// The 350 rows take 59 bands, so 1200 bytes leave about 20 for each, palette included. Without
// repeats, one colour across every band would already take 59 x 640 = 37,760 bytes.
TEST(SixelRenderer, SparseHistogramTakesAFewKilobytes) {
    const std::size_t size = renderSixel(sparseHistogram()).size();
    EXPECT_LT(size, 8000u);
    GraphicsScreen blank;
    clearGraphics(blank);
    EXPECT_LT(renderSixel(blank).size(), 1200u) << "an empty screen is one run per band";
}

TEST(SixelRenderer, TextIsDrawnAsGlyphsOnTheBackground) {
    GraphicsScreen g;
    setGraphicsColours(g, 15, 1);
    clearGraphics(g);
    // Pixels under a written cell give way to the glyph and its background.
    for (int row = 14; row < 28; ++row)
        for (int column = 0; column < 24; ++column) g.at(column, row) = 4;
    // Row 2, column 1, counted from one: the cell starts at pixel 0,14. Two characters of 8 pixels
    // cover columns 0 to 15, so columns 16 to 23 of the block keep colour 4.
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

TEST(SixelRenderer, GlyphsTellTheCharactersApart) {
    const std::string shown = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-+.,:?/(){}[]!";
    std::vector<std::array<std::uint8_t, 14>> seen;
    for (const char ch : shown) {
        std::array<std::uint8_t, 14> rows{};
        for (int r = 0; r < 14; ++r) rows[r] = glyphRow(static_cast<unsigned char>(ch), r);
        // The blank is in the list as well, so no other character here may come out empty.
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
