/*
 * Checks both layers of a GraphicsScreen: the pixel plane, drawn through a world window, and the
 * text cells with their cursor. toPixel, setPixel and drawLine take world coordinates, while
 * drawPixelLine takes pixel positions directly; setPixels then reads the plane back as the set of
 * positions that differ from the background. The order of calls matters: clearGraphics fills with
 * the current background, so colours are set before it, and a new background without a clear would
 * make old pixels count as drawn.
 */
#include "platform/graphics/GraphicsScreen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

namespace qv {
namespace {

// With this window world coordinates are pixel positions (x to the right, y downward).
void pixelWindow(GraphicsScreen& g) { setWorldWindow(g, 0, 349, 639, 0); }

// The set is ordered by column first and row second, so its first element is the topmost pixel of
// the leftmost column and its last the bottommost of the rightmost; the line tests rely on this. A
// pixel drawn in the background colour does not appear here.
std::set<std::pair<int, int>> setPixels(const GraphicsScreen& g) {
    std::set<std::pair<int, int>> out;
    for (int row = 0; row < kGraphicsHeight; ++row)
        for (int column = 0; column < kGraphicsWidth; ++column)
            if (g.at(column, row) != g.background) out.insert({column, row});
    return out;
}

// The cases expect column (x - x1) * 639 / (x2 - x1) and row (y2 - y) * 349 / (y2 - y1), rounded
// to the nearest integer with exact halves to the even one. In the window 0 to 17, x = 1 gives 639
// / 17 = 37.6, column 38; y = 1 gives 499 * 349 / 500 = 348.3, row 348.
TEST(WorldWindow, MapsPointsByTheRoundingRule) {
    struct Case {
        const char* name;
        WorldWindow window;
        double x, y;
        std::optional<PixelPoint> expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The window of 1278 by 698 is twice the pixel range, so odd coordinates fall on exact halves:
    // x = 3 gives 1.5 and goes to 2, x = 5 gives 2.5 and also goes to 2. Whether a point is inside
    // is decided on the rounded position, so 639.49 still belongs to column 639.
    const Case cases[] = {
        {"x1 and y2 at the top left", {0, 0, 17, 500}, 0, 500, PixelPoint{0, 0}},
        {"x2 and y1 at the bottom right", {0, 0, 17, 500}, 17, 0, PixelPoint{639, 349}},
        {"block size 16, position 1", {0, 0, 17, 500}, 1, 1, PixelPoint{38, 348}},
        {"block size 16, position 16", {0, 0, 17, 500}, 16, 500, PixelPoint{601, 0}},
        {"negative x1", {-1, 0, 20, 10000}, -0.25, 10000, PixelPoint{23, 0}},
        {"half rounds down to even column 0", {0, 0, 1278, 698}, 1, 0, PixelPoint{0, 349}},
        {"half rounds up to even column 2", {0, 0, 1278, 698}, 3, 0, PixelPoint{2, 349}},
        {"half rounds down to even column 2", {0, 0, 1278, 698}, 5, 0, PixelPoint{2, 349}},
        {"half rounds down to even row 0", {0, 0, 1278, 698}, 0, 697, PixelPoint{0, 0}},
        {"half rounds up to even row 2", {0, 0, 1278, 698}, 0, 695, PixelPoint{0, 2}},
        {"just inside the right edge after rounding", {0, 0, 639, 349}, 639.49, 0, PixelPoint{639, 349}},
        {"just inside the left edge after rounding", {0, 0, 639, 349}, -0.49, 349.49, PixelPoint{0, 0}},
        {"rounds onto column 640: outside", {0, 0, 639, 349}, 639.51, 0, std::nullopt},
        {"rounds onto column -1: outside", {0, 0, 639, 349}, -0.51, 0, std::nullopt},
        {"above the top: outside", {0, 0, 17, 500}, 1, 501, std::nullopt},
        {"below the bottom: outside", {0, 0, 17, 500}, 1, -1, std::nullopt},
        {"degenerate window", {0, 0, 0, 500}, 0, 0, std::nullopt},
        {"not a number", {0, 0, 17, 500}, nan, 1, std::nullopt},
        {"very far", {0, 0, 17, 500}, 1e300, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, toPixel(c.window, c.x, c.y));
    }
}

TEST(GraphicsScreen, ClearFillsWithTheBackgroundAndEmptiesTheText) {
    GraphicsScreen g;
    setGraphicsColours(g, 15, 1);
    // The print moves the cursor and fills cells, so the checks below show that the clear resets
    // both.
    printGraphics(g, "abc");
    clearGraphics(g);
    for (const std::uint8_t p : g.pixels) ASSERT_EQ(1, p);
    EXPECT_EQ(std::string(80, ' '), graphicsRowText(g, 1));
    EXPECT_EQ(1, g.cursorRow);
    EXPECT_EQ(1, g.cursorColumn);
}

TEST(GraphicsScreen, SetPixelDrawsInTheDrawingColourAndSkipsPointsOffScreen) {
    GraphicsScreen g;
    setGraphicsColours(g, 14, 0);
    clearGraphics(g);
    setWorldWindow(g, 0, 0, 17, 500);
    // x = 3 gives 3 * 639 / 17 = 112.8, column 113. Points outside are dropped, not moved to the
    // nearest edge: y = 501 gives row -0.7, which rounds to -1, and y = -1 gives 349.7, which
    // rounds to 350.
    setPixel(g, 3, 250);
    setPixel(g, 3, 501);   // above the top
    setPixel(g, 18, 250);  // beyond the right edge
    setPixel(g, 3, -1);    // below the bottom
    // row 250 * 349 / 500 = 174.5, an exact half: to the even row 174
    EXPECT_EQ((std::set<std::pair<int, int>>{{113, 174}}), setPixels(g));
    EXPECT_EQ(14, g.at(113, 174));
}

TEST(GraphicsScreen, LinesAreCutAtTheScreenEdges) {
    struct Case {
        const char* name;
        double x1, y1, x2, y2;
        std::size_t count;
        std::pair<int, int> first, last;  // leftmost-topmost and rightmost-bottommost pixels
    };
    // The count covers only pixels on the screen. The diagonal enters at (0, 0) and leaves after
    // row 349, so 350 pixels remain of it. An end at 1e300 cannot become an integer pixel position
    // as it stands, yet rows 100 to 349, 250 pixels, must still be drawn.
    const Case cases[] = {
        {"horizontal across both edges", -10, 5, 700, 5, 640, {0, 5}, {639, 5}},
        {"vertical across both edges", 7, -100, 7, 1000, 350, {7, 0}, {7, 349}},
        {"diagonal from off screen", -50, -50, 400, 400, 350, {0, 0}, {349, 349}},
        {"a single point", 3, 4, 3, 4, 1, {3, 4}, {3, 4}},
        {"one end astronomically far", 100, 100, 100, 1e300, 250, {100, 100}, {100, 349}},
        {"entirely off screen", -10, -10, -5, 400, 0, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphicsScreen g;
        clearGraphics(g);
        pixelWindow(g);
        drawLine(g, c.x1, c.y1, c.x2, c.y2);
        const auto pixels = setPixels(g);
        ASSERT_EQ(c.count, pixels.size());
        // With nothing drawn the set is empty, and begin and rbegin must not be dereferenced.
        if (c.count == 0) continue;
        EXPECT_EQ(c.first, *pixels.begin());
        EXPECT_EQ(c.last, *pixels.rbegin());
    }
}

TEST(GraphicsScreen, LineTakesTheNearestPixelAtEveryStepOfTheLongerAxis) {
    struct Case {
        int c1, r1, c2, r2;
    };
    // The line from (600, 10) to (20, 300) falls one row in two columns, so every odd step is a
    // tie: column 599 lies at row 10.5. Either neighbour is within 0.5, but both directions must
    // choose the same one.
    const Case cases[] = {{10, 0, 12, 349}, {0, 0, 639, 1}, {600, 10, 20, 300}, {5, 300, 90, 2}, {-300, 20, 900, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.c1 << "," << c.r1 << " to " << c.c2 << "," << c.r2);
        GraphicsScreen forward, backward;
        clearGraphics(forward);
        clearGraphics(backward);
        drawPixelLine(forward, c.c1, c.r1, c.c2, c.r2);
        drawPixelLine(backward, c.c2, c.r2, c.c1, c.r1);
        EXPECT_EQ(forward.pixels, backward.pixels) << "the line depends on its direction";
        // The longer axis advances one pixel per step and the other coordinate follows from the
        // slope. Its length is also the divisor below, so a case whose two ends coincide would
        // divide by zero.
        const bool alongColumns = std::abs(c.c2 - c.c1) >= std::abs(c.r2 - c.r1);
        const auto pixels = setPixels(forward);
        std::set<int> majors;
        for (const auto& [column, row] : pixels) {
            const double major = alongColumns ? column : row;
            const double minor = alongColumns ? row : column;
            const double exact = alongColumns ? c.r1 + (major - c.c1) * (c.r2 - c.r1) / double(c.c2 - c.c1)
                                              : c.c1 + (major - c.r1) * (c.c2 - c.c1) / double(c.r2 - c.r1);
            EXPECT_LE(std::abs(minor - exact), 0.5) << column << "," << row;
            EXPECT_TRUE(majors.insert(static_cast<int>(major)).second) << "two pixels at one step";
        }
        // Every step between the ends that lies on the screen has its pixel.
        const int lo = std::max(std::min(alongColumns ? c.c1 : c.r1, alongColumns ? c.c2 : c.r2), 0);
        const int hi = std::min(std::max(alongColumns ? c.c1 : c.r1, alongColumns ? c.c2 : c.r2),
                                alongColumns ? kGraphicsWidth - 1 : kGraphicsHeight - 1);
        // Expecting a pixel at each step from lo to hi presumes that the line stays on the screen
        // across its shorter axis. The last case does: column 0 is at row 65 and column 639 near
        // row 161, so 640 steps count. A case leaving through the other edges would need a
        // narrower range.
        std::size_t onScreenSteps = 0;
        for (int m = lo; m <= hi; ++m) onScreenSteps += majors.count(m);
        EXPECT_EQ(static_cast<std::size_t>(hi - lo + 1), onScreenSteps);
    }
}

// Ends near +-2^31 make the products of the walk exceed 64 bits. The lines have the slope
// +-6/7 and pass through (0, row0), so the pixel at column m is row0 +- round(6m / 7) (never
// a tie), whatever the arithmetic the walk needs to find it.
TEST(GraphicsScreen, LinesWithFarOffEndsKeepTheirExactCourse) {
    // The line spans 14K = 4.2e9 columns and 12K = 3.6e9 rows; their product, about 1.5e19, is
    // beyond the 9.2e18 that a signed 64-bit integer holds.
    constexpr long long K = 300000000;  // 7K = 2.1e9, just inside 2^31
    struct Case {
        const char* name;
        long long row0, slopeSign;
    };
    const Case cases[] = {{"falling to the right", 10, 1}, {"rising to the right", 340, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphicsScreen g;
        clearGraphics(g);
        drawPixelLine(g, -7 * K, c.row0 - c.slopeSign * 6 * K, 7 * K, c.row0 + c.slopeSign * 6 * K);
        std::set<std::pair<int, int>> expected;
        for (int m = 0; m < kGraphicsWidth; ++m) {
            // Rounding is done in integers as the floor of 6m / 7 + 1/2: m = 1 gives 19 / 14 = 1
            // and m = 4 gives 55 / 14 = 3.
            const long long row = c.row0 + c.slopeSign * ((12 * m + 7) / 14);  // round(6m / 7)
            if (row >= 0 && row < kGraphicsHeight) expected.insert({m, static_cast<int>(row)});
        }
        // Keeps the comparison from passing on a nearly empty set. The falling line stays on the
        // screen for columns 0 to 396, which is 397 pixels.
        ASSERT_GT(expected.size(), 300u);
        EXPECT_EQ(expected, setPixels(g));
    }
}

TEST(GraphicsScreen, DashesOfTheBitSectionCoverTheirColumns) {
    GraphicsScreen g;
    clearGraphics(g);
    // One unit is 639 / 21 = 30.4 columns here, and each dash reaches a quarter unit to either
    // side of a whole number. x = -0.25 gives 22.8, column 23, and x = 0.25 gives 38.04, column
    // 38; both ends are painted, so a dash is 16 columns wide.
    setWorldWindow(g, -1, 0, 20, 10000);
    drawLine(g, -0.25, 5000, 0.25, 5000);
    drawLine(g, 0.75, 10000, 1.25, 10000);
    std::set<std::pair<int, int>> expected;
    for (int column = 23; column <= 38; ++column) expected.insert({column, 174});  // 5000 * 349 / 10000 = 174.5, to even
    for (int column = 53; column <= 68; ++column) expected.insert({column, 0});
    EXPECT_EQ(expected, setPixels(g));
}

TEST(GraphicsScreen, NothingIsDrawnThroughADegenerateWindowOrNotANumber) {
    GraphicsScreen g;
    clearGraphics(g);
    // x1 equals x2, so there is no scale from world to columns, and both drawing calls must leave
    // the screen untouched. The valid window set afterwards ensures that the last line is rejected
    // for its not-a-number end alone.
    setWorldWindow(g, 0, 0, 0, 500);
    drawLine(g, 0, 0, 1, 1);
    setPixel(g, 0, 0);
    pixelWindow(g);
    drawLine(g, std::nan(""), 0, 10, 10);
    EXPECT_TRUE(setPixels(g).empty());
}

TEST(GraphicsTextLayer, PrintFollowsTheFitRuleWithoutScrolling) {
    GraphicsScreen g;
    setGraphicsColours(g, 14, 1);
    clearGraphics(g);
    locateGraphics(g, 1, 25);
    printLineGraphics(g, " 12  Consecutive Values Shown");
    EXPECT_EQ(std::string(24, ' ') + " 12  Consecutive Values Shown" + std::string(27, ' '), graphicsRowText(g, 1));
    EXPECT_EQ(14, g.textAt(1, 25).colour);
    // graphicsRowText shows an unwritten cell as a blank although it holds 0. The two must stay
    // distinct, because a written blank covers the pixels beneath it and an unwritten cell does
    // not.
    EXPECT_EQ(0, g.textAt(1, 24).ch) << "cells not written stay empty";
    EXPECT_EQ(2, g.cursorRow);
    EXPECT_EQ(1, g.cursorColumn);

    locateGraphics(g, 3, 75);
    printGraphics(g, "0123456789");  // 6 columns left: starts on the next row
    EXPECT_EQ("0123456789", graphicsRowText(g, 4).substr(0, 10));
    EXPECT_EQ(std::string(80, ' '), graphicsRowText(g, 3));

    locateGraphics(g, 5, 1);
    // The 80th character already completes row 5, so the line end must not advance a second time:
    // the y lands on row 6, not 7.
    printLineGraphics(g, std::string(80, 'x'));  // fills the row; the line end adds no empty row
    printGraphics(g, "y");
    EXPECT_EQ("y", graphicsRowText(g, 6).substr(0, 1));

    locateGraphics(g, 25, 78);
    printGraphics(g, "abc");  // exactly the three columns left: fits
    EXPECT_EQ("abc", graphicsRowText(g, 25).substr(77));
    // There is no row after 25 and nothing scrolls, so the text begins again at column 1 of the
    // same row.
    printGraphics(g, "defg");  // past the end of row 25: the line end stays on row 25
    EXPECT_EQ("defg", graphicsRowText(g, 25).substr(0, 4));
    printLineGraphics(g, "");
    EXPECT_EQ(25, g.cursorRow);
    EXPECT_EQ(1, g.cursorColumn);
}

}  // namespace
}  // namespace qv
