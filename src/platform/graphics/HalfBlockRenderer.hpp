#pragma once
#include <cstdint>
#include <string>

#include "platform/graphics/AnsiPalette.hpp"
#include "platform/graphics/GraphicsScreen.hpp"

namespace qv {

// Half blocks stand for the graphics screen where braille has no glyphs (the Linux console's
// fonts): each of the 80 x 25 cells is two picture cells, upper and lower, 80 x 50 in all,
// drawn with the code page's half and full blocks in the 16 colours. A picture cell stands
// for 8 pixel columns and 7 pixel rows; its colour is the first of its pixels, row by row,
// that is not the background colour, or the background when all are.

// The colour of the picture cell of character cell (row 1..25, column 1..80), upper or lower.
std::uint8_t halfBlockColour(const GraphicsScreen& screen, int row, int column, bool lower);

// One full frame: every row positioned and written whole; a cell with both halves in the
// background is a blank, with one the upper or lower half block in its colour, with both in
// one colour the full block, with two colours the upper half block in the upper colour on the
// lower one; a cell where the text layer holds a character shows it in its own colour on the
// background. Characters are UTF-8 of their code page 437 glyphs, as on the text screen. Ends
// with the colours reset.
std::string renderHalfBlocks(const GraphicsScreen& screen, ColourForm form = ColourForm::Palette);

}  // namespace qv
