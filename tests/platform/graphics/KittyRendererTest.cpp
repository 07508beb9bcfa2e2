#include "platform/graphics/KittyRenderer.hpp"

#include <gtest/gtest.h>
#if QV_HAVE_ZLIB
#include <zlib.h>
#endif

#include <map>
#include <string>
#include <vector>

#include "support/graphics/SampleScreens.hpp"

namespace qv {
namespace {

std::string unbase64(const std::string& text) {
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        const auto v = digits.find(c);
        if (v == std::string::npos) ADD_FAILURE() << "not base64: " << int(c);
        bits = bits << 6 | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

// One escape sequence of the protocol: its keys and its data.
struct Chunk {
    std::map<std::string, std::string> keys;
    std::string data;
};

// The frame's escape sequences as a terminal reads them; any byte outside one fails.
std::vector<Chunk> chunksOf(const std::string& bytes) {
    std::vector<Chunk> chunks;
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.compare(at, 3, "\x1b_G") != 0) {
            ADD_FAILURE() << "stray bytes at " << at;
            break;
        }
        const auto end = bytes.find("\x1b\\", at);
        const auto semicolon = bytes.find(';', at);
        if (end == std::string::npos || semicolon > end) {
            ADD_FAILURE() << "unended sequence at " << at;
            break;
        }
        Chunk chunk;
        std::string keys = bytes.substr(at + 3, semicolon - at - 3);
        // Each key is a name, '=' and a value: an empty or nameless pair (",,", a leading ',')
        // is no key, and a key given twice is a fault of the frame.
        for (std::size_t k = 0; k <= keys.size();) {
            const auto comma = std::min(keys.find(',', k), keys.size());
            const std::string pair = keys.substr(k, comma - k);
            const auto equals = pair.find('=');
            if (equals == std::string::npos || equals == 0) ADD_FAILURE() << "not a key: \"" << pair << "\" in " << keys;
            else if (!chunk.keys.emplace(pair.substr(0, equals), pair.substr(equals + 1)).second)
                ADD_FAILURE() << "a key twice in " << keys;
            k = comma + 1;
        }
        chunk.data = bytes.substr(semicolon + 1, end - semicolon - 1);
        chunks.push_back(chunk);
        at = end + 2;
    }
    return chunks;
}

// The picture's bytes as the frame carries them: zlib-compressed, or as they are in a build
// without zlib.
std::string inflated(const std::string& packed, std::size_t size) {
#if !QV_HAVE_ZLIB
    EXPECT_EQ(size, packed.size());
    return packed;
#else
    std::string out(size, '\0');
    uLongf got = size;
    EXPECT_EQ(Z_OK, uncompress(reinterpret_cast<Bytef*>(out.data()), &got, reinterpret_cast<const Bytef*>(packed.data()),
                               static_cast<uLong>(packed.size())));
    EXPECT_EQ(size, got);
    return out;
#endif
}

// A screen that compresses badly (every pixel its own colour by a hash), so the frame needs
// many chunks, with text over it.
GraphicsScreen noisyScreen() {
    GraphicsScreen g;
    setGraphicsColours(g, 14, 1);
    clearGraphics(g);
    unsigned x = 12345;
    for (auto& p : g.pixels) {
        x = x * 1103515245u + 12345u;
        p = static_cast<std::uint8_t>((x >> 16) & 15);
    }
    locateGraphics(g, 1, 25);
    printGraphics(g, "123 Consecutive Values Shown");
    return g;
}

TEST(KittyRenderer, Base64OfEachLengthOfTail) {
    const struct { const char* in; const char* out; } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\x00", "//4A"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.out, base64(std::string(c.in, std::char_traits<char>::length(c.in) + (c.in[0] == '\xff' ? 1 : 0))));
}

TEST(KittyRenderer, FrameDecodesBackToTheScaledScreenInTheTerminalsColours) {
    std::array<Rgb, 16> colours = kDefaultAnsiColours;
    colours[4] = Rgb{16, 32, 128};  // ANSI blue, PC colour 1: the background
    const struct { const char* name; int width, height; } areas[] = {
        {"the screen's own size", 640, 350}, {"enlarged", 800, 500}, {"reduced", 400, 300}, {"wide", 1200, 400},
    };
    const GraphicsScreen g = noisyScreen();
    for (const auto& area : areas) {
        SCOPED_TRACE(area.name);
        const PictureLayout layout = pictureLayout(area.width, area.height);
        const std::vector<Chunk> chunks = chunksOf(renderKitty(g, layout, colours));
        ASSERT_GT(chunks.size(), 1u) << "a noisy frame takes several chunks";
        const Chunk& first = chunks.front();
        EXPECT_EQ("T", first.keys.at("a"));
        EXPECT_EQ("24", first.keys.at("f"));
        EXPECT_EQ(QV_HAVE_ZLIB ? "z" : "", first.keys.count("o") ? first.keys.at("o") : "");
        EXPECT_EQ(std::to_string(kKittyImageId), first.keys.at("i"));
        EXPECT_EQ(std::to_string(layout.width), first.keys.at("s"));
        EXPECT_EQ(std::to_string(layout.height), first.keys.at("v"));
        EXPECT_EQ("80", first.keys.at("c"));
        EXPECT_EQ("25", first.keys.at("r"));
        EXPECT_EQ("2", first.keys.at("q"));
        EXPECT_EQ("1", first.keys.at("p"));
        // The cursor stays where it was: moved past the image, it would scroll the window.
        EXPECT_EQ("1", first.keys.count("C") ? first.keys.at("C") : "") << "C=1 missing";
        std::string data;
        for (std::size_t k = 0; k < chunks.size(); ++k) {
            const bool last = k + 1 == chunks.size();
            EXPECT_EQ(last ? "0" : "1", chunks[k].keys.at("m")) << k;
            if (k > 0) {
                const std::map<std::string, std::string> onlyMAndQ = {{"m", last ? "0" : "1"}, {"q", "2"}};
                EXPECT_EQ(onlyMAndQ, chunks[k].keys) << "a later chunk carries only m and q, chunk " << k;
            }
            EXPECT_LE(chunks[k].data.size(), kKittyChunk);
            if (!last) {
                EXPECT_EQ(0u, chunks[k].data.size() % 4) << "each chunk but the last a multiple of 4";
            }
            data += chunks[k].data;
        }
        const std::string rgb = inflated(unbase64(data), static_cast<std::size_t>(layout.width) * layout.height * 3);
        const std::vector<std::uint8_t> expected = scaledPicture(g, layout);
        std::size_t wrong = 0;
        for (std::size_t p = 0; p < expected.size(); ++p) {
            const Rgb want = colours[ansiColour(expected[p])];
            if (Rgb{std::uint8_t(rgb[3 * p]), std::uint8_t(rgb[3 * p + 1]), std::uint8_t(rgb[3 * p + 2])} != want) ++wrong;
        }
        EXPECT_EQ(0u, wrong);
    }
}

TEST(KittyRenderer, SparseHistogramIsSmall) {
    const std::string frame = kittyFrame(test::sparseHistogram(), 1440, 975, kDefaultAnsiColours);
    EXPECT_EQ(0u, frame.find("\x1b[H\x1b_G"));
    if (QV_HAVE_ZLIB) {
        EXPECT_LT(frame.size(), 8000u) << "a sparse picture compresses to a few kilobytes";
    }
    // The terminal enlarges it: the image is held to the screen's width in the area's proportions.
    EXPECT_EQ(709, kittyLayout(1440, 975).width) << "the area 1440 x 975 held in proportion";
    const PictureLayout held = kittyLayout(1440, 975);
    EXPECT_EQ(640, held.pictureWidth);
    EXPECT_EQ(480, held.pictureHeight);
    EXPECT_EQ(pictureLayout(640, 350), kittyLayout(640, 350)) << "no smaller than the area";
}

}  // namespace
}  // namespace qv
