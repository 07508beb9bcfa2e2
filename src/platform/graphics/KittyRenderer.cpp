#include "platform/graphics/KittyRenderer.hpp"

#if QV_HAVE_ZLIB
#include <zlib.h>
#endif

#include <vector>

namespace qv {

std::string base64(std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) out += kDigits[(v >> shift) & 63];
    }
    if (const std::size_t left = bytes.size() - i; left > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (left == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += left == 2 ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string renderKitty(const GraphicsScreen& screen, const PictureLayout& layout, const std::array<Rgb, 16>& ansiColours,
                        int columns, int rows) {
    const std::vector<std::uint8_t> picture = scaledPicture(screen, layout);
    std::array<Rgb, 16> rgbOf;
    for (int c = 0; c < 16; ++c) rgbOf[c] = ansiColours[ansiColour(c)];
    std::string rgb(picture.size() * 3, '\0');
    for (std::size_t p = 0; p < picture.size(); ++p) {
        const Rgb& colour = rgbOf[picture[p] & 15];
        rgb[3 * p] = static_cast<char>(colour.r);
        rgb[3 * p + 1] = static_cast<char>(colour.g);
        rgb[3 * p + 2] = static_cast<char>(colour.b);
    }
#if QV_HAVE_ZLIB
    // A frame is mostly long runs of one colour: the default level packs a histogram about three
    // times tighter than the fastest (3 KB against 9 KB at 640 x 350) for a tenth more time;
    // most of a frame's few milliseconds go to scaling and colouring the pixels.
    uLongf packedSize = compressBound(static_cast<uLong>(rgb.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(rgb.data()),
                  static_cast<uLong>(rgb.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return std::string();
    packed.resize(packedSize);
    const std::string data = base64(packed);
    const char* const packing = ",o=z";
#else
    const std::string data = base64(rgb);
    const char* const packing = "";
#endif

    std::string out = "\x1b_Ga=T,f=24" + std::string(packing) + ",s=" + std::to_string(layout.width) +
                      ",v=" + std::to_string(layout.height) + ",i=" + std::to_string(kKittyImageId) +
                      ",p=1,q=2,C=1,c=" + std::to_string(columns) + ",r=" + std::to_string(rows);
    for (std::size_t at = 0;;) {
        const std::size_t n = std::min(kKittyChunk, data.size() - at);
        const bool last = at + n >= data.size();
        out += last ? ",m=0;" : ",m=1;";
        out.append(data, at, n);
        out += "\x1b\\";
        at += n;
        if (last) break;
        out += "\x1b_Gq=2";
    }
    return out;
}

PictureLayout kittyLayout(int areaWidth, int areaHeight) {
    const PictureLayout full = pictureLayout(areaWidth, areaHeight);
    if (full.pictureWidth <= kGraphicsWidth) return full;
    // The terminal enlarges the image to the cells; the area's proportions keep the margins.
    const auto scaled = [&](int side) { return static_cast<int>((1LL * side * kGraphicsWidth + full.pictureWidth / 2) / full.pictureWidth); };
    return pictureLayout(scaled(areaWidth), scaled(areaHeight));
}

std::string kittyFrame(const GraphicsScreen& screen, int areaWidth, int areaHeight, const std::array<Rgb, 16>& ansiColours) {
    return "\x1b[H" + renderKitty(screen, kittyLayout(areaWidth, areaHeight), ansiColours);
}

}  // namespace qv
