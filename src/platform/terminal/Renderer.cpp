#include "platform/terminal/Renderer.hpp"

#include <algorithm>
#include <vector>

#include "platform/graphics/AnsiPalette.hpp"
#include "platform/codepage/Cp437.hpp"

namespace qv {
namespace {

constexpr std::uint8_t kNoColour = 0xFF;
constexpr int kShortGap = 4;  // a cursor jump costs about 8 bytes

// Whether the cells of the row from `from` up to `to` (excluded) are in the pen's colours.
bool sameColours(const Screen& s, int row, int from, int to, int fg, int bg) {
    for (int c = from; c < to; ++c)
        if (s.at(row, c).fg != fg || s.at(row, c).bg != bg) return false;
    return true;
}

void appendNumber(std::string& out, int v) { out += std::to_string(v); }

void moveTo(std::string& out, int row, int column) {
    out += "\x1b[";
    appendNumber(out, row);
    out += ';';
    appendNumber(out, column);
    out += 'H';
}

void setPen(std::string& out, int fg, int bg, const TextStyle& style) {
    out += "\x1b[";
    if (style.monochrome) {
        // Every pen starts afresh, so an underline ends with the cells that have it.
        out += '0';
        out += ';';
        if ((fg & 7) == 1 && bg == 0) {
            out += "4;";
            fg = 7 | (fg & 8);
        }
    }
    out += foregroundParameters(fg, style.form);
    out += ';';
    out += backgroundParameters(bg & 7, style.form);
    out += 'm';
}

}  // namespace

Screen unknownScreen() {
    Screen s;
    for (Cell& c : s.cells) c = Cell{' ', kNoColour, kNoColour};
    s.cursorRow = 0;
    s.cursorColumn = 0;
    return s;
}

std::string renderChanges(const Screen& shown, const Screen& next, const TextStyle& style) {
    std::string out;
    // Where the terminal's cursor stands while drawing (0 = unknown) and its pen.
    int row = 0, column = 0;
    int fg = -1, bg = -1;
    bool drew = false;
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kColumns; ++c) {
            const Cell& want = next.at(r, c);
            if (want == shown.at(r, c)) continue;
            if (!drew) {
                out += "\x1b[?25l";
                drew = true;
            }
            if (row == r && column != 0 && column < c && c - column <= kShortGap &&
                sameColours(next, r, column, c, fg, bg)) {
                // A short run of unchanged cells is cheaper to write again than to jump over.
                for (int k = column; k < c; ++k) out += cp437Utf8(next.at(r, k).ch);
            } else if (row != r || column != c) {
                moveTo(out, r, c);
            }
            if (want.fg != fg || want.bg != bg) {
                setPen(out, want.fg & 15, want.bg & 7, style);
                fg = want.fg;
                bg = want.bg;
            }
            out += cp437Utf8(want.ch);
            row = r;
            // After column 80 the terminal's cursor waits to wrap: its position is unknown.
            column = c + 1 <= kColumns ? c + 1 : 0;
        }
    }
    const int cursorRow = std::clamp(next.cursorRow, 1, kRows);
    const int cursorColumn = std::clamp(next.cursorColumn, 1, kColumns);
    if (!drew) {
        if (next.cursorRow == shown.cursorRow && next.cursorColumn == shown.cursorColumn) return out;
        moveTo(out, cursorRow, cursorColumn);
        return out;
    }
    moveTo(out, cursorRow, cursorColumn);
    out += "\x1b[?25h";
    return out;
}

std::string renderLastScreen(const Screen& shown, const Screen& last, const TextStyle& style) {
    std::string out = renderChanges(shown, last, style);
    if (last.cursorRow >= 1) moveTo(out, last.cursorRow, std::clamp(last.cursorColumn, 1, kColumns));
    return out;
}

std::string tooSmallScreen(int columns, int rows) {
    const std::string message = "This program needs a terminal of at least 80 x 25 characters (this one is " +
                                std::to_string(columns) + " x " + std::to_string(rows) + "). Please make it larger.";
    // One line per row, broken between words, so no word is cut at the window's edge; a word
    // longer than a whole row is cut where it must be.
    const std::size_t width = static_cast<std::size_t>(std::max(columns, 1));
    std::vector<std::string> lines(1);
    std::size_t start = 0;
    while (start < message.size()) {
        std::size_t end = message.find(' ', start);
        if (end == std::string::npos) end = message.size();
        std::string word = message.substr(start, end - start);
        start = end + 1;
        while (!word.empty()) {
            std::string& line = lines.back();
            const std::size_t room = line.empty() ? width : (line.size() + 1 < width ? width - line.size() - 1 : 0);
            if (word.size() <= room) {
                if (!line.empty()) line += ' ';
                line += word;
                word.clear();
            } else if (line.empty()) {
                line = word.substr(0, width);
                word.erase(0, width);
                lines.emplace_back();
            } else {
                lines.emplace_back();
            }
        }
    }
    if (lines.back().empty()) lines.pop_back();
    std::string out = "\x1b[0m\x1b[H\x1b[2J";
    const int shown = std::min<int>(static_cast<int>(lines.size()), std::max(rows, 1));
    for (int i = 0; i < shown; ++i) {
        if (i > 0) moveTo(out, i + 1, 1);
        out += lines[static_cast<std::size_t>(i)];
    }
    return out;
}

}  // namespace qv
