#include "platform/terminal/PictureOutput.hpp"

#include "platform/graphics/BrailleRenderer.hpp"
#include "platform/graphics/HalfBlockRenderer.hpp"
#include "platform/graphics/KittyRenderer.hpp"
#include "platform/graphics/SixelRenderer.hpp"

namespace qv {

bool isLinuxConsole(std::string_view term) { return term == "linux" || term.starts_with("linux-"); }

PictureKind choosePicture(const TerminalFacts& facts, std::string_view term, std::string_view forced) {
    if (forced == "kitty") return PictureKind::Kitty;
    if (forced == "sixel") return PictureKind::Sixel;
    if (forced == "halfblocks") return PictureKind::HalfBlocks;
    if (forced == "braille") return PictureKind::Braille;
    if (facts.kittyGraphics) return PictureKind::Kitty;
    if (facts.sixel) return PictureKind::Sixel;
    if (isLinuxConsole(term) || facts.consoleAttributes) return PictureKind::HalfBlocks;
    return PictureKind::Braille;
}

std::string enterPictureBytes(PictureKind kind) {
    std::string bytes;
    if (kind == PictureKind::Sixel) bytes += kSixelScrollingOff;
    // The cursor is hidden over the picture; the text screen's repaint shows it again.
    bytes += "\x1b[?25l\x1b[0m\x1b[2J";
    return bytes;
}

ColourForm chooseColourForm(std::string_view colorterm, std::string_view forced) {
    if (forced == "exact") return ColourForm::Exact;
    if (forced == "terminal") return ColourForm::Palette;
    return colorterm == "truecolor" || colorterm == "24bit" ? ColourForm::Exact : ColourForm::Palette;
}

std::string pictureFrameBytes(PictureKind kind, const GraphicsScreen& screen, const TerminalFacts& facts,
                              const WindowSize& window, ColourForm form, KittyFrames* kitty) {
    if (kind == PictureKind::Braille) return renderBraille(screen, form);
    if (kind == PictureKind::HalfBlocks) return renderHalfBlocks(screen, form);
    const TextArea area = textAreaPixels(facts, window);
    const std::array<Rgb, 16> colours = form == ColourForm::Exact ? pcColoursInAnsiOrder() : ansiColoursOf(facts);
    // Hidden again after the image: a terminal may show the cursor once an image is drawn
    // (mlterm draws its box over the picture's corner after every sixel image).
    const std::string cursorHidden = "\x1b[?25l";
    // The kitty image covers the 80 x 25 cells: the bands that limit a sixel image's drawn
    // height do not apply, all of the area is the picture's.
    if (kind == PictureKind::Kitty)
        return (kitty ? kitty->frame(screen, area.width, area.height, colours, facts.kittyEdits)
                      : kittyFrame(screen, area.width, area.height, colours)) +
               cursorHidden;
    return sixelFrame(screen, area.width, area.height, area.drawnHeight, colours) + cursorHidden;
}

std::string hidePictureBytes(PictureKind kind) { return kind == PictureKind::Kitty ? std::string(kKittyDelete) : ""; }

std::string leavePictureBytes(PictureKind kind, const TerminalFacts& facts) {
    std::string bytes = hidePictureBytes(kind) + "\x1b[0m\x1b[2J";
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
