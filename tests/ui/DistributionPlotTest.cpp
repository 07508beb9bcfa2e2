/*
 * Checks the marks and counts of a distribution plot down to single pixels, and the pacing of its
 * frames. A plot test makes a count table, opens a section on a blank screen with startSection,
 * then feeds values to plotHit, which updates both the table and the pixels. The screen and the
 * table must be passed along together, because a mark's height is the count its value has just
 * reached. Expected pixels come from the section's world window scaled to 640 by 350: sections 1
 * and 3 span 0 to Block Size + 1 by 500 hits, section 2 spans -1 to 20 by 10000 hits.
 */
#include "ui/DistributionPlot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "support/fakes/FakeClock.hpp"

namespace qv {
namespace {

// A column is in the set when at least one of its 350 pixels differs from the background, so the
// result tells where marks lie horizontally but nothing of their height or number.
std::set<int> setColumns(const GraphicsScreen& g) {
    std::set<int> out;
    for (int row = 0; row < kGraphicsHeight; ++row)
        for (int column = 0; column < kGraphicsWidth; ++column)
            if (g.at(column, row) != g.background) out.insert(column);
    return out;
}

int setPixelCount(const GraphicsScreen& g) {
    int n = 0;
    for (const std::uint8_t p : g.pixels) n += p != g.background;
    return n;
}

// A reproducible stream of values in lo..hi.
std::vector<double> valueStream(int lo, int hi, int n) {
    std::vector<double> out;
    unsigned x = 12345;
    for (int k = 0; k < n; ++k) {
        // Unsigned arithmetic wraps, so the sequence is the same on each run. The low bits of such
        // a generator repeat after short periods, which is why 8 of them are dropped before the
        // remainder is taken. With lo 1 and hi 16 the remainder is 0 to 15 and the value 1 to 16.
        x = x * 1103515245u + 12345u;
        out.push_back(lo + static_cast<int>((x >> 8) % static_cast<unsigned>(hi - lo + 1)));
    }
    return out;
}

TEST(DistributionCounts, TableCoversBlockSizeRoundedUp) {
    struct Case {
        const char* name;
        double blockSize;
        std::size_t columns;
    };
    // Positions run from 0 up to the Block Size rounded up, hence one column more than that: 16.5
    // rounds up to 17 and gives 18 columns. The last case shows that an enormous size is capped
    // instead of allocated.
    const Case cases[] = {
        {"whole block size", 16, 17},
        {"between 16 and 17", 16.5, 18},
        {"largest typed", 1000, 1001},
        {"below 1 from a key file: the bit row still has 0 and 1", -5, 2},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 2},
        {"huge, from a key file", 1e300, static_cast<std::size_t>(kMostCountColumns)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DistributionCounts counts = makeDistributionCounts(c.blockSize);
        for (const auto& row : counts.rows) {
            EXPECT_EQ(c.columns, row.size());
            // ASSERT ends the test at the first nonzero cell; EXPECT could print up to a thousand
            // failures for one row.
            for (const std::int16_t n : row) ASSERT_EQ(0, n);
        }
    }
}

TEST(DistributionPlot, BlockSize16DrawsSixteenColumns) {
    for (const int section : {1, 3}) {
        SCOPED_TRACE(section);
        GraphicsScreen g;
        DistributionCounts counts = makeDistributionCounts(16);
        SectionPlot plot = startSection(g, section, 16, 15, 1);
        for (int v = 1; v <= 16; ++v) EXPECT_TRUE(plotHit(plot, counts, g, v));
        // The window is 17 wide, so value v falls on v * 639 / 17: 1 gives 37.6 and column 38, 16
        // gives 601.4 and column 601.
        EXPECT_EQ((std::set<int>{38, 75, 113, 150, 188, 226, 263, 301, 338, 376, 413, 451, 489, 526, 564, 601}), setColumns(g));
        for (int v = 1; v <= 16; ++v) EXPECT_EQ(1, counts.rows[section - 1][v]);
        EXPECT_EQ(15, g.at(38, 348)) << "one hit: row (500 - 1) * 349 / 500 = 348.3";
        EXPECT_EQ(1, g.background);
    }
}

TEST(DistributionPlot, ColumnLeavesTheTopFromItsHit501) {
    GraphicsScreen g;
    DistributionCounts counts = makeDistributionCounts(16);
    SectionPlot plot = startSection(g, 1, 16, 15, 0);
    // Hit 500 lands on row 0, since (500 - 500) * 349 / 500 = 0. Hit 501 would be at -0.7, which
    // rounds to row -1 and must be clipped while the count goes on.
    for (int hit = 1; hit <= 500; ++hit) plotHit(plot, counts, g, 1);
    EXPECT_EQ(15, g.at(38, 0));
    const auto before = g.pixels;
    for (int hit = 501; hit <= 600; ++hit) plotHit(plot, counts, g, 1);
    EXPECT_EQ(before, g.pixels) << "hits beyond 500 are off the screen";
    EXPECT_EQ(600, counts.rows[0][1]);
}

TEST(DistributionPlot, BlockSize1000SharesScreenColumns) {
    GraphicsScreen g;
    DistributionCounts counts = makeDistributionCounts(1000);
    SectionPlot plot = startSection(g, 3, 1000, 15, 1);
    for (int v = 1; v <= 1000; ++v) plotHit(plot, counts, g, v);
    for (int v = 1; v <= 1000; ++v) {
        // An exact half would need 1278 * v = 1001 * (2k + 1), an even number equal to an odd one.
        // The expected column therefore does not depend on how ties are rounded.
        const int column = static_cast<int>(std::nearbyint(v * 639.0 / 1001));  // no exact halves here
        EXPECT_EQ(15, g.at(column, 348)) << v;
    }
    // The 1000 positions are squeezed together: 1 gives 0.64 and 2 gives 1.28, both column 1,
    // while 1000 gives 638.4 and column 638. Columns 0 and 639 stay empty.
    EXPECT_EQ(638u, setColumns(g).size()) << "1000 positions on columns 1 to 638";
    EXPECT_EQ(1, counts.rows[2][1]);
    EXPECT_EQ(1, counts.rows[2][2]) << "positions 1 and 2 share column 1 but keep their own counts";
}

TEST(DistributionPlot, BlockSizeBetween16And17HasItsOwnColumn17) {
    GraphicsScreen g;
    DistributionCounts counts = makeDistributionCounts(16.5);
    SectionPlot plot = startSection(g, 1, 16.5, 15, 1);
    EXPECT_TRUE(plotHit(plot, counts, g, 17));
    EXPECT_EQ(1, counts.rows[0][17]);
    EXPECT_EQ(0, counts.rows[0][16]);
    EXPECT_EQ((std::set<int>{621}), setColumns(g)) << "17 * 639 / 17.5 = 620.7";
    // The table has 18 columns, 0 to 17, so 18 is the first value past its end.
    EXPECT_FALSE(plotHit(plot, counts, g, 18));
}

TEST(DistributionPlot, ValuesOutsideTheTableAreNeitherCountedNorDrawn) {
    struct Case {
        const char* name;
        int section;
        double v;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A Block Size of 16 gives columns 0 to 16 in each of the three rows, so even the bit row
    // refuses from 17 on, not from 2. The value has to be checked before it becomes an index: NaN
    // and infinity have no integer to convert to, and 1.5 would be cut to 1 and counted there.
    const Case cases[] = {
        {"first negative", 1, -3},       {"first above the table", 1, 17}, {"third negative", 3, -1},
        {"third above the table", 3, 18}, {"second negative", 2, -1},      {"second above the table", 2, 17},
        {"not a number", 1, nan},        {"not whole", 1, 1.5},
        {"infinite", 3, std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphicsScreen g;
        DistributionCounts counts = makeDistributionCounts(16);
        SectionPlot plot = startSection(g, c.section, 16, 15, 1);
        EXPECT_FALSE(plotHit(plot, counts, g, c.v));
        for (const auto& row : counts.rows)
            for (const std::int16_t n : row) EXPECT_EQ(0, n);
        EXPECT_EQ(0, setPixelCount(g));
    }
}

// A negative stream error gives a first or third of 0, a state value equal to M a second of
// 2: the table has columns for them, so they are counted and drawn where the window puts them.
TEST(DistributionPlot, RareValuesTheTableHoldsAreCountedAndDrawn) {
    struct Case {
        const char* name;
        int section;
        double v;
        std::set<int> columns;  // where the mark of the first hit lands, on row 348 or 349
        int row;
    };
    // A dash reaches 0.25 to either side of its value, and the window starts at -1, so 1 is added
    // before scaling. For 2 the ends are 1.75 + 1 = 2.75 and 2.25 + 1 = 3.25, which give 83.7 and
    // 98.9, columns 84 and 99.
    std::set<int> dashOf2, dashOf16;
    for (int column = 84; column <= 99; ++column) dashOf2.insert(column);      // 2.75 and 3.25 * 639 / 21
    for (int column = 510; column <= 525; ++column) dashOf16.insert(column);  // 16.75 and 17.25 * 639 / 21
    const Case cases[] = {
        {"first of 0 at the left edge", 1, 0, {0}, 348},
        {"third of 0 at the left edge", 3, 0, {0}, 348},
        {"second of 2", 2, 2, dashOf2, 349},
        {"second of 16, the table's last column", 2, 16, dashOf16, 349},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphicsScreen g;
        DistributionCounts counts = makeDistributionCounts(16);
        SectionPlot plot = startSection(g, c.section, 16, 15, 1);
        EXPECT_TRUE(plotHit(plot, counts, g, c.v));
        // The second hit rounds to the same row as the first: 498 * 349 / 500 = 347.6 is row 348
        // again, and in section 2 9998 * 349 / 10000 = 348.9 is row 349.
        EXPECT_TRUE(plotHit(plot, counts, g, c.v));
        EXPECT_EQ(2, counts.rows[c.section - 1][static_cast<std::size_t>(c.v)]);
        // The sum includes the cell that was hit, so a total of 2 means that nothing was added
        // elsewhere.
        int others = 0;
        for (const auto& row : counts.rows)
            for (const std::int16_t n : row) others += n;
        EXPECT_EQ(2, others) << "no other count changed";
        EXPECT_EQ(c.columns, setColumns(g));
        for (const int column : c.columns) EXPECT_EQ(15, g.at(column, c.row)) << column;
    }
}

// Only a key file can carry such Block Sizes; the view must neither crash nor count wrongly.
TEST(DistributionPlot, UnusualBlockSizesFromAKeyFile) {
    {
        SCOPED_TRACE("negative: a degenerate window; the table's two columns count, nothing is drawn");
        GraphicsScreen g;
        DistributionCounts counts = makeDistributionCounts(-1);
        // Block Size + 1 is 0 here, so the window has no width to scale by. plotHit still returns
        // true for 0 and 1, because its result says whether the value was counted, not whether a
        // pixel was set.
        SectionPlot plot = startSection(g, 1, -1, 15, 1);
        EXPECT_TRUE(plotHit(plot, counts, g, 0));
        EXPECT_TRUE(plotHit(plot, counts, g, 1));
        EXPECT_FALSE(plotHit(plot, counts, g, 2));
        EXPECT_EQ(1, counts.rows[0][0]);
        EXPECT_EQ(1, counts.rows[0][1]);
        EXPECT_EQ(0, setPixelCount(g));
        // The same table serves the second section. Each section counts in its own row, so the
        // hits above leave the bit row at zero.
        SectionPlot bits = startSection(g, 2, -1, 15, 1);
        EXPECT_TRUE(plotHit(bits, counts, g, 1)) << "the bit row does not depend on Block Size";
        EXPECT_EQ(1, counts.rows[1][1]);
    }
    {
        SCOPED_TRACE("huge: positions up to the table's end are counted");
        GraphicsScreen g;
        DistributionCounts counts = makeDistributionCounts(1e300);
        SectionPlot plot = startSection(g, 3, 1e300, 15, 1);
        EXPECT_TRUE(plotHit(plot, counts, g, 5));
        EXPECT_EQ(1, counts.rows[2][5]);
        EXPECT_EQ(15, g.at(0, 348)) << "every counted position is at the far left of so wide a window";
        // kMostCountColumns is the number of columns, and so the first position past the last one.
        EXPECT_FALSE(plotHit(plot, counts, g, static_cast<double>(kMostCountColumns)));
    }
}

TEST(DistributionPlot, CountsSaturateAndTheMarkStays) {
    GraphicsScreen g;
    DistributionCounts counts = makeDistributionCounts(16);
    SectionPlot plot = startSection(g, 2, 16, 15, 1);
    // Starting one below the limit reaches saturation in a single hit. A count this high also puts
    // the dash far above the 10000 the window shows, hence no pixels at the end.
    counts.rows[1][0] = kMostHits - 1;
    EXPECT_TRUE(plotHit(plot, counts, g, 0));
    EXPECT_EQ(kMostHits, counts.rows[1][0]);
    EXPECT_TRUE(plotHit(plot, counts, g, 0));
    EXPECT_EQ(kMostHits, counts.rows[1][0]);
    EXPECT_EQ(0, counts.rows[1][1]) << "a saturated count spills into no other cell";
    EXPECT_EQ(0, setPixelCount(g));
}

TEST(DistributionPlot, BitDashesClimbToTheTopRowAndStopThere) {
    GraphicsScreen g;
    DistributionCounts counts = makeDistributionCounts(16);
    SectionPlot plot = startSection(g, 2, 16, 15, 1);
    for (int hit = 1; hit <= 10000; ++hit) plotHit(plot, counts, g, 0);
    for (int hit = 1; hit <= 3; ++hit) plotHit(plot, counts, g, 1);
    // The dash of 0 over columns 23..38, that of 1 over 53..68.
    std::set<int> expected;
    for (int column = 23; column <= 38; ++column) expected.insert(column);
    for (int column = 53; column <= 68; ++column) expected.insert(column);
    EXPECT_EQ(expected, setColumns(g));
    for (int column = 23; column <= 38; ++column) EXPECT_EQ(15, g.at(column, 0)) << column;
    EXPECT_EQ(15, g.at(53, 349)) << "three ones: (10000 - 3) * 349 / 10000 = 348.9";
    // Counts up to 10014 still round onto row 0; from 10015 on the dash is above the screen.
    const auto atTop = g.pixels;
    // Hit 10014 is at -14 * 349 / 10000 = -0.49, which still rounds to row 0 and repaints the same
    // dash; hit 10015 is at -0.52 and falls off the screen. Either way the picture must not
    // change.
    for (int hit = 10001; hit <= 10100; ++hit) plotHit(plot, counts, g, 0);
    EXPECT_EQ(atTop, g.pixels);
    EXPECT_EQ(10100, counts.rows[1][0]);
    EXPECT_EQ(3, counts.rows[1][1]);
}

// The fast marks must be the pixels the world window gives for every hit.
TEST(DistributionPlot, MarksAreTheWorldWindowsPixels) {
    struct Case {
        const char* name;
        int section;
        double blockSize;
        int lo, hi, hits;
    };
    // The hit numbers are chosen for the edges: 9000 over 16 values is about 562 each, past the
    // 500 of the window, and 25000 over two bits is about 12500 each, past 10000. With Block Size
    // 1000 it is neighbouring values sharing a column that is put to the test.
    const Case cases[] = {
        {"section 1, Block Size 16", 1, 16, 1, 16, 9000},
        {"section 3, Block Size 1000", 3, 1000, 1, 1000, 60000},
        {"section 1, Block Size 16.5", 1, 16.5, 1, 17, 9000},
        {"section 2", 2, 16, 0, 1, 25000},
        {"section 1 with the rare 0", 1, 16, 0, 16, 9000},
        {"section 2 with the rare 2", 2, 16, 0, 2, 25000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphicsScreen fast, reference;
        DistributionCounts counts = makeDistributionCounts(c.blockSize);
        SectionPlot plot = startSection(fast, c.section, c.blockSize, 14, 1);
        if (c.section == 2) setWorldWindow(reference, -1, 0, 20, 10000);
        else setWorldWindow(reference, 0, 0, c.blockSize + 1, 500);
        setGraphicsColours(reference, 14, 1);
        clearGraphics(reference);
        // One slot for each value from 0 to hi, so a value is its own index. These counts are kept
        // apart from the plot's table, so an error there cannot hide itself in the reference.
        std::vector<int> referenceCounts(static_cast<std::size_t>(c.hi) + 1, 0);
        for (const double v : valueStream(c.lo, c.hi, c.hits)) {
            plotHit(plot, counts, fast, v);
            const int n = ++referenceCounts[static_cast<std::size_t>(v)];
            if (c.section == 2) drawLine(reference, v - 0.25, n, v + 0.25, n);
            else setPixel(reference, v, n);
        }
        EXPECT_EQ(reference.pixels, fast.pixels);
        for (int v = c.lo; v <= c.hi; ++v) EXPECT_EQ(referenceCounts[v], counts.rows[c.section - 1][v]) << v;
    }
}

TEST(FramePacer, FramesComeAboutTenASecondAndTheClockIsReadRarely) {
    // Counts the reads, so the test can tell how rarely frameDue asks for the time as well as when
    // it reports a frame.
    struct CountingClock : FakeClock {
        double monotonicSeconds() override {
            ++reads;
            return FakeClock::monotonicSeconds();
        }
        int reads = 0;
    } clock;
    FramePacer pacer;
    pacer.nextFrame = clock.monotonicSeconds() + pacer.interval;
    int frames = 0;
    for (int k = 0; k < 4096; ++k) frames += frameDue(pacer, clock);
    EXPECT_EQ(0, frames) << "no time has passed";
    // One read set nextFrame above; the other four came from 4096 calls, which is one read in 1024
    // calls.
    EXPECT_EQ(1 + 4, clock.reads);
    clock.advance(0.1);
    // The clock stands still within a loop, so each of its reads sees the same time. Only one
    // frame may come of it, which requires the deadline to move on once a frame has been reported.
    for (int k = 0; k < 4096; ++k) frames += frameDue(pacer, clock);
    EXPECT_EQ(1, frames) << "one frame for one interval, however many steps";
    clock.advance(0.06);
    for (int k = 0; k < 4096; ++k) frames += frameDue(pacer, clock);
    EXPECT_EQ(1, frames);
    clock.advance(0.06);
    // frames is never reset. The two steps of 0.06 s add up to 0.12 s since the last frame: the
    // first is short of the interval, the second passes it.
    for (int k = 0; k < 4096; ++k) frames += frameDue(pacer, clock);
    EXPECT_EQ(2, frames);
}

}  // namespace
}  // namespace qv
