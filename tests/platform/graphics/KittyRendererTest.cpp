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
    const std::string frame = kittyFrame(test::sparseHistogram(), 640, 350, kDefaultAnsiColours);
    EXPECT_EQ(0u, frame.find("\x1b[H\x1b_G"));
    if (QV_HAVE_ZLIB) {
        EXPECT_LT(frame.size(), 8000u) << "a sparse picture compresses to a few kilobytes";
        // Every pixel of a large text area (4.2 MB of RGB) in a few tens of kilobytes, once.
        EXPECT_LT(kittyFrame(test::sparseHistogram(), 1440, 975, kDefaultAnsiColours).size(), 48000u);
    }
    // The image is exactly as large as the cells it is shown over: the terminal never scales it.
    EXPECT_EQ(pictureLayout(1440, 975), kittyLayout(1440, 975));
    EXPECT_EQ(1440, kittyLayout(1440, 975).width);
    EXPECT_EQ(975, kittyLayout(1440, 975).height);
}

// The terminal's image as the frames leave it: a whole image (a=T) replaces it, a frame edit
// (a=f,r=1) writes its rectangle over it. Checks each sequence's keys on the way.
struct ShownImage {
    int width = 0, height = 0;
    std::string rgb;

    void apply(const std::string& frame) {
        const std::string bytes = frame.starts_with("\x1b[H") ? frame.substr(3) : frame;
        const std::vector<Chunk> chunks = chunksOf(bytes);
        for (std::size_t k = 0; k < chunks.size();) {
            const Chunk& first = chunks[k];
            std::string data;
            std::size_t n = k;
            for (; n < chunks.size(); ++n) {
                data += chunks[n].data;
                if (chunks[n].keys.at("m") == "0") break;
            }
            ASSERT_LT(n, chunks.size()) << "a transmission without its last chunk";
            for (std::size_t later = k + 1; later <= n; ++later) {
                const auto& keys = chunks[later].keys;
                EXPECT_EQ(first.keys.at("a") == "f" ? "f" : "", keys.count("a") ? keys.at("a") : "")
                    << "a later chunk of a frame edit names it, one of a whole image only m and q";
            }
            const std::string packed = unbase64(data);
            const int w = std::stoi(first.keys.at("s")), h = std::stoi(first.keys.at("v"));
            const std::size_t size = static_cast<std::size_t>(w) * h * 3;
            const std::string pixels = first.keys.count("o") ? inflated(packed, size) : packed;
            EXPECT_EQ(size, pixels.size());
            EXPECT_EQ(std::to_string(kKittyImageId), first.keys.at("i"));
            EXPECT_EQ("24", first.keys.at("f"));
            EXPECT_EQ("2", first.keys.at("q"));
            if (first.keys.at("a") == "T") {
                EXPECT_TRUE(frame.starts_with("\x1b[H")) << "a whole image is placed at the top left";
                width = w;
                height = h;
                rgb = pixels;
            } else {
                EXPECT_EQ("f", first.keys.at("a"));
                EXPECT_EQ("1", first.keys.at("r")) << "the root frame, the one shown, is edited";
                EXPECT_EQ("1", first.keys.at("X")) << "replaced, not blended";
                EXPECT_FALSE(frame.starts_with("\x1b[H")) << "an edit needs no cursor";
                const int x = std::stoi(first.keys.at("x")), y = std::stoi(first.keys.at("y"));
                EXPECT_TRUE(x >= 0 && y >= 0 && x + w <= width && y + h <= height) << "inside the image";
                for (int row = 0; row < h && pixels.size() == size; ++row)
                    rgb.replace(static_cast<std::size_t>(y + row) * width * 3 + x * 3, static_cast<std::size_t>(w) * 3,
                                pixels, static_cast<std::size_t>(row) * w * 3, static_cast<std::size_t>(w) * 3);
            }
            k = n + 1;
        }
    }
    // How many pixels differ from the screen's picture in the layout.
    std::size_t wrongPixels(const GraphicsScreen& screen, const PictureLayout& layout, const std::array<Rgb, 16>& colours) const {
        if (width != layout.width || height != layout.height) return static_cast<std::size_t>(-1);
        const std::vector<std::uint8_t> expected = scaledPicture(screen, layout);
        std::size_t wrong = 0;
        for (std::size_t p = 0; p < expected.size(); ++p) {
            const Rgb want = colours[ansiColour(expected[p])];
            if (Rgb{std::uint8_t(rgb[3 * p]), std::uint8_t(rgb[3 * p + 1]), std::uint8_t(rgb[3 * p + 2])} != want) ++wrong;
        }
        return wrong;
    }
};

