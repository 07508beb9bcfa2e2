#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace qv {

// A colour as a terminal tells it or an image holds it, 8 bits a component.
struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// The PC text palette (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light
// grey, 8-15 their bright forms) on the terminal's ANSI colours. Every renderer (the text
// screen, the braille cells, the sixel colour registers) takes its colours from here, so a
// colour looks the same wherever it is drawn.

// The ANSI colour (0-7, the bright forms 8-15, as OSC 4 numbers them) of a PC colour (0-15).
constexpr int ansiColour(int pcColour) {
    // ANSI counts red before blue: the PC number with its blue (1) and red (4) bits swapped,
    // green (2) and bright (8) kept.
    const int pc = pcColour & 15;
    return (pc & 10) | ((pc & 1) << 2) | ((pc >> 2) & 1);
}

// The SGR parameter of a PC colour (0-15) as a foreground, 30-37 and bright 90-97, and as a
// background, 40-47 and bright 100-107.
constexpr int ansiForeground(int pcColour) {
    const int ansi = ansiColour(pcColour);
    return ansi < 8 ? 30 + ansi : 90 + ansi - 8;
}
constexpr int ansiBackground(int pcColour) {
    const int ansi = ansiColour(pcColour);
    return ansi < 8 ? 40 + ansi : 100 + ansi - 8;
}

// The usual default colours of the 16 ANSI colours (SGR 30-37 and 90-97), in ANSI order, as
// xterm has them, which most terminals that show images start from: what a terminal most
// likely shows when it does not say.
inline constexpr std::array<Rgb, 16> kDefaultAnsiColours = {{
    {0, 0, 0},       {205, 0, 0},     {0, 205, 0},     {205, 205, 0},
    {0, 0, 238},     {205, 0, 205},   {0, 205, 205},   {229, 229, 229},
    {127, 127, 127}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
    {92, 92, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
}};

// How a PC colour reaches a text terminal: as the terminal's palette entry (its theme decides
// the shade), or as the PC display's own RGB in direct colour, the same whatever the theme.
enum class ColourForm { Palette, Exact };

// The PC display's standard colours, in PC order.
inline constexpr std::array<Rgb, 16> kPcColours = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

// kPcColours in ANSI order, where the image renderers take their colour table.
constexpr std::array<Rgb, 16> pcColoursInAnsiOrder() {
    std::array<Rgb, 16> ansi{};
    for (int pc = 0; pc < 16; ++pc) ansi[ansiColour(pc)] = kPcColours[pc];
    return ansi;
}

// The SGR parameters that set a PC colour (0-15) as the foreground or the background.
inline std::string foregroundParameters(int pcColour, ColourForm form) {
    if (form == ColourForm::Palette) return std::to_string(ansiForeground(pcColour));
    const Rgb c = kPcColours[pcColour & 15];
    return "38;2;" + std::to_string(c.r) + ';' + std::to_string(c.g) + ';' + std::to_string(c.b);
}
inline std::string backgroundParameters(int pcColour, ColourForm form) {
    if (form == ColourForm::Palette) return std::to_string(ansiBackground(pcColour));
    const Rgb c = kPcColours[pcColour & 15];
    return "48;2;" + std::to_string(c.r) + ';' + std::to_string(c.g) + ';' + std::to_string(c.b);
}

}  // namespace qv
