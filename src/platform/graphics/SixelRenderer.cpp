#include "platform/graphics/SixelRenderer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstring>

#include "platform/graphics/AnsiPalette.hpp"
#include "platform/graphics/GraphicsText.hpp"

namespace qv {

namespace {

void appendNumber(std::string& out, int n) {
    char digits[16];
    char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

// n equal sixels: "!n<c>" from four on, else the character n times.
void appendRun(std::string& out, int n, char sixel) {
    if (n >= 4) {
        out += '!';
        appendNumber(out, n);
        out += sixel;
    } else {
        out.append(static_cast<std::size_t>(n), sixel);
    }
}

// A run of pixels of one colour on one row: columns x0 up to, not including, x1.
struct Run {
    int x0, x1;
    std::uint8_t colour;
};

// The runs of a row that are not the background. Most of a histogram's row is background, so
// it is passed over eight pixels at a time.
void findRuns(const std::uint8_t* line, std::uint8_t background, std::vector<Run>& out) {
    std::uint64_t blank;
    std::memset(&blank, background, sizeof blank);
    int x = 0;
    while (x < kGraphicsWidth) {
        std::uint64_t word;
        if (x + 8 <= kGraphicsWidth && (std::memcpy(&word, line + x, 8), word == blank)) {
            x += 8;
            continue;
        }
        const std::uint8_t colour = line[x] & 15;
        if (colour == background) {
            ++x;
            continue;
        }
        const int x0 = x;
        while (x < kGraphicsWidth && (line[x] & 15) == colour) ++x;
        out.push_back(Run{x0, x, colour});
    }
}

// One axis of the scaling: the first screen position picture position p stands for is
// floor(p * source / size).
int firstSource(long long p, int source, int size) { return static_cast<int>(p * source / size); }

// The picture columns a screen column covers: when enlarging, those whose first screen
// column it is; when reducing, the one column whose screen columns include it.
struct ColumnMap {
    std::vector<int> from, to;  // by screen column: picture columns from up to, not including, to
    int width = 0;
};

ColumnMap columnMap(int width) {
    ColumnMap map;
    map.width = width;
    map.from.resize(kGraphicsWidth);
    map.to.resize(kGraphicsWidth);
    for (int s = 0; s < kGraphicsWidth; ++s) {
        if (width >= kGraphicsWidth) {
            // The picture columns X with floor(X * 640 / width) == s: X from ceil(s * width / 640).
            map.from[s] = static_cast<int>((1LL * s * width + kGraphicsWidth - 1) / kGraphicsWidth);
            map.to[s] = static_cast<int>((1LL * (s + 1) * width + kGraphicsWidth - 1) / kGraphicsWidth);
        } else {
            // The last X with floor(X * 640 / width) <= s.
            const int x = static_cast<int>((1LL * (s + 1) * width + kGraphicsWidth - 1) / kGraphicsWidth) - 1;
            map.from[s] = x;
            map.to[s] = x + 1;
        }
    }
    return map;
}

// Appends a run, joining it to the last one when they touch and share the colour.
void appendJoined(std::vector<Run>& out, const Run& run) {
    if (!out.empty() && out.back().x1 == run.x0 && out.back().colour == run.colour) out.back().x1 = run.x1;
    else out.push_back(run);
}

// A screen row's runs in picture columns: in order, never overlapping (the first run that
// reaches a picture column keeps it), neighbours of one colour joined.
void scaleRuns(const Run* first, const Run* last, const ColumnMap& map, std::vector<Run>& out) {
    const std::size_t start = out.size();
    int reached = 0;
    for (const Run* run = first; run != last; ++run) {
        const int x0 = std::max(map.from[run->x0], reached);
        const int x1 = map.to[run->x1 - 1];
        if (x1 <= x0) continue;
        if (out.size() > start) appendJoined(out, Run{x0, x1, run->colour});
        else out.push_back(Run{x0, x1, run->colour});
        reached = x1;
    }
}

// over's runs and, where over has none, those of the next screen row (first to last): the
// first screen row of a reduced picture row comes first.
void mergeUnder(const std::vector<Run>& over, const Run* first, const Run* last, std::vector<Run>& pieces,
                std::vector<Run>& out) {
    pieces.clear();
    std::size_t k = 0;
    for (const Run* run = first; run != last; ++run) {
        while (k < over.size() && over[k].x1 <= run->x0) ++k;
        int from = run->x0;
        for (std::size_t j = k; from < run->x1;) {
            if (j < over.size() && over[j].x0 <= from) {
                from = std::max(from, over[j].x1);
                ++j;
                continue;
            }
            const int upTo = j < over.size() ? std::min(run->x1, over[j].x0) : run->x1;
            pieces.push_back(Run{from, upTo, run->colour});
            from = upTo;
        }
    }
    out.clear();
    std::size_t i = 0, j = 0;
    while (i < over.size() || j < pieces.size()) {
        if (j == pieces.size() || (i < over.size() && over[i].x0 < pieces[j].x0)) appendJoined(out, over[i++]);
        else appendJoined(out, pieces[j++]);
    }
}

// One colour's part of a band, written left to right: gaps as empty sixels, equal sixels
// joined into runs.
struct ColourLine {
    std::string text;
    int x = 0;        // the column the text has reached
    int runStart = 0, runEnd = 0;
    char runSixel = 0;

    void paint(int x0, int x1, unsigned bits) {
        const char sixel = static_cast<char>('?' + bits);
        if (sixel == runSixel && x0 == runEnd) {
            runEnd = x1;
            return;
        }
        finish();
        if (x0 > x) appendRun(text, x0 - x, '?');
        runStart = x0;
        runEnd = x1;
        runSixel = sixel;
    }
    void finish() {
        if (runSixel == 0) return;
        appendRun(text, runEnd - runStart, runSixel);
        x = runEnd;
        runSixel = 0;
    }
    void clear() {
        text.clear();
        x = 0;
        runSixel = 0;
    }
};

struct RowRuns {
    const Run* first = nullptr;
    const Run* last = nullptr;
};

// Paints the six (or fewer) rows of a band into the colour lines: every stretch of columns
// where no row's run starts or ends is one sixel per colour in it.
unsigned paintBand(const RowRuns* rows, int count, int left, std::array<ColourLine, 16>& lines) {
    const Run* at[6];
    for (int b = 0; b < count; ++b) at[b] = rows[b].first;
    unsigned used = 0;
    int x = 0;
    for (;;) {
        int start = INT_MAX;
        for (int b = 0; b < count; ++b) {
            while (at[b] != rows[b].last && at[b]->x1 <= x) ++at[b];
            if (at[b] != rows[b].last) start = std::min(start, std::max(x, at[b]->x0));
        }
        if (start == INT_MAX) return used;
        int stop = INT_MAX;
        std::uint8_t colours[6];
        unsigned bits[6];
        int found = 0;
        for (int b = 0; b < count; ++b) {
            if (at[b] == rows[b].last) continue;
            if (at[b]->x0 > start) {
                stop = std::min(stop, at[b]->x0);
                continue;
            }
            stop = std::min(stop, at[b]->x1);
            int k = 0;
            while (k < found && colours[k] != at[b]->colour) ++k;
            if (k == found) {
                colours[found] = at[b]->colour;
                bits[found++] = 0;
            }
            bits[k] |= 1u << b;
        }
        for (int k = 0; k < found; ++k) {
            lines[colours[k]].paint(left + start, left + stop, bits[k]);
            used |= 1u << colours[k];
        }
        x = stop;
    }
}

}  // namespace

SixelPalette sixelPalette(const std::array<Rgb, 16>& ansiColours) {
    SixelPalette palette;
    const auto percent = [](int v) { return (v * 100 + 127) / 255; };
    for (int c = 0; c < 16; ++c) {
        const Rgb& rgb = ansiColours[ansiColour(c)];
        palette[c] = PercentRgb{percent(rgb.r), percent(rgb.g), percent(rgb.b)};
    }
    return palette;
}

std::string renderSixel(const GraphicsScreen& screen, const PictureLayout& layout, const SixelPalette& palette) {
    // The frame is rebuilt about ten times a second; its buffers are kept between frames.
    struct Buffers {
        std::vector<Run> screenRuns, scaledRuns, over, pieces;
        std::vector<std::size_t> scaledStart;
        std::array<std::vector<Run>, 6> merged;
        std::array<ColourLine, 16> lines;
        std::array<std::uint8_t, kGraphicsWidth> line;
        ColumnMap map;
    };
    static thread_local Buffers b;
    const auto background = static_cast<std::uint8_t>(screen.background & 15);

    // Each screen row once: its runs, then those runs in picture columns.
    if (b.map.width != layout.pictureWidth) b.map = columnMap(layout.pictureWidth);
    bool textOnRow[26] = {};
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80 && !textOnRow[row]; ++column) textOnRow[row] = screen.textAt(row, column).ch != 0;
    b.scaledRuns.clear();
    b.scaledStart.assign(kGraphicsHeight + 1, 0);
    for (int y = 0; y < kGraphicsHeight; ++y) {
        const std::uint8_t* line = &screen.pixels[static_cast<std::size_t>(y) * kGraphicsWidth];
        if (textOnRow[y / kGlyphHeight + 1]) {
            composeTextRow(screen, y, b.line.data());
            line = b.line.data();
        }
        b.screenRuns.clear();
        findRuns(line, background, b.screenRuns);
        b.scaledStart[y] = b.scaledRuns.size();
        scaleRuns(b.screenRuns.data(), b.screenRuns.data() + b.screenRuns.size(), b.map, b.scaledRuns);
    }
    b.scaledStart[kGraphicsHeight] = b.scaledRuns.size();
    const auto runsOf = [&](int y) {
        return RowRuns{b.scaledRuns.data() + b.scaledStart[y], b.scaledRuns.data() + b.scaledStart[y + 1]};
    };

