#pragma once
#include <cstdint>
#include <vector>

#include "platform/graphics/GraphicsScreen.hpp"

namespace qv {

// Where the picture goes in the image that covers the terminal's 80 x 25 text area.
struct PictureLayout {
    int width = kGraphicsWidth, height = kGraphicsHeight;  // the image: the text area in pixels
    int left = 0, top = 0;                                 // the picture's top left corner in it
    int pictureWidth = kGraphicsWidth, pictureHeight = kGraphicsHeight;
    bool operator==(const PictureLayout&) const = default;
};

// The 640 x 350 screen as an EGA monitor shows it, 4:3, as large as the area's width and the
// drawn part of its height allow (drawnHeight, at most areaHeight; all of it when not given),
// centred in that part; the rest of the area is margin. An area below 4 x 3 pixels is taken as
// 4 x 3.
PictureLayout pictureLayout(int areaWidth, int areaHeight, int drawnHeight = 0);

// The composed screen (its text layer drawn, as composeText) scaled into the layout: an image of
// layout.width x layout.height palette indices, row by row. Picture column X stands for the
// screen columns from floor(X * 640 / pictureWidth) up to, not including,
// floor((X + 1) * 640 / pictureWidth), and at least the first of them; picture rows likewise
// with 350 and pictureHeight. A picture pixel takes the first of the screen pixels it stands
// for, row by row, that is not the background colour, or the background when all are. So an
// enlarged picture is the nearest-neighbour one, and a reduced one loses no mark. The margins
// are the background colour.
std::vector<std::uint8_t> scaledPicture(const GraphicsScreen& screen, const PictureLayout& layout);

// A rectangle of the image, in its pixels: columns [left, right), rows [top, bottom).
struct ImageRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const ImageRect&) const = default;
};

// The rectangle of the image scaledPicture gives, from composed (640 x 350 palette indices, as
// composeText gives them): its pixels row by row into out (rect.width() x rect.height()), each
// the same as scaledPicture's at its place. The rectangle lies inside the image.
void scaledPictureRect(const std::uint8_t* composed, std::uint8_t background, const PictureLayout& layout,
                       const ImageRect& rect, std::uint8_t* out);

// The rectangle of the image whose pixels can change when the screen pixels in columns
// [column0, column1) and rows [row0, row1) of the composed screen change (a little larger is
// allowed), cut to the image.
ImageRect imageRectOf(const PictureLayout& layout, int column0, int row0, int column1, int row1);

}  // namespace qv
