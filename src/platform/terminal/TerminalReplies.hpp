#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/graphics/AnsiPalette.hpp"

namespace qv {

// What the terminal has said about itself in reply to the program's questions.
struct TerminalFacts {
    int attributeReplies = 0;  // device attributes replies seen (the last question of a round)
    bool sixel = false;        // a device attributes reply listed 4
    bool consoleAttributes = false;  // a device attributes reply was the Linux console's: ? 6 alone
    bool kittyGraphics = false;      // the kitty graphics query (image 31) was answered OK
    // The version reply (XTVERSION) named kitty itself, the terminal known to draw edits of a
    // shown image; another that answers the graphics query may show only an image's first
    // frame (Konsole does), so it is sent whole images.
    bool kittyEdits = false;
    // The answer to DECRQM for sixel scrolling (private mode 80): 0 not known, 1 set, 2 reset,
    // 3 permanently set, 4 permanently reset.
    int sixelScrolling = 0;
    int cellWidth = 0, cellHeight = 0;          // CSI 16 t: one character cell, in pixels
    int textAreaWidth = 0, textAreaHeight = 0;  // CSI 14 t: the whole window's text area
    int graphicsMaxWidth = 0, graphicsMaxHeight = 0;  // the largest sixel image it shows
    std::array<Rgb, 16> colours{};  // OSC 4: the 16 ANSI colours, where known
    std::uint16_t coloursKnown = 0;  // bit n: colour n was told
    bool operator==(const TerminalFacts&) const = default;
};

// The questions, each answered by one of the replies below.
inline constexpr std::string_view kAskDeviceAttributes = "\x1b[c";
inline constexpr std::string_view kAskSixelScrolling = "\x1b[?80$p";
inline constexpr std::string_view kAskCellSize = "\x1b[16t";
inline constexpr std::string_view kAskTextAreaSize = "\x1b[14t";
inline constexpr std::string_view kAskGraphicsMax = "\x1b[?2;4;0S";
// XTVERSION: the terminal's name and version, DCS > | text ST.
inline constexpr std::string_view kAskVersion = "\x1b[>0q";
// The kitty graphics protocol's query: a 1 x 1 image that is checked, never stored or shown
// (a=q), under id 31. A terminal that does not know the protocol ignores it.
inline constexpr std::string_view kAskKittyGraphics = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
// OSC 4 ; n ; ? ESC \ for the 16 ANSI colours.
std::string_view askColours();

enum class ReplyScan {
    Reply,       // a whole reply: its bytes are used and its facts recorded
    Incomplete,  // the bytes so far begin a reply: wait for more, if more may come
    NotAReply,   // anything else (typed keys): nothing used, nothing recorded
};

// Reads the terminal reply at the start of pending, if there is one, into facts and sets used
// to its length. Replies: device attributes ESC [ ? p ; ... c; a private mode report
// ESC [ ? 80 ; v $ y; the cell size ESC [ 6 ; height ; width t and the text area
// ESC [ 4 ; height ; width t; the sixel geometry ESC [ ? 2 ; 0 ; width ; height S (a status
// other than 0 is a reply without a size); a colour ESC ] 4 ; n ; rgb:R/G/B ended by BEL or
// ESC \ (each component 1 to 4 hexadecimal digits); the kitty graphics answer
// ESC _ G keys ; message ESC \ (OK for image 31 is support; any other message, an error, is
// none); the version ESC P > | name(version) ESC \ (kitty's "kitty(0.26.5)"). Numbers beyond
// 65535 are held there.
ReplyScan readTerminalReply(std::string_view pending, std::size_t& used, TerminalFacts& facts);

// The pixels of the 80 x 25 character cells the program uses, and how far down from their top
// an image shown at the top left is drawn.
struct TextArea {
    int width = 0, height = 0;
    int drawnHeight = 0;
    bool operator==(const TextArea&) const = default;
};

// The window as the kernel knows it (TIOCGWINSZ): its cells and, where the terminal fills
// them in, its pixels (0 otherwise).
struct WindowSize {
    int columns = 80, rows = 25;
    int pixelWidth = 0, pixelHeight = 0;
    bool operator==(const WindowSize&) const = default;
};

// The pixel size of the 80 x 25 character cells the program uses: 80 x 25 times the cell
// size, taken from the window's pixels (divided by its cells, rounded down: a few border
// pixels do not count), else from the cell size reply, else from the text area reply, else
// 8 x 14 (640 x 350); then held within the largest image the terminal shows, when it said.
// With sixel scrolling off, a terminal draws an image's bands of six rows only as long as
// they start no lower than the top of the window's last row: the drawn height is that of
// the bands that start there or above, at most the area's height.
TextArea textAreaPixels(const TerminalFacts& facts, const WindowSize& window);

}  // namespace qv
