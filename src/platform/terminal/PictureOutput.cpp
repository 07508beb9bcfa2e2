#include "platform/terminal/PictureOutput.hpp"

#include "platform/graphics/BrailleRenderer.hpp"
#include "platform/graphics/SixelRenderer.hpp"

namespace qv {

PictureKind choosePicture(const TerminalFacts& facts) { return facts.sixel ? PictureKind::Sixel : PictureKind::Braille; }

std::string enterPictureBytes(PictureKind kind) {
    std::string bytes;
    if (kind == PictureKind::Sixel) bytes += kSixelScrollingOff;
    // The cursor is hidden over the picture; the text screen's repaint shows it again.
    bytes += "\x1b[?25l\x1b[0m\x1b[2J";
    return bytes;
}

std::string pictureFrameBytes(PictureKind kind, const GraphicsScreen& screen, const TerminalFacts& facts,
                              const WindowSize& window) {
    if (kind == PictureKind::Braille) return renderBraille(screen);
    const TextArea area = textAreaPixels(facts, window);
    return sixelFrame(screen, area.width, area.height, area.drawnHeight, ansiColoursOf(facts));
}

std::string leavePictureBytes(PictureKind kind, const TerminalFacts& facts) {
    std::string bytes = "\x1b[0m\x1b[2J";
    if (kind == PictureKind::Sixel)
        bytes += facts.sixelScrolling == 1 || facts.sixelScrolling == 3 ? kSixelScrollingOff : kSixelScrollingOn;
    return bytes;
}

bool pictureChanges(const TerminalFacts& before, const TerminalFacts& after, const WindowSize& window) {
    return textAreaPixels(before, window) != textAreaPixels(after, window) || before.colours != after.colours ||
           before.coloursKnown != after.coloursKnown;
}

std::array<Rgb, 16> ansiColoursOf(const TerminalFacts& facts) {
    std::array<Rgb, 16> colours = kDefaultAnsiColours;
    for (int c = 0; c < 16; ++c)
        if (facts.coloursKnown & (1u << c)) colours[c] = facts.colours[c];
    return colours;
}

}  // namespace qv