bool isWhole(const std::string& frame) { return frame.find("a=T,") != std::string::npos && frame.find("a=f,") == std::string::npos; }

bool failingPacker(std::string_view, std::string&) { return false; }

TEST(KittyRenderer, FramesAfterTheFirstSendOnlyWhatChangedAndLeaveTheImageRight) {
    const struct { const char* name; int width, height; } areas[] = {
        {"the screen's own size", 640, 350}, {"enlarged", 1440, 975}, {"reduced", 400, 300}, {"wide", 1200, 400},
        {"an odd enlargement", 1000, 561},
    };
    for (const auto& area : areas) {
        SCOPED_TRACE(area.name);
        const PictureLayout layout = kittyLayout(area.width, area.height);
        GraphicsScreen g = test::sparseHistogram();
        KittyFrames frames;
        ShownImage shown;
        const std::string first = frames.frame(g, area.width, area.height, kDefaultAnsiColours);
        EXPECT_TRUE(isWhole(first)) << "the first frame is whole";
        shown.apply(first);
        EXPECT_EQ(0u, shown.wrongPixels(g, layout, kDefaultAnsiColours));
        EXPECT_EQ("", frames.frame(g, area.width, area.height, kDefaultAnsiColours)) << "nothing changed, nothing sent";
        // Many frames of a few changes each, far apart and side by side, in pixels and text,
        // at the screen's edges too.
        unsigned x = 7;
        for (int round = 0; round < 60; ++round) {
            for (int hit = 0; hit < 1 + round % 5; ++hit) {
                x = x * 1103515245u + 12345u;
                g.at(static_cast<int>((x >> 8) % kGraphicsWidth), static_cast<int>((x >> 20) % kGraphicsHeight)) =
                    static_cast<std::uint8_t>(2 + round % 13);
            }
            if (round % 7 == 0) g.at(round % 2 ? 639 : 0, round % 3 ? 349 : 0) = 14;
            if (round % 11 == 0) {
                locateGraphics(g, 1 + round % 25, 1 + round % 70);
                printGraphics(g, std::to_string(round));
            }
            const std::string frame = frames.frame(g, area.width, area.height, kDefaultAnsiColours);
            EXPECT_FALSE(isWhole(frame)) << "round " << round << ": a few changes are sent as edits";
            shown.apply(frame);
            ASSERT_EQ(0u, shown.wrongPixels(g, layout, kDefaultAnsiColours)) << "round " << round;
        }
        // A cleared screen changes most of the image: sent whole.
        setGraphicsColours(g, 14, 4);
        clearGraphics(g);
        g.at(10, 10) = 1;
        const std::string cleared = frames.frame(g, area.width, area.height, kDefaultAnsiColours);
        EXPECT_TRUE(isWhole(cleared));
        shown.apply(cleared);
        EXPECT_EQ(0u, shown.wrongPixels(g, layout, kDefaultAnsiColours));
    }
}

