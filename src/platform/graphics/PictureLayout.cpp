#include "platform/graphics/PictureLayout.hpp"

#include <algorithm>

#include "platform/graphics/GraphicsText.hpp"

namespace qv {

PictureLayout pictureLayout(int areaWidth, int areaHeight, int drawnHeight) {
    PictureLayout layout;
    layout.width = std::max(areaWidth, 4);
    layout.height = std::max(areaHeight, 3);
    const int height = drawnHeight > 0 ? std::clamp(drawnHeight, 3, layout.height) : layout.height;
    // The largest 4:3 rectangle inside, its sides rounded to the nearest pixel.
    if (3LL * layout.width >= 4LL * height) {
        layout.pictureHeight = height;
        layout.pictureWidth = static_cast<int>((8LL * height + 3) / 6);
    } else {
        layout.pictureWidth = layout.width;
        layout.pictureHeight = static_cast<int>((6LL * layout.width + 4) / 8);
    }
    layout.pictureWidth = std::min(layout.pictureWidth, layout.width);
    layout.pictureHeight = std::min(layout.pictureHeight, height);
    layout.left = (layout.width - layout.pictureWidth) / 2;
    layout.top = (height - layout.pictureHeight) / 2;
    return layout;
}

std::vector<std::uint8_t> scaledPicture(const GraphicsScreen& screen, const PictureLayout& layout) {
    const std::vector<std::uint8_t> composed = composeText(screen);
    const auto background = static_cast<std::uint8_t>(screen.background & 15);
    std::vector<std::uint8_t> image(static_cast<std::size_t>(layout.width) * layout.height);
    scaledPictureRect(composed.data(), background, layout, ImageRect{0, 0, layout.width, layout.height}, image.data());
    return image;
}

void scaledPictureRect(const std::uint8_t* composed, std::uint8_t background, const PictureLayout& layout,
                       const ImageRect& rect, std::uint8_t* out) {
    const int width = rect.width();
    std::fill(out, out + static_cast<std::size_t>(width) * rect.height(), background);
    // The picture's columns and rows inside the rectangle; the rest of it is margin.
    const int x0 = std::max(rect.left - layout.left, 0), x1 = std::min(rect.right - layout.left, layout.pictureWidth);
    const int y0 = std::max(rect.top - layout.top, 0), y1 = std::min(rect.bottom - layout.top, layout.pictureHeight);
    if (x0 >= x1 || y0 >= y1) return;
    // The screen columns each picture column stands for, worked out once for every row.
    std::vector<int> firstColumn(static_cast<std::size_t>(x1 - x0) + 1);
    for (int x = x0; x <= x1; ++x)
        firstColumn[x - x0] = static_cast<int>(1LL * x * kGraphicsWidth / layout.pictureWidth);
    for (int y = y0; y < y1; ++y) {
        const int r0 = static_cast<int>(1LL * y * kGraphicsHeight / layout.pictureHeight);
        const int r1 = std::max(r0 + 1, static_cast<int>((y + 1LL) * kGraphicsHeight / layout.pictureHeight));
        std::uint8_t* line = out + static_cast<std::size_t>(layout.top + y - rect.top) * width + (layout.left + x0 - rect.left);
        for (int x = x0; x < x1; ++x) {
            const int c0 = firstColumn[x - x0], c1 = std::max(c0 + 1, firstColumn[x - x0 + 1]);
            std::uint8_t colour = background;
            for (int r = r0; r < r1 && colour == background; ++r)
                for (int c = c0; c < c1 && colour == background; ++c) colour = composed[r * kGraphicsWidth + c] & 15;
            line[x - x0] = colour;
        }
    }
}

ImageRect imageRectOf(const PictureLayout& layout, int column0, int row0, int column1, int row1) {
    // Picture column X stands for screen columns from floor(X * 640 / w) to floor((X + 1) * 640 / w)
    // (at least one): it meets [column0, column1) only from floor(column0 * w / 640) up to
    // ceil(column1 * w / 640); one more on each side takes up the roundings.
    const auto span = [](int from, int to, int screenSide, int pictureSide, int offset, int imageSide, int& lo, int& hi) {
        lo = std::clamp(static_cast<int>(1LL * from * pictureSide / screenSide) - 1, 0, pictureSide) + offset;
        hi = std::clamp(static_cast<int>((1LL * to * pictureSide + screenSide - 1) / screenSide) + 1, 0, pictureSide) + offset;
        lo = std::clamp(lo, 0, imageSide);
        hi = std::clamp(hi, lo, imageSide);
    };
    ImageRect rect;
    span(column0, column1, kGraphicsWidth, layout.pictureWidth, layout.left, layout.width, rect.left, rect.right);
    span(row0, row1, kGraphicsHeight, layout.pictureHeight, layout.top, layout.height, rect.top, rect.bottom);
    return rect;
}

}  // namespace qv
