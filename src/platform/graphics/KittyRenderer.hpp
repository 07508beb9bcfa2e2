#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Compresses raw pixels into packed in the protocol's compression (zlib's format, o=z); false
// when it could not, and the pixels then go uncompressed.
using KittyPacker = bool (*)(std::string_view raw, std::string& packed);
// The compression every frame uses: nullptr in a build without one.
extern const KittyPacker kKittyPacker;

// One frame: the pixels of scaledPicture(screen, layout) in RGB (each PC colour the ANSI
// colour of ansiColours the text screen shows it as, in ANSI order), compressed by pack (o=z;
// sent as they are when pack is nullptr or fails) and base64-coded, sent as
// a=T,f=24,s=width,v=height,i=kKittyImageId,p=1 with q=2 (no answers) and C=1 (the cursor
// stays), shown over columns x rows cells from the cursor, in escape sequences
// ESC _ G keys ; data ESC \ of at most kKittyChunk bytes of data, all but the last with m=1
// and each later one with only m (and q).
std::string renderKitty(const GraphicsScreen& screen, const PictureLayout& layout, const std::array<Rgb, 16>& ansiColours,
                        int columns = 80, int rows = 25, KittyPacker pack = kKittyPacker);

// The image's layout for a text area of areaWidth x areaHeight pixels: pictureLayout's, the
// image exactly as large as the area, so the terminal shows it pixel for pixel over the 80 x 25
// cells and never scales it (a scaled image can lose a line of one pixel).
PictureLayout kittyLayout(int areaWidth, int areaHeight);

// A whole frame for the terminal: the cursor to the top left, then the image in kittyLayout,
// shown over the 80 x 25 cells.
std::string kittyFrame(const GraphicsScreen& screen, int areaWidth, int areaHeight, const std::array<Rgb, 16>& ansiColours);

// The frames of one showing of the kitty picture. The first is whole (kittyFrame); after it,
// while the layout and the colours stay, a frame sends only the rectangles of the image that
// changed since the frame before, each written over the shown image's pixels in place (an edit
// of its root frame: a=f,r=1,i=kKittyImageId,x,y,s,v of the rectangle, X=1 to replace, f=24,
// o=z where compressed, q=2; later chunks a=f,i,q and m), which leaves the cursor alone. A
// histogram that grows by a few columns so costs a few hundred bytes in place of the whole
// picture. A frame where most of the image changed is sent whole. Without edits (a terminal
// that answers the protocol but draws only an image's first frame) every frame that changed
// is sent whole.
class KittyFrames {
public:
    explicit KittyFrames(KittyPacker pack = kKittyPacker) : pack_(pack) {}
    // The bytes that bring the terminal's image to this screen ("" when nothing changed).
    std::string frame(const GraphicsScreen& screen, int areaWidth, int areaHeight, const std::array<Rgb, 16>& ansiColours,
                      bool edits = true);
    // The terminal no longer shows the image last sent (the window was cleared, the image
    // deleted, the picture left): the next frame is whole.
    void forget() { shown_ = false; }

private:
    std::string whole();
    std::string rectangle(const ImageRect& rect);

    KittyPacker pack_;
    bool shown_ = false;
    PictureLayout layout_;
    std::array<Rgb, 16> colours_{};  // by PC colour
    std::uint8_t background_ = 0;
    std::vector<std::uint8_t> composed_, next_;  // the screen last sent, composed; the one now
    std::vector<std::uint8_t> indices_;          // scratch
};

// Base64 (RFC 4648, with padding) of bytes: the protocol's transport.
std::string base64(std::string_view bytes);

}  // namespace qv
