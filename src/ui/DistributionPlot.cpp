#include "ui/DistributionPlot.hpp"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// The last column of every count row: Block Size rounded up. A Block Size that is not a
// number, or below 1, still leaves the columns 0 and 1 the bits need; a huge one (only a key
// file can carry one) is held to a table the memory can take: values beyond it are not counted.
long long lastTableColumn(double blockSize) {
    if (!(blockSize >= 1)) return 1;
    return static_cast<long long>(std::min<double>(std::ceil(blockSize), kMostCountColumns - 1));
}

int screenColumn(const WorldWindow& window, double x) {
    const auto c = columnOf(window, x);
    return c && *c >= 0 && *c < kGraphicsWidth ? static_cast<int>(*c) : -1;
}

}  // namespace

DistributionCounts makeDistributionCounts(double blockSize) {
    const auto columns = static_cast<std::size_t>(lastTableColumn(blockSize) + 1);
    DistributionCounts counts;
    for (auto& row : counts.rows) row.assign(columns, 0);
    return counts;
}

SectionPlot startSection(GraphicsScreen& screen, int section, double blockSize, int foreground, int background) {
    SectionPlot plot;
    plot.section = section;
    if (section == 2) {
        setWorldWindow(screen, -1, 0, 20, 10000);
    } else {
        setWorldWindow(screen, 0, 0, blockSize + 1, 500);
    }
    setGraphicsColours(screen, foreground, background);
    clearGraphics(screen);

    // The rare values beside the usual range that the table still holds (a first or third of
    // 0 from a negative stream error, a second of 2 from a state value equal to M) are counted
    // and drawn like any other, where the window puts them; only values the table has no
    // column for are passed over.
    plot.lowest = 0;
    plot.highest = lastTableColumn(blockSize);
    const auto values = static_cast<std::size_t>(plot.highest + 1);
    plot.markLeft.assign(values, -1);
    plot.markRight.assign(values, -1);
    plot.drawnRow.assign(values, -2);
    for (long long v = plot.lowest; v <= plot.highest; ++v) {
        const double x = static_cast<double>(v);
        if (section == 2) {
            // A dash is horizontal, so an end held to just beside the screen cuts it at the
            // same pixel as the end itself would.
            const auto left = columnOf(screen.window, x - 0.25), right = columnOf(screen.window, x + 0.25);
            plot.markLeft[v] = left ? static_cast<int>(std::clamp(*left, -1LL, 1LL * kGraphicsWidth)) : -1;
            plot.markRight[v] = right ? static_cast<int>(std::clamp(*right, -1LL, 1LL * kGraphicsWidth)) : -1;
        } else {
            plot.markLeft[v] = screenColumn(screen.window, x);
        }
    }
    plot.markRow.assign(kMostHits + 1, -1);
    for (int count = 0; count <= kMostHits; ++count) {
        const auto row = rowOf(screen.window, count);
        if (row && *row >= 0 && *row < kGraphicsHeight) plot.markRow[count] = static_cast<std::int16_t>(*row);
    }
    return plot;
}

double sectionValue(const SectionPlot& plot, const Triplet& t) {
    return plot.section == 1 ? t.first : plot.section == 2 ? t.second : t.third;
}

void drawDash(SectionPlot& plot, GraphicsScreen& screen, long long value, int row) {
    // A dash is drawn again only when its row changes: the pixels of the same row are
    // already there, as nothing erases them during a section.
    if (plot.drawnRow[value] == row) return;
    plot.drawnRow[value] = static_cast<std::int16_t>(row);
    if (plot.markLeft[value] >= 0 || plot.markRight[value] >= 0)
        drawPixelLine(screen, plot.markLeft[value], row, plot.markRight[value], row);
}

bool frameDueNow(FramePacer& pacer, Clock& clock) {
    const double now = clock.monotonicSeconds();
    if (now < pacer.nextFrame) return false;
    pacer.nextFrame = now + pacer.interval;
    return true;
}

}  // namespace qv
