/*
 * Tests the sixel output by decoding it with a small reader of its own and comparing the pixels
 * with a scaling rule written out separately. pictureLayout places a 4:3 picture in an area,
 * renderSixel turns a screen, that layout and a palette into a string, decodeSixel turns the
 * string back into colour numbers, and scaledByTheRule gives the numbers to expect. Both results
 * run row by row over the whole area, margins included, so they can be compared index by index.
 * Further tests cover the palette, the survival of single marks and the length of the output.
 */
#include "platform/graphics/SixelRenderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/GraphicsText.hpp"
#include "support/graphics/SampleScreens.hpp"

namespace qv {
namespace {

// An independent reading of a sixel image: raster attributes, colour registers, colour
// selection, sixel data, repeats, carriage return and new line. Pixels no colour painted
// stay 255.
struct DecodedSixel {
    std::string introducer;  // the parameters before 'q'
    int width = 0, height = 0;
    // Red, green and blue of each colour in percent, 0 to 100, as the image states them.
    std::array<std::array<int, 3>, 16> registers{};
    // Tells a register set to black from one that was never set, since both hold zeros.
    std::array<bool, 16> defined{};
    std::vector<int> pixels;
    bool terminated = false;
};

// Leaves i on the first byte that is not a digit, and returns 0 without moving when there is none;
// the caller steps over the separators.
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
    // 255 is not a colour number, so a pixel that nothing painted differs from every expected
    // value.
    d.pixels.assign(static_cast<std::size_t>(d.width) * d.height, 255);
    int colour = 0, x = 0, band = 0;
    while (i < s.size()) {
        const char ch = s[i];
        if (ch == '\x1b') {
            // The terminator must be the last two bytes; anything after it leaves the flag false.
            d.terminated = s.substr(i) == "\x1b\\";
            break;
        }
        if (ch == '#') {
            ++i;
            colour = readInt(s, i);
            // A number alone selects a colour for the sixels that follow. With a semicolon after
            // it the register is defined as well, and each ++i in the loop steps over one
            // separator.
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
        // The count applies only to the one byte after it, so it starts from 1 again each time:
        // !40~ paints forty columns, and a plain ~ after that paints one.
        int repeat = 1;
        if (ch == '!') {
            ++i;
            repeat = readInt(s, i);
        }
        const char c = s[i++];
        // A carriage return stays in the same band, so another colour can be laid into the same
        // six rows; a new line moves down to the next band.
        if (c == '$') {
            x = 0;
        } else if (c == '-') {
            x = 0;
            ++band;
        } else if (c >= '?' && c <= '~') {
            // The byte's distance from '?' holds six bits, the lowest for the top row of the band.
            // '@' gives 1 and paints the top pixel alone, '~' gives 63 and paints all six. Bit 3
            // in band 2 is row 15.
            const int bits = c - '?';
            for (int r = 0; r < repeat; ++r, ++x)
                for (int bit = 0; bit < 6; ++bit) {
                    const int y = band * 6 + bit;
                    if ((bits >> bit) & 1) {
                        // A height that is not a multiple of six leaves the last band partly below
                        // the image. With 350 rows, band 58 has only rows 348 and 349, so its four
                        // higher bits must be clear.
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

using test::sparseHistogram;

// The scaling rule written out pixel by pixel: each picture pixel takes the first screen
// pixel, row by row, of those it stands for that is not the background; the margins and
// the rest are the background.
std::vector<int> scaledByTheRule(const GraphicsScreen& g, const PictureLayout& l) {
    // The text is composed into the pixels before scaling, so glyphs follow the same rule as drawn
    // marks.
    const std::vector<std::uint8_t> screen = composeText(g);
    const int background = g.background;
    std::vector<int> image(static_cast<std::size_t>(l.width) * l.height, background);
    for (int y = 0; y < l.pictureHeight; ++y) {
        // One picture row stands for the screen rows from r0 up to but not including r1. Each
        // range starts where the one before ended, so a reduction skips no row; when enlarging,
        // both ends can coincide, and the maximum keeps one row. Columns work alike: at a picture
        // width of 433, x = 2 runs from 1280 / 433 = 2 to 1920 / 433 = 4, so it covers columns 2
        // and 3.
        const int r0 = y * 350 / l.pictureHeight, r1 = std::max(r0 + 1, (y + 1) * 350 / l.pictureHeight);
        for (int x = 0; x < l.pictureWidth; ++x) {
            const int c0 = x * 640 / l.pictureWidth, c1 = std::max(c0 + 1, (x + 1) * 640 / l.pictureWidth);
            int colour = background;
            for (int r = r0; r < r1 && colour == background; ++r)
                for (int c = c0; c < c1 && colour == background; ++c) colour = screen[r * 640 + c] & 15;
            image[static_cast<std::size_t>(l.top + y) * l.width + l.left + x] = colour;
        }
    }
    return image;
}

// A palette unlike any default, so registers that come from elsewhere show.
SixelPalette oddPalette() {
    SixelPalette p;
    // Each part stays within 0 to 100, and the red part alone already tells the colours apart.
    // Colour 3 becomes 18, 85, 10.
    for (int c = 0; c < 16; ++c) p[c] = PercentRgb{c * 6, 100 - c * 5, (c * 37) % 101};
    return p;
}

TEST(SixelRenderer, LayoutIsTheLargestCentredFourToThree) {
    struct Case {
        const char* name;
        int width, height, drawn;
        PictureLayout expected;
    };
    // For 640 x 350 the width is 350 * 4 / 3 = 466.7, so 467, and the left margin is half of the
    // remaining 173, rounded down to 86. The drawn value limits the rows the picture may use, with
    // 0 for no limit: 900 of 1000 rows give a top margin of (900 - 600) / 2 = 150 instead of 200,
    // while the image keeps its full height.
    const Case cases[] = {
        {"640 x 350, nothing known: narrower than the area", 640, 350, 0, {640, 350, 86, 0, 467, 350}},
        {"6 x 13 cells: reduced both ways", 480, 325, 0, {480, 325, 23, 0, 433, 325}},
        {"10 x 20 cells", 800, 500, 0, {800, 500, 66, 0, 667, 500}},
        {"18 x 39 cells", 1440, 975, 0, {1440, 975, 70, 0, 1300, 975}},
        {"exactly 4:3", 800, 600, 0, {800, 600, 0, 0, 800, 600}},
        {"taller than 4:3: margins above and below", 800, 1000, 0, {800, 1000, 0, 200, 800, 600}},
        {"a degenerate area is taken as 4 x 3", 0, 2, 0, {4, 3, 0, 0, 4, 3}},
        {"10 x 20 cells, drawn down to 486", 800, 500, 486, {800, 500, 76, 0, 648, 486}},
        {"6 x 13 cells, drawn down to 318", 480, 325, 318, {480, 325, 28, 0, 424, 318}},
        {"taller than 4:3, centred in the drawn part", 800, 1000, 900, {800, 1000, 0, 150, 800, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, pictureLayout(c.width, c.height, c.drawn));
    }
}

TEST(SixelRenderer, PaletteGivesEachPcColourItsTextColour) {
    struct Case {
        int pc;
        PercentRgb expected;
    };
    // PC blue is ANSI 4, PC red ANSI 1, brown ANSI 3, light blue ANSI 12, yellow ANSI 11.
    const Case cases[] = {
        {0, {0, 0, 0}},     {1, {0, 0, 93}},     {4, {80, 0, 0}},      {6, {80, 80, 0}},
        {7, {90, 90, 90}},  {8, {50, 50, 50}},   {9, {36, 36, 100}},   {14, {100, 100, 0}},
        {15, {100, 100, 100}},
    };
    // PC and ANSI numbers differ by an exchange of bits 0 and 2: 14 is binary 1110 and becomes
    // 1011, which is 11. For 0, 7, 8 and 15 those two bits are equal, so the number stays the
    // same.
    const SixelPalette p = sixelPalette(kDefaultAnsiColours);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pc);
        EXPECT_EQ(c.expected, p[c.pc]);
    }
}

TEST(SixelRenderer, DecodesBackToTheScreenScaledToTheArea) {
    struct Screen {
        const char* name;
        GraphicsScreen screen;
    };
    std::vector<Screen> screens;
    screens.push_back({"sparse histogram", sparseHistogram()});
    {
        GraphicsScreen g = sparseHistogram();
        locateGraphics(g, 1, 25);
        printLineGraphics(g, " 1234  Consecutive Values Shown");
        locateGraphics(g, 25, 70);
        setGraphicsColours(g, 14, 1);
        printGraphics(g, "No Files #~");  // '#' and '~' have no glyph: boxes
        screens.push_back({"histogram with text", g});
    }
    {
        GraphicsScreen g;  // every colour, changing on every pixel: the worst case for the runs
        for (int row = 0; row < kGraphicsHeight; ++row)
            for (int column = 0; column < kGraphicsWidth; ++column) g.at(column, row) = (row * 7 + column) % 16;
        screens.push_back({"all sixteen colours", g});
    }
    {
        // Runs that start before and end after those of the next row: when two screen rows
        // meet in one picture row, the first row's runs stay whole.
        GraphicsScreen g;
        setGraphicsColours(g, 15, 0);
        clearGraphics(g);
        for (int row = 0; row < kGraphicsHeight; ++row) {
            // Even rows use colours 2 and 4, odd rows 3 and 5. Where an even row comes first and
            // an odd one shares its picture row, colour 3 keeps columns 50 to 99, colour 2 has 100
            // to 299, colour 5 has 300 to 399 and colour 4 has 400 to 419.
            const int spans[2][4] = {{100, 300, 400, 420}, {50, 150, 250, 410}};
            const int* s = spans[row % 2];
            for (int k = 0; k < 4; k += 2)
                for (int column = s[k]; column < s[k + 1]; ++column) g.at(column, row) = static_cast<std::uint8_t>(2 + row % 2 + k);
        }
        screens.push_back({"runs crossing between rows", g});
    }
    // The third number is the row limit given to pictureLayout. The image still spans the whole
    // area, so the rows below the limit are expected in the background colour.
    const int areas[][3] = {{640, 350, 0}, {480, 325, 318}, {800, 500, 486}, {1440, 975, 0}, {800, 1000, 0}};
    const SixelPalette palette = oddPalette();
    for (const Screen& s : screens) {
        for (const auto& area : areas) {
            SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(area[0]) + " x " + std::to_string(area[1]));
            const PictureLayout layout = pictureLayout(area[0], area[1], area[2]);
            const DecodedSixel d = decodeSixel(renderSixel(s.screen, layout, palette));
            // The 1 tells the terminal to leave unpainted pixels as they were, so the background
            // and the margins must be painted like any other colour.
            EXPECT_EQ("0;1;0", d.introducer);
            EXPECT_EQ(area[0], d.width);
            EXPECT_EQ(area[1], d.height);
            EXPECT_TRUE(d.terminated);
            for (int k = 0; k < 16; ++k) {
                SCOPED_TRACE(k);
                EXPECT_TRUE(d.defined[k]);
                EXPECT_EQ((std::array<int, 3>{palette[k].r, palette[k].g, palette[k].b}), d.registers[k]);
            }
            const std::vector<int> expected = scaledByTheRule(s.screen, layout);
            // Counts each mismatch but describes only the first five, so a picture that is wrong
            // throughout does not flood the log.
            int wrong = 0;
            for (std::size_t p = 0; p < expected.size(); ++p)
                if (d.pixels[p] != expected[p] && ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << p % d.width << "," << p / d.width << " is " << d.pixels[p] << ", not "
                                  << expected[p];
            EXPECT_EQ(0, wrong);
        }
    }
}

TEST(SixelRenderer, MarginsAreTheBackgroundAndNoMarkIsLostWhenReduced) {
    // One-pixel marks in the screen's corners and beside each other: a plain nearest-neighbour
    // reduction drops every other column and row.
    GraphicsScreen g;
    setGraphicsColours(g, 15, 1);
    clearGraphics(g);
    // No two of these marks share a picture pixel at the sizes below, where the first would hide
    // the other. Even with 325 rows for 350, screen rows 0 and 1 go to picture rows 0 and 1, and
    // rows 175 and 176 to 163 and 164. New marks need the same check.
    const int marks[][3] = {{0, 0, 14}, {639, 349, 15}, {1, 1, 4}, {301, 175, 2}, {302, 176, 3}};
    for (const auto& m : marks) g.at(m[0], m[1]) = static_cast<std::uint8_t>(m[2]);
    for (const auto& area : {std::array<int, 2>{480, 325}, std::array<int, 2>{640, 350}, std::array<int, 2>{1440, 975}}) {
        SCOPED_TRACE(std::to_string(area[0]) + " x " + std::to_string(area[1]));
        const PictureLayout l = pictureLayout(area[0], area[1]);
        const DecodedSixel d = decodeSixel(renderSixel(g, l, oddPalette()));
        int seen[16] = {};
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x) {
                const int c = d.pixels[y * d.width + x];
                const bool inPicture = x >= l.left && x < l.left + l.pictureWidth && y >= l.top && y < l.top + l.pictureHeight;
                if (!inPicture) {
                    EXPECT_EQ(1, c) << "margin pixel " << x << "," << y;
                }
                if (c >= 0 && c < 16) ++seen[c];
            }
        for (const auto& m : marks) EXPECT_GT(seen[m[2]], 0) << "the mark of colour " << m[2] << " vanished";
        // The corner marks stay in the picture's corners.
        EXPECT_EQ(14, d.pixels[l.top * d.width + l.left]);
        // The range of the last picture row ends at 350, exclusive, and that of the last column at
        // 640, so the final pixel includes screen position (639, 349) at any size.
        EXPECT_EQ(15, d.pixels[(l.top + l.pictureHeight - 1) * d.width + l.left + l.pictureWidth - 1]);
    }
}

TEST(SixelRenderer, SparseHistogramTakesAFewKilobytesAtAnySize) {
    for (const auto& area : {std::array<int, 2>{640, 350}, std::array<int, 2>{1440, 975}, std::array<int, 2>{2560, 1400}}) {
        SCOPED_TRACE(std::to_string(area[0]) + " x " + std::to_string(area[1]));
        const PictureLayout l = pictureLayout(area[0], area[1]);
        // Rounded up, so 350 rows make 59 bands and 975 make 163. The limits grow with the bands
        // and not with the width, because a run such as !2560~ takes six bytes however far it
        // reaches. At 350 rows that allows 500 + 80 * 59 = 5220 bytes for the histogram and 300 +
        // 12 * 59 = 1008 for the blank screen.
        const std::size_t bands = (area[1] + 5) / 6;
        // Its marks are a few runs in each band, however wide they are drawn.
        EXPECT_LT(renderSixel(sparseHistogram(), l, oddPalette()).size(), 500 + 80 * bands);
        GraphicsScreen blank;
        clearGraphics(blank);
        EXPECT_LT(renderSixel(blank, l, oddPalette()).size(), 300 + 12 * bands) << "an empty screen is one run per band";
    }
}

}  // namespace
}  // namespace qv
