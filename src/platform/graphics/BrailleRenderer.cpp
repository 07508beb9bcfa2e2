#include "platform/graphics/BrailleRenderer.hpp"

#include "platform/graphics/AnsiPalette.hpp"
#include "platform/codepage/Cp437.hpp"
#include "platform/codepage/Utf8.hpp"

namespace qv {

namespace {

// Bit of the braille pattern for dot column (0, 1) and dot row (0..3).
constexpr std::uint8_t kDotBit[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};

// Dot row of each pixel row within a cell: floor(2r / 7).
constexpr int kDotRowOf[kGlyphHeight] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3};

}  // namespace

std::uint8_t brailleDots(const GraphicsScreen& screen, int row, int column) {
    std::uint8_t dots = 0;
    const int top = (row - 1) * kGlyphHeight;
    const int left = (column - 1) * kGlyphWidth;
    for (int y = 0; y < kGlyphHeight; ++y) {
        const std::uint8_t* line = &screen.pixels[(top + y) * kGraphicsWidth + left];
        for (int x = 0; x < kGlyphWidth; ++x)
            if (line[x] != screen.background) dots |= kDotBit[x / 4][kDotRowOf[y]];
    }
    return dots;
}

std::string renderBraille(const GraphicsScreen& screen, ColourForm form) {
    std::string out;
    out.reserve(25 * (80 * 3 + 32));
    const std::string background = backgroundParameters(screen.background, form);
    int shownColour = -1;
    for (int row = 1; row <= 25; ++row) {
        out += "\x1b[" + std::to_string(row) + ";1H";
        for (int column = 1; column <= 80; ++column) {
            const GraphicsTextCell& cell = screen.textAt(row, column);
            const int colour = cell.ch != 0 ? cell.colour : screen.foreground;
            if (colour != shownColour) {
                out += "\x1b[0;" + foregroundParameters(colour, form) + ';' + background + 'm';
                shownColour = colour;
            }
            if (cell.ch != 0) {
                out += cp437Utf8(cell.ch);
                continue;
            }
            const std::uint8_t dots = brailleDots(screen, row, column);
            if (dots == 0) out += ' ';
            else appendUtf8(out, 0x2800u + dots);
        }
    }
    out += "\x1b[0m";
    return out;
}

}  // namespace qv
