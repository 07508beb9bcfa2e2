#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/GraphicsScreen.hpp"

namespace qv {

// Sent while the graphics screen is shown as sixel images, so an image is drawn at the top
// left and never scrolls the terminal; and sent again to undo it when graphics end.
inline constexpr std::string_view kSixelScrollingOff = "\x1b[?80h";
inline constexpr std::string_view kSixelScrollingOn = "\x1b[?80l";

// The PC palette as red, green, blue in percent (the sixel colour register values).
struct PercentRgb {
    int r = 0, g = 0, b = 0;
};
extern const PercentRgb kPcPalette[16];

// One row (0..13) of the built-in 8 x 14 glyph of a character: bit 7 is the leftmost pixel.
// Digits, letters, the blank and a few punctuation marks have glyphs; any other character
// is drawn as a box.
std::uint8_t glyphRow(unsigned char ch, int row);

// The picture the screen shows: its pixels with the text layer drawn over them, each written
// cell as its glyph in the cell's colour on the background colour (a written blank erases its
// cell). 640 x 350 palette indices, row by row.
std::vector<std::uint8_t> composeText(const GraphicsScreen& screen);

// One complete sixel image of the screen as composed above, to be written at the cursor:
// ESC P 0;1;0 q "1;1;640;350, the 16 colour registers, one run-length coded band for every
// six rows (each colour that occurs in it painted in turn), then ESC \.
std::string renderSixel(const GraphicsScreen& screen);

}  // namespace qv
