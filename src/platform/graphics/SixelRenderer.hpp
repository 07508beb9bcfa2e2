#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/GraphicsScreen.hpp"
#include "platform/graphics/AnsiPalette.hpp"

namespace qv {

// Sent while the graphics screen is shown as sixel images, so an image is drawn at the top
// left and never scrolls the terminal; undone (to the state the terminal was found in) when
// graphics end.
inline constexpr std::string_view kSixelScrollingOff = "\x1b[?80h";
inline constexpr std::string_view kSixelScrollingOn = "\x1b[?80l";

// A colour register value: red, green, blue in percent.
struct PercentRgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const PercentRgb&) const = default;
};
// The 16 colour registers of a frame, by PC palette index.
using SixelPalette = std::array<PercentRgb, 16>;

// The usual default colours of the 16 ANSI colours (SGR 30-37 and 90-97), in ANSI order:
// what a terminal most likely shows when it does not say.
extern const std::array<Rgb, 16> kDefaultAnsiColours;

// The registers that show each PC colour exactly as the text screen shows it: PC colour c is
// drawn on the text screen as the ANSI colour the renderer maps it to, so register c gets
// that ANSI colour's RGB (from ansiColours, in ANSI order), in percent.
SixelPalette sixelPalette(const std::array<Rgb, 16>& ansiColours);

// Where the picture goes in the image that covers the terminal's 80 x 25 text area.
struct SixelLayout {
    int width = kGraphicsWidth, height = kGraphicsHeight;  // the image: the text area in pixels
    int left = 0, top = 0;                                 // the picture's top left corner in it
    int pictureWidth = kGraphicsWidth, pictureHeight = kGraphicsHeight;
    bool operator==(const SixelLayout&) const = default;
};

// The 640 x 350 screen as an EGA monitor shows it, 4:3, as large as the area's width and the
// drawn part of its height allow (drawnHeight, at most areaHeight; all of it when not given),
// centred in that part; the rest of the area is margin. An area below 4 x 3 pixels is taken as
// 4 x 3.
SixelLayout sixelLayout(int areaWidth, int areaHeight, int drawnHeight = 0);

// One row (0..13) of the built-in 8 x 14 glyph of a character: bit 7 is the leftmost pixel.
// Digits, letters, the blank and a few punctuation marks have glyphs; any other character
// is drawn as a box.
std::uint8_t glyphRow(unsigned char ch, int row);

// The picture the screen shows: its pixels with the text layer drawn over them, each written
// cell as its glyph in the cell's colour on the background colour (a written blank erases its
// cell). 640 x 350 palette indices, row by row.
std::vector<std::uint8_t> composeText(const GraphicsScreen& screen);

// One complete sixel image of the screen as composed above, layout.width x layout.height
// pixels, to be written at the top left of the text area: ESC P 0;1;0 q "1;1;width;height,
// the 16 colour registers, then for every six rows one band, painted first in the background
// colour across the whole width and then in each other colour that occurs in it, then ESC \.
//
// The picture rectangle shows the composed screen scaled: picture column X stands for the
// screen columns from floor(X * 640 / pictureWidth) up to, not including,
// floor((X + 1) * 640 / pictureWidth), and at least the first of them; picture rows likewise
// with 350 and pictureHeight. A picture pixel takes the first of the screen pixels it stands
// for, row by row, that is not the background colour, or the background when all are. So an
// enlarged picture is the nearest-neighbour one, and a reduced one loses no mark. The margins
// are the background colour.
std::string renderSixel(const GraphicsScreen& screen, const SixelLayout& layout, const SixelPalette& palette);

}  // namespace qv
