#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/GraphicsScreen.hpp"
#include "platform/graphics/AnsiPalette.hpp"
#include "platform/graphics/PictureLayout.hpp"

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

// The registers that show each PC colour exactly as the text screen shows it: PC colour c is
// drawn on the text screen as the ANSI colour the renderer maps it to, so register c gets
// that ANSI colour's RGB (from ansiColours, in ANSI order), in percent.
SixelPalette sixelPalette(const std::array<Rgb, 16>& ansiColours);

// One complete sixel image of the screen, layout.width x layout.height pixels, to be written
// at the top left of the text area: ESC P 0;1;0 q "1;1;width;height, the 16 colour registers,
// then for every six rows one band, painted first in the background colour across the whole
// width and then in each other colour that occurs in it, then ESC \. The pixels are those of
// scaledPicture.
std::string renderSixel(const GraphicsScreen& screen, const PictureLayout& layout, const SixelPalette& palette);

// A frame for the terminal: the cursor to the top left, then the image laid out for a text
// area of areaWidth x areaHeight pixels of which drawnHeight are drawn, its registers from the
// terminal's ANSI colours.
std::string sixelFrame(const GraphicsScreen& screen, int areaWidth, int areaHeight, int drawnHeight,
                       const std::array<Rgb, 16>& ansiColours);

}  // namespace qv