TEST(KittyRenderer, AFrameIsWholeWhenTheTerminalMayNotHoldTheImageAsSent) {
    GraphicsScreen g = test::sparseHistogram();
    std::array<Rgb, 16> other = kDefaultAnsiColours;
    other[4] = Rgb{0, 0, 170};
    const struct { const char* name; int width, height; const std::array<Rgb, 16>* colours; bool forget; } changes[] = {
        {"another area", 800, 500, &kDefaultAnsiColours, false},
        {"other colours", 640, 350, &other, false},
        {"forgotten (the window cleared)", 640, 350, &kDefaultAnsiColours, true},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        KittyFrames frames;
        ASSERT_TRUE(isWhole(frames.frame(g, 640, 350, kDefaultAnsiColours)));
        g.at(100, 100) ^= 3;
        if (change.forget) frames.forget();
        const std::string frame = frames.frame(g, change.width, change.height, *change.colours);
        EXPECT_TRUE(isWhole(frame));
        ShownImage shown;
        shown.apply(frame);
        EXPECT_EQ(0u, shown.wrongPixels(g, kittyLayout(change.width, change.height), *change.colours));
    }
}

// A terminal that draws only an image's first frame gets each changed screen whole, and
// nothing for one that did not change.
TEST(KittyRenderer, WithoutEditsEachChangedFrameIsWhole) {
    GraphicsScreen g = test::sparseHistogram();
    KittyFrames frames;
    ASSERT_TRUE(isWhole(frames.frame(g, 640, 350, kDefaultAnsiColours, false)));
    EXPECT_EQ("", frames.frame(g, 640, 350, kDefaultAnsiColours, false));
    g.at(100, 100) ^= 3;
    const std::string frame = frames.frame(g, 640, 350, kDefaultAnsiColours, false);
    EXPECT_TRUE(isWhole(frame));
    ShownImage shown;
    shown.apply(frame);
    EXPECT_EQ(0u, shown.wrongPixels(g, kittyLayout(640, 350), kDefaultAnsiColours));
    EXPECT_EQ("", frames.frame(g, 640, 350, kDefaultAnsiColours, false));
}

TEST(KittyRenderer, AFewHitsOfTheHistogramCostAFewHundredBytes) {
    GraphicsScreen g = test::sparseHistogram();
    KittyFrames frames;
    frames.frame(g, 1440, 975, kDefaultAnsiColours);
    // The next dot of five columns, as the distribution view draws them.
    for (int v : {2, 5, 9, 12, 16}) setPixel(g, v, 40 + 17 * v + 1);
    const std::string frame = frames.frame(g, 1440, 975, kDefaultAnsiColours);
    EXPECT_FALSE(isWhole(frame));
    EXPECT_LT(frame.size(), 1024u);
}

TEST(KittyRenderer, APictureThatCannotBeCompressedIsSentUncompressed) {
    const GraphicsScreen g = noisyScreen();
    const PictureLayout layout = pictureLayout(640, 350);
    ShownImage whole;
    whole.apply("\x1b[H" + renderKitty(g, layout, kDefaultAnsiColours, 80, 25, failingPacker));
    EXPECT_EQ(0u, whole.wrongPixels(g, layout, kDefaultAnsiColours)) << "the renderer's whole image";

    KittyFrames frames(failingPacker);
    GraphicsScreen changed = test::sparseHistogram();
    const std::string first = frames.frame(changed, 640, 350, kDefaultAnsiColours);
    EXPECT_EQ(std::string::npos, first.find(",o=z")) << "not said to be compressed";
    ShownImage shown;
    shown.apply(first);
    EXPECT_EQ(0u, shown.wrongPixels(changed, layout, kDefaultAnsiColours)) << "whole";
    changed.at(320, 100) = 14;
    const std::string edit = frames.frame(changed, 640, 350, kDefaultAnsiColours);
    EXPECT_FALSE(isWhole(edit));
    EXPECT_EQ(std::string::npos, edit.find(",o=z"));
    shown.apply(edit);
    EXPECT_EQ(0u, shown.wrongPixels(changed, layout, kDefaultAnsiColours)) << "an edit";
}

}  // namespace
}  // namespace qv
