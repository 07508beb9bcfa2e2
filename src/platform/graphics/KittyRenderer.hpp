#pragma once
#include <array>
#include <string>
#include <string_view>

#include "platform/graphics/AnsiPalette.hpp"
#include "platform/graphics/GraphicsScreen.hpp"
#include "platform/graphics/PictureLayout.hpp"

namespace qv {

// The graphics screen as an image of the kitty graphics protocol, under one fixed image id
// (and placement id 1), so each new frame replaces the last in place.
inline constexpr int kKittyImageId = 4710;
// Takes the image away, its data freed.
inline constexpr std::string_view kKittyDelete = "\x1b_Ga=d,d=I,i=4710,q=2\x1b\\";
// The largest piece of base64 text one escape sequence carries, as the protocol allows.
inline constexpr std::size_t kKittyChunk = 4096;

// One frame: the pixels of scaledPicture(screen, layout) in RGB (each PC colour the ANSI
// colour of ansiColours the text screen shows it as, in ANSI order), zlib-compressed and
// base64-coded, sent as a=T,f=24,o=z,s=width,v=height,i=kKittyImageId,p=1 with q=2 (no
// answers) and C=1 (the cursor stays), shown over columns x rows cells from the cursor, in
// escape sequences ESC _ G keys ; data ESC \ of at most kKittyChunk bytes of data, all but the
// last with m=1 and each later one with only m (and q).
std::string renderKitty(const GraphicsScreen& screen, const PictureLayout& layout, const std::array<Rgb, 16>& ansiColours,
                        int columns = 80, int rows = 25);

// The image's layout for a text area of areaWidth x areaHeight pixels: pictureLayout's, but
// where that picture would be wider than the screen's 640 pixels, that of the area reduced in
// proportion until it is not (the terminal enlarges it, and a frame stays small).
PictureLayout kittyLayout(int areaWidth, int areaHeight);

// A frame for the terminal: the cursor to the top left, then the image in kittyLayout, shown
// over the 80 x 25 cells.
std::string kittyFrame(const GraphicsScreen& screen, int areaWidth, int areaHeight, const std::array<Rgb, 16>& ansiColours);

// Base64 (RFC 4648, with padding) of bytes: the protocol's transport.
std::string base64(std::string_view bytes);

}  // namespace qv
