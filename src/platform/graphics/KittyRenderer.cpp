#include "platform/graphics/KittyRenderer.hpp"

#if QV_HAVE_LIBDEFLATE
#include <libdeflate.h>
#elif QV_HAVE_ZLIB
#include <zlib.h>
#endif

#include <algorithm>
#include <cstring>

#include "platform/graphics/GraphicsText.hpp"

namespace qv {

namespace {

// The room packing needs, of the thread, kept from frame to frame (only ever grown: filling a
// fresh one of a whole image's megabytes costs more than the packing).
char* packingRoom(std::size_t size) {
    thread_local std::vector<char> room;
    if (room.size() < size) room.resize(size);
    return room.data();
}

#if QV_HAVE_LIBDEFLATE
// The fastest level: the picture is long runs of a few colours, which every level finds; level 6
// packs a whole image a quarter smaller for a quarter more time, 12 takes fifty times as long
// (bench/KittyFrameBench.cpp), and the frames of a showing are small edits anyway. One
// compressor a thread, made once: making one costs more than packing a small rectangle.
bool packPixels(std::string_view raw, std::string& packed) {
    struct Compressor {
        libdeflate_compressor* c = libdeflate_alloc_compressor(1);
        ~Compressor() { libdeflate_free_compressor(c); }
    };
    thread_local Compressor compressor;
    if (!compressor.c) return false;
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor.c, raw.size());
    char* room = packingRoom(bound);
    const std::size_t size = libdeflate_zlib_compress(compressor.c, raw.data(), raw.size(), room, bound);
    if (size == 0) return false;
    packed.assign(room, size);
    return true;
}
#elif QV_HAVE_ZLIB
// zlib's fastest level: as fast as libdeflate's, its whole images a quarter larger; its
// default level takes twice as long.
bool packPixels(std::string_view raw, std::string& packed) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    char* room = packingRoom(size);
    if (compress2(reinterpret_cast<Bytef*>(room), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 1) != Z_OK)
        return false;
    packed.assign(room, size);
    return true;
}
#endif

// Columns of the screen nearer than this where both changed are sent as one rectangle: the
// keys of a rectangle cost more than a few columns of background.
constexpr int kJoinGap = 6;
// At most this many rectangles a frame; more are joined, the nearest first.
constexpr std::size_t kMostRectangles = 12;

// The RGB of each PC colour: the ANSI colour the text screen shows it as.
std::array<Rgb, 16> rgbByPcColour(const std::array<Rgb, 16>& ansiColours) {
    std::array<Rgb, 16> rgb;
    for (int c = 0; c < 16; ++c) rgb[c] = ansiColours[ansiColour(c)];
    return rgb;
}

// Scratch buffers of a thread, kept from frame to frame: a whole image's pixels are megabytes,
// and fresh ones each frame cost more in page faults than the packing.
struct Scratch {
    std::string rgb, packed;
};
Scratch& scratch() {
    thread_local Scratch buffers;
    return buffers;
}

// The RGB of count palette indices, into the thread's scratch.
const std::string& rgbOf(const std::vector<std::uint8_t>& indices, std::size_t count, const std::array<Rgb, 16>& rgbOfPc) {
    std::string& rgb = scratch().rgb;
    rgb.resize(count * 3);
    char* out = rgb.data();
    for (std::size_t p = 0; p < count; ++p, out += 3) {
        const Rgb& colour = rgbOfPc[indices[p] & 15];
        out[0] = static_cast<char>(colour.r);
        out[1] = static_cast<char>(colour.g);
        out[2] = static_cast<char>(colour.b);
    }
    return rgb;
}

