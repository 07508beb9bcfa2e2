#pragma once
#include <cstdint>
#include <vector>

#include "platform/graphics/GraphicsScreen.hpp"

namespace qv {

// The graphics screen's text layer as pixels: the built-in 8 x 14 font and the screen with
// its written cells drawn over the pixels. Every renderer that shows pixels (sixel, kitty)
// draws the text through these, so text looks the same in each.

// One row (0..13) of the built-in 8 x 14 glyph of a character: bit 7 is the leftmost pixel.
// Digits, letters, the blank and a few punctuation marks have glyphs; any other character
// is drawn as a box.
std::uint8_t glyphRow(unsigned char ch, int row);

// Pixel row y (0..349) of the picture the screen shows, into line (640 palette indices): the
// pixels with each written cell of the text layer over them as its glyph in the cell's
// colour on the background colour (a written blank erases its cell).
void composeTextRow(const GraphicsScreen& screen, int y, std::uint8_t* line);

// The whole picture as above: 640 x 350 palette indices, row by row.
std::vector<std::uint8_t> composeText(const GraphicsScreen& screen);

}  // namespace qv
