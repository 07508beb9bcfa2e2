#pragma once
#include <cstdint>
#include <string>

#include "platform/graphics/AnsiPalette.hpp"
#include "platform/graphics/GraphicsScreen.hpp"

namespace qv {

// Braille cells stand for the graphics screen in any terminal: each of the 80 x 25 cells
// carries 2 x 4 dots, 160 x 100 dots in all. A dot stands for 4 pixel columns and, within
// the 14 pixel rows of a cell, for rows 0-3, 4-6, 7-10 or 11-13 (the pixel row r of a cell
// belongs to dot row floor(2r / 7)), so every pixel belongs to exactly one dot. A dot is set
// when any of its pixels is not the background colour.

// The dots of one cell (row 1..25, column 1..80) as the braille pattern bits: bit 0 to 7 are
// dots 1 to 8 (dots 1, 2, 3, 7 down the left column, 4, 5, 6, 8 down the right).
std::uint8_t brailleDots(const GraphicsScreen& screen, int row, int column);

// One full frame for the terminal: every row positioned and written whole; a cell shows its
// braille pattern (U+2800 + dots, a blank when it has none) in the drawing colour on the
// background colour, or, where the text layer holds a character, that character in its own
// colour (its code page 437 glyph, as on the text screen), in the colours' form. Ends with the
// colours reset.
std::string renderBraille(const GraphicsScreen& screen, ColourForm form = ColourForm::Palette);

}  // namespace qv