// The escape sequences of one transmission: the pixels compressed where pack can, base64, in
// chunks; the first chunk with keys (and o=z when compressed), each later one with later.
void transmit(std::string& out, const std::string& rgb, KittyPacker pack, const std::string& keys, std::string_view later) {
    std::string& packed = scratch().packed;
    const bool compressed = pack && pack(rgb, packed);
    const std::string data = base64(compressed ? std::string_view(packed) : std::string_view(rgb));
    out += "\x1b_G";
    out += keys;
    if (compressed) out += ",o=z";
    for (std::size_t at = 0;;) {
        const std::size_t n = std::min(kKittyChunk, data.size() - at);
        const bool last = at + n >= data.size();
        out += last ? ",m=0;" : ",m=1;";
        out.append(data, at, n);
        out += "\x1b\\";
        at += n;
        if (last) break;
        out += "\x1b_G";
        out += later;
    }
}

std::string wholeKeys(const PictureLayout& layout, int columns, int rows) {
    return "a=T,f=24,s=" + std::to_string(layout.width) + ",v=" + std::to_string(layout.height) +
           ",i=" + std::to_string(kKittyImageId) + ",p=1,q=2,C=1,c=" + std::to_string(columns) + ",r=" + std::to_string(rows);
}

}  // namespace

#if QV_HAVE_LIBDEFLATE || QV_HAVE_ZLIB
const KittyPacker kKittyPacker = packPixels;
#else
const KittyPacker kKittyPacker = nullptr;
#endif

std::string base64(std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out((bytes.size() + 2) / 3 * 4, '\0');
    char* o = out.data();
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3, o += 4) {
        const unsigned v = in[i] << 16 | in[i + 1] << 8 | in[i + 2];
        o[0] = kDigits[v >> 18];
        o[1] = kDigits[(v >> 12) & 63];
        o[2] = kDigits[(v >> 6) & 63];
        o[3] = kDigits[v & 63];
    }
    if (const std::size_t left = bytes.size() - i; left > 0) {
        unsigned v = in[i] << 16;
        if (left == 2) v |= in[i + 1] << 8;
        o[0] = kDigits[(v >> 18) & 63];
        o[1] = kDigits[(v >> 12) & 63];
        o[2] = left == 2 ? kDigits[(v >> 6) & 63] : '=';
        o[3] = '=';
    }
    return out;
}

std::string renderKitty(const GraphicsScreen& screen, const PictureLayout& layout, const std::array<Rgb, 16>& ansiColours,
                        int columns, int rows, KittyPacker pack) {
    const std::vector<std::uint8_t> picture = scaledPicture(screen, layout);
    std::string out;
    transmit(out, rgbOf(picture, picture.size(), rgbByPcColour(ansiColours)), pack, wholeKeys(layout, columns, rows), "q=2");
    return out;
}

PictureLayout kittyLayout(int areaWidth, int areaHeight) { return pictureLayout(areaWidth, areaHeight); }

std::string kittyFrame(const GraphicsScreen& screen, int areaWidth, int areaHeight, const std::array<Rgb, 16>& ansiColours) {
    return "\x1b[H" + renderKitty(screen, kittyLayout(areaWidth, areaHeight), ansiColours);
}

