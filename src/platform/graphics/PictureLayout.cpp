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
    std::vector<std::uint8_t> image(static_cast<std::size_t>(layout.width) * layout.height, background);
    // The screen columns each picture column stands for, worked out once for every row.
    std::vector<int> firstColumn(static_cast<std::size_t>(layout.pictureWidth) + 1);
    for (int x = 0; x <= layout.pictureWidth; ++x)
        firstColumn[x] = static_cast<int>(1LL * x * kGraphicsWidth / layout.pictureWidth);
    for (int y = 0; y < layout.pictureHeight; ++y) {
        const int r0 = static_cast<int>(1LL * y * kGraphicsHeight / layout.pictureHeight);
        const int r1 = std::max(r0 + 1, static_cast<int>((y + 1LL) * kGraphicsHeight / layout.pictureHeight));
        std::uint8_t* out = &image[static_cast<std::size_t>(layout.top + y) * layout.width + layout.left];
        for (int x = 0; x < layout.pictureWidth; ++x) {
            const int c0 = firstColumn[x], c1 = std::max(c0 + 1, firstColumn[x + 1]);
            std::uint8_t colour = background;
            for (int r = r0; r < r1 && colour == background; ++r)
                for (int c = c0; c < c1 && colour == background; ++c) colour = composed[r * kGraphicsWidth + c] & 15;
            out[x] = colour;
        }
    }
    return image;
}

}  // namespace qv
