#pragma once
#include <string>

#include "platform/graphics/AnsiPalette.hpp"
#include "platform/terminal/Screen.hpp"

namespace qv {

// The escape sequences and UTF-8 text that turn a terminal showing `shown` into one showing
// `next`: only the cells that differ are drawn, with the cursor hidden meanwhile, then the
// cursor is placed at next's cursor (column 81 and beyond show at column 80) and shown.
// Empty when nothing differs. Colours: the PC palette on ANSI (AnsiPalette.hpp), foreground
// 8-15 as the bright 90-97, background 40-47; characters as their code page 437 glyphs.
//
// The style changes how the colours are sent, never the colour numbers: in direct colour
// (ColourForm::Exact) each as the PC's own RGB; on a monochrome display, colour 1 on 0 (its
// text) as normal-intensity underlined text on black, as that display showed it.
struct TextStyle {
    ColourForm form = ColourForm::Palette;
    bool monochrome = false;
};
std::string renderChanges(const Screen& shown, const Screen& next, const TextStyle& style = {});

// A screen that matches no real screen, cursor included: rendering against it repaints all.
Screen unknownScreen();

// The screen brought from shown to last as renderChanges does, then the cursor placed at
// last's cursor (its column held within 1..80; not placed when its row is 0) and left as it
// is, for the words written after the end of the run.
std::string renderLastScreen(const Screen& shown, const Screen& last, const TextStyle& style = {});

// What a window of columns x rows smaller than 80 x 25 shows in the screen's place: cleared,
// and the message asking for a larger one, which tells its size, broken into rows between
// words (as many rows as the window has).
std::string tooSmallScreen(int columns, int rows);

}  // namespace qv
