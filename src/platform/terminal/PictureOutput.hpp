#pragma once
#include <string>

#include "platform/graphics/GraphicsScreen.hpp"
#include "platform/terminal/TerminalReplies.hpp"

namespace qv {

// How the graphics screen reaches the terminal, as bytes: which kind of picture it shows and
// the bytes that begin, draw and end it. Pure, so the real terminal only decides when.
enum class PictureKind {
    Braille,  // Unicode braille cells in the drawing colour: any terminal
    Sixel,    // one sixel image over the text area
};

// The picture for what the terminal said about itself: sixel where the device attributes list
// it, braille elsewhere.
PictureKind choosePicture(const TerminalFacts& facts);

// Written when the graphics screen takes the text screen's place: the modes the picture needs
// (sixel scrolling off), the cursor hidden, the window cleared.
std::string enterPictureBytes(PictureKind kind);

// One whole frame of the screen for the window as it is now: a sixel image sized by
// textAreaPixels in the terminal's colours (the defaults where it did not tell them), or the
// braille cells.
std::string pictureFrameBytes(PictureKind kind, const GraphicsScreen& screen, const TerminalFacts& facts,
                              const WindowSize& window);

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
