#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Generator.hpp"
#include "platform/time/Clock.hpp"
#include "platform/graphics/GraphicsScreen.hpp"

namespace qv {

// A count stops here: one more hit leaves it, and its mark, where they are.
constexpr std::int16_t kMostHits = 32767;
// The count table never has more columns than this, whatever Block Size a key file carries.
constexpr long long kMostCountColumns = 1LL << 20;

// The hit counts of the distribution view: rows[0] for first, rows[1] for second, rows[2]
// for third; every row has the columns 0 up to Block Size rounded up (never fewer than 0..1,
// never more than kMostCountColumns).
struct DistributionCounts {
    std::array<std::vector<std::int16_t>, 3> rows;
};

// Every count zero, sized for this Block Size.
DistributionCounts makeDistributionCounts(double blockSize);

// One section being drawn: the output it takes, the values it counts and where every mark
// lands on the screen, worked out once when the section starts so each hit costs a lookup.
struct SectionPlot {
    int section = 1;
    long long lowest = 0, highest = 1;  // the values counted: the columns of the count table
    std::vector<int> markLeft;          // by value: the pixel column of the dot (or the dash's left end)
    std::vector<int> markRight;         // by value: the dash's right end (section 2)
    std::vector<std::int16_t> markRow;  // by count 0..kMostHits: the pixel row, -1 off the screen
    std::vector<std::int16_t> drawnRow; // by value: the row its dash was last drawn on (section 2)
};

// Starts section 1, 2 or 3 on the graphics screen: sets its window ((0, 0)-(Block Size + 1,
// 500) for 1 and 3, (-1, 0)-(20, 10000) for 2), the drawing and background colours, clears it.
SectionPlot startSection(GraphicsScreen& screen, int section, double blockSize, int foreground, int background);

// The value the section takes from a step: first, second or third.
double sectionValue(const SectionPlot& plot, const Triplet& t);

// One hit of value v: when v is a whole number the count table has a column for (0 up to
// Block Size rounded up, in every section, so a first of 0 or a second of 2 counts too), its
// count goes up by one, to at most kMostHits, and its mark is drawn at the new count exactly as
// the world window places it (a pixel at (v, count), or a line from (v - 0.25, count) to
// (v + 0.25, count)). Any other value is neither counted nor drawn, and no count changes.
// Returns whether the hit was counted.
inline bool plotHit(SectionPlot& plot, DistributionCounts& counts, GraphicsScreen& screen, double v);

// When to draw the next frame: about ten a second by the steady clock, which is read only
// once every 1024 steps so the loop stays fast.
struct FramePacer {
    double interval = 0.1;
    double nextFrame = 0;
    unsigned steps = 0;
};
// Called once per step; true when a frame is due now.
inline bool frameDue(FramePacer& pacer, Clock& clock);
// The clock reading behind frameDue, every 1024th step.
bool frameDueNow(FramePacer& pacer, Clock& clock);

// Both run once per generator step, so they are inline: the loop's own work must stay a small
// fraction of the step's.
inline bool frameDue(FramePacer& pacer, Clock& clock) {
    if ((++pacer.steps & 1023u) != 0) return false;
    return frameDueNow(pacer, clock);
}

void drawDash(SectionPlot& plot, GraphicsScreen& screen, long long value, int row);

inline bool plotHit(SectionPlot& plot, DistributionCounts& counts, GraphicsScreen& screen, double v) {
    // NaN fails both comparisons; a value that is not whole (a step never gives one) would
    // otherwise land in a neighbour's cell.
    if (!(v >= static_cast<double>(plot.lowest) && v <= static_cast<double>(plot.highest))) return false;
    const auto value = static_cast<long long>(v);
    if (static_cast<double>(value) != v) return false;
    std::int16_t& count = counts.rows[plot.section - 1][value];
    if (count == kMostHits) return true;  // saturated: the count and its mark stay
    ++count;
    const int row = plot.markRow[count];
    if (row < 0) return true;
    if (plot.section == 2) {
        drawDash(plot, screen, value, row);
    } else if (const int column = plot.markLeft[value]; column >= 0) {
        screen.at(column, row) = static_cast<std::uint8_t>(screen.foreground);
    }
    return true;
}

}  // namespace qv
