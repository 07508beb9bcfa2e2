#include "platform/graphics/HalfBlockRenderer.hpp"

#include "platform/codepage/Cp437.hpp"
#include "platform/graphics/AnsiPalette.hpp"

namespace qv {

namespace {

constexpr int kHalfHeight = kGlyphHeight / 2;
constexpr unsigned char kUpperHalf = 0xDF, kLowerHalf = 0xDC, kFullBlock = 0xDB;

}  // namespace

std::uint8_t halfBlockColour(const GraphicsScreen& screen, int row, int column, bool lower) {
    const auto background = static_cast<std::uint8_t>(screen.background & 15);
    const int top = (row - 1) * kGlyphHeight + (lower ? kHalfHeight : 0);
    const int left = (column - 1) * kGlyphWidth;
    for (int y = top; y < top + kHalfHeight; ++y)
        for (int x = left; x < left + kGlyphWidth; ++x)
            if (const std::uint8_t c = screen.at(x, y) & 15; c != background) return c;
    return background;
}

std::string renderHalfBlocks(const GraphicsScreen& screen, ColourForm form) {
    std::string out;
    out.reserve(25 * (80 * 3 + 64));
    const int background = screen.background & 15;
    int shownForeground = -1, shownBackground = -1;
    const auto pen = [&](int foreground, int back) {
        if (foreground == shownForeground && back == shownBackground) return;
        out += "\x1b[0;" + foregroundParameters(foreground, form) + ';' + backgroundParameters(back, form) + 'm';
        shownForeground = foreground;
        shownBackground = back;
    };
    for (int row = 1; row <= 25; ++row) {
        out += "\x1b[" + std::to_string(row) + ";1H";
        for (int column = 1; column <= 80; ++column) {
            const GraphicsTextCell& cell = screen.textAt(row, column);
            if (cell.ch != 0) {
                pen(cell.colour, background);
                out += cp437Utf8(cell.ch);
                continue;
            }
            const int upper = halfBlockColour(screen, row, column, false);
            const int lower = halfBlockColour(screen, row, column, true);
            // The pen keeps its colour over blanks where it can, so a row of them costs one byte each.
            if (upper == background && lower == background) {
                pen(shownForeground < 0 ? screen.foreground : shownForeground, background);
                out += ' ';
            } else if (upper == lower) {
                pen(upper, background);
                out += cp437Utf8(kFullBlock);
            } else if (lower == background) {
                pen(upper, background);
                out += cp437Utf8(kUpperHalf);
            } else if (upper == background) {
                pen(lower, background);
                out += cp437Utf8(kLowerHalf);
            } else {
                pen(upper, lower);
                out += cp437Utf8(kUpperHalf);
            }
        }
    }
    out += "\x1b[0m";
    return out;
}

}  // namespace qv
