#pragma once
#include <string>

#include "platform/graphics/AnsiPalette.hpp"
#include "platform/graphics/GraphicsScreen.hpp"
#include "platform/graphics/KittyRenderer.hpp"
#include "platform/terminal/TerminalReplies.hpp"

namespace qv {

// How the graphics screen reaches the terminal, as bytes: which kind of picture it shows and
// the bytes that begin, draw and end it. Pure, so the real terminal only decides when.
enum class PictureKind {
    Braille,     // Unicode braille cells in the drawing colour: any terminal
    HalfBlocks,  // code page half blocks in the 16 colours: the Linux console
    Sixel,       // one sixel image over the text area
    Kitty,       // one image of the kitty graphics protocol over the text area
};

// The environment variable that forces a kind, for a terminal that answers wrongly: kitty,
// sixel, halfblocks or braille.
inline constexpr const char* kGraphicsVariable = "QUENVARLITH_GRAPHICS";

// Whether TERM names the Linux console (linux, or a variant such as linux-16color).
bool isLinuxConsole(std::string_view term);

// The picture for what the terminal said about itself, best first: the kitty protocol where
// its query was answered, sixel where the device attributes list it, half blocks on the Linux
// console (by TERM or its device attributes), braille elsewhere. A forced kind (the value of
// kGraphicsVariable, when it names one) wins.
PictureKind choosePicture(const TerminalFacts& facts, std::string_view term = {}, std::string_view forced = {});

// The environment variable that chooses the colours' form by hand: exact (the PC's own RGB in
// direct colour) or terminal (its palette entries).
inline constexpr const char* kColoursVariable = "QUENVARLITH_COLOURS";

// The colours' form: what kColoursVariable chooses, when it names one; otherwise exact where
// the terminal says it has direct colour (COLORTERM truecolor or 24bit), its palette elsewhere.
ColourForm chooseColourForm(std::string_view colorterm, std::string_view forced = {});

// Written when the graphics screen takes the text screen's place: the modes the picture needs
// (sixel scrolling off), the cursor hidden, the window cleared.
std::string enterPictureBytes(PictureKind kind);

// One frame of the screen for the window as it is now: a sixel or kitty image sized by
// textAreaPixels in the terminal's colours (the defaults where it did not tell them), or the
// braille or half-block cells, each whole; but a kitty picture drawn through kitty (the frames
// of this showing of it) sends only what changed since its last frame, the first frame and
// the first after kitty->forget() whole. In the Exact form every kind has the PC's own
// colours, as the text has them. An image is followed by the cursor hidden again.
std::string pictureFrameBytes(PictureKind kind, const GraphicsScreen& screen, const TerminalFacts& facts,
                              const WindowSize& window, ColourForm form = ColourForm::Palette,
                              KittyFrames* kitty = nullptr);

// Takes the picture away without leaving the graphics (for the message of a window too small):
// the kitty image deleted; nothing for the others, whose picture the message's clearing takes.
std::string hidePictureBytes(PictureKind kind);

// Takes the picture away and puts back every mode the graphics changed as the terminal was
// found (sixel scrolling; on where the terminal did not say, as terminals start), the window
// cleared. Short enough for the fixed buffer of the last way out (kLeavePictureMax).
std::string leavePictureBytes(PictureKind kind, const TerminalFacts& facts);
inline constexpr std::size_t kLeavePictureMax = 64;

// Whether a frame drawn with the facts after looks different from one drawn with those before
// (another size or other colours), so it is to be drawn again. A colour told for the first
// time counts even when its value is the zero the record held: the picture had drawn that
// colour from the defaults.
bool pictureChanges(const TerminalFacts& before, const TerminalFacts& after, const WindowSize& window);

// The 16 ANSI colours the terminal shows: those it told, the usual defaults for the rest.
std::array<Rgb, 16> ansiColoursOf(const TerminalFacts& facts);

}  // namespace qv