std::string KittyFrames::frame(const GraphicsScreen& screen, int areaWidth, int areaHeight,
                               const std::array<Rgb, 16>& ansiColours, bool edits) {
    const PictureLayout layout = kittyLayout(areaWidth, areaHeight);
    const std::array<Rgb, 16> colours = rgbByPcColour(ansiColours);
    const auto background = static_cast<std::uint8_t>(screen.background & 15);
    next_.resize(screen.pixels.size());
    for (int y = 0; y < kGraphicsHeight; ++y) composeTextRow(screen, y, &next_[static_cast<std::size_t>(y) * kGraphicsWidth]);
    if (!shown_ || layout != layout_ || colours != colours_ || background != background_) {
        shown_ = true;
        layout_ = layout;
        colours_ = colours;
        background_ = background;
        return whole();
    }
    if (!edits) return next_ == composed_ ? std::string() : whole();

    // Each screen column's changed rows, from the first to the last.
    std::array<int, kGraphicsWidth> firstRow, lastRow;
    firstRow.fill(kGraphicsHeight);
    lastRow.fill(-1);
    for (int y = 0; y < kGraphicsHeight; ++y) {
        const std::uint8_t* now = &next_[static_cast<std::size_t>(y) * kGraphicsWidth];
        const std::uint8_t* was = &composed_[static_cast<std::size_t>(y) * kGraphicsWidth];
        if (std::memcmp(now, was, kGraphicsWidth) == 0) continue;
        for (int x = 0; x < kGraphicsWidth; ++x)
            if (now[x] != was[x]) {
                firstRow[x] = std::min(firstRow[x], y);
                lastRow[x] = y;
            }
    }
    // Runs of changed columns, those a small gap apart joined, as rectangles of the screen.
    std::vector<ImageRect> screenRects;
    for (int x = 0; x < kGraphicsWidth; ++x) {
        if (lastRow[x] < 0) continue;
        if (!screenRects.empty() && x - screenRects.back().right < kJoinGap) {
            ImageRect& r = screenRects.back();
            r.right = x + 1;
            r.top = std::min(r.top, firstRow[x]);
            r.bottom = std::max(r.bottom, lastRow[x] + 1);
        } else {
            screenRects.push_back(ImageRect{x, firstRow[x], x + 1, lastRow[x] + 1});
        }
    }
    if (screenRects.empty()) return std::string();
    std::vector<ImageRect> rects;
    for (const ImageRect& r : screenRects) rects.push_back(imageRectOf(layout_, r.left, r.top, r.right, r.bottom));
    const auto joined = [](const ImageRect& a, const ImageRect& b) {
        return ImageRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
    };
    while (rects.size() > kMostRectangles) {
        std::size_t nearest = 0;
        for (std::size_t k = 1; k + 1 < rects.size(); ++k)
            if (rects[k + 1].left - rects[k].right < rects[nearest + 1].left - rects[nearest].right) nearest = k;
        rects[nearest] = joined(rects[nearest], rects[nearest + 1]);
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(nearest) + 1);
    }
    // Most of the image changed (a new section, a cleared screen): one whole image packs better.
    long long area = 0;
    for (const ImageRect& r : rects) area += 1LL * r.width() * r.height();
    if (2 * area > 1LL * layout_.width * layout_.height) return whole();
    std::string out;
    for (const ImageRect& r : rects) out += rectangle(r);
    std::swap(composed_, next_);
    return out;
}

// Called with next_ the screen to send, composed: the whole image, and next_ kept as sent.
std::string KittyFrames::whole() {
    indices_.resize(static_cast<std::size_t>(layout_.width) * layout_.height);
    scaledPictureRect(next_.data(), background_, layout_, ImageRect{0, 0, layout_.width, layout_.height}, indices_.data());
    std::string out = "\x1b[H";
    transmit(out, rgbOf(indices_, indices_.size(), colours_), pack_, wholeKeys(layout_, 80, 25), "q=2");
    std::swap(composed_, next_);
    return out;
}

// Called with next_ the screen to send, composed: one rectangle of it written over the shown image.
std::string KittyFrames::rectangle(const ImageRect& rect) {
    const std::size_t count = static_cast<std::size_t>(rect.width()) * rect.height();
    indices_.resize(count);
    scaledPictureRect(next_.data(), background_, layout_, rect, indices_.data());
    const std::string id = std::to_string(kKittyImageId);
    std::string out;
    transmit(out, rgbOf(indices_, count, colours_), pack_,
             "a=f,r=1,i=" + id + ",x=" + std::to_string(rect.left) + ",y=" + std::to_string(rect.top) +
                 ",s=" + std::to_string(rect.width()) + ",v=" + std::to_string(rect.height()) + ",X=1,f=24,q=2",
             "a=f,i=" + id + ",q=2");
    return out;
}

}  // namespace qv