    std::string out;
    out.reserve(8192);
    // P2 = 1: pixels a colour leaves at zero keep what was painted before, so each band is
    // painted in the background first and then colour by colour over it.
    out += "\x1bP0;1;0q\"1;1;";
    appendNumber(out, layout.width);
    out += ';';
    appendNumber(out, layout.height);
    for (int c = 0; c < 16; ++c) {
        out += '#';
        appendNumber(out, c);
        out += ";2;";
        appendNumber(out, palette[c].r);
        out += ';';
        appendNumber(out, palette[c].g);
        out += ';';
        appendNumber(out, palette[c].b);
    }
    for (int top = 0; top < layout.height; top += 6) {
        const int count = std::min(6, layout.height - top);
        RowRuns rows[6];
        for (int bit = 0; bit < count; ++bit) {
            const int y = top + bit - layout.top;
            if (y < 0 || y >= layout.pictureHeight) continue;  // margin: background only
            const int first = firstSource(y, kGraphicsHeight, layout.pictureHeight);
            const int last = std::max(first + 1, firstSource(y + 1LL, kGraphicsHeight, layout.pictureHeight));
            rows[bit] = runsOf(first);
            if (last == first + 1) continue;
            // Reduced: the picture row stands for several screen rows, the first one first.
            std::vector<Run>& merged = b.merged[bit];
            merged.assign(rows[bit].first, rows[bit].last);
            for (int s = first + 1; s < last; ++s) {
                const RowRuns under = runsOf(s);
                if (under.first == under.last) continue;
                b.over.swap(merged);
                mergeUnder(b.over, under.first, under.last, b.pieces, merged);
            }
            rows[bit] = RowRuns{merged.data(), merged.data() + merged.size()};
        }
        out += '#';
        appendNumber(out, background);
        appendRun(out, layout.width, static_cast<char>('?' + ((1u << count) - 1)));
        const unsigned used = paintBand(rows, count, layout.left, b.lines);
        for (int c = 0; c < 16; ++c) {
            if (!(used & (1u << c))) continue;
            ColourLine& line = b.lines[c];
            line.finish();
            out += "$#";
            appendNumber(out, c);
            out += line.text;
            line.clear();
        }
        if (top + 6 < layout.height) out += '-';
    }
    out += "\x1b\\";
    return out;
}

std::string sixelFrame(const GraphicsScreen& screen, int areaWidth, int areaHeight, int drawnHeight,
                       const std::array<Rgb, 16>& ansiColours) {
    return "\x1b[H" + renderSixel(screen, pictureLayout(areaWidth, areaHeight, drawnHeight), sixelPalette(ansiColours));
}

}  // namespace qv
