/*
 * Turns a graphics screen into the text of one sixel image. composeText copies the pixels and
 * stamps the text cells over them, using a glyph table built from drawn patterns on first use.
 * renderSixel cuts that picture into bands of six rows, gathers a bit mask per colour and column,
 * and has appendRuns write each colour that occurs. The result is returned as a string, so sending
 * it is up to the caller. Between calls just the glyph table and a scratch buffer per thread
 * remain.
 */
#include "platform/SixelRenderer.hpp"

#include <array>
#include <algorithm>

namespace qv {

// The 16 colours at their usual 2/3 and 1/3 intensities (brown has its green halved).
const PercentRgb kPcPalette[16] = {
    {0, 0, 0},    {0, 0, 67},    {0, 67, 0},    {0, 67, 67},   {67, 0, 0},    {67, 0, 67},
    {67, 33, 0},  {67, 67, 67},  {33, 33, 33},  {33, 33, 100}, {33, 100, 33}, {33, 100, 100},
    {100, 33, 33}, {100, 33, 100}, {100, 100, 33}, {100, 100, 100},
};

namespace {

// A 5 x 7 font, drawn with each row doubled into the 8 x 14 cell (one blank column on the
// left, two on the right). Rows are separated by blanks; '#' is a set pixel.
struct GlyphArt {
    // The pattern has seven groups of five characters with one blank between them, 41 in all.
    // glyphFromArt relies on these positions and checks nothing.
    char ch;
    const char* art;
};
// The order is free, since font() files each entry under its character code; of two entries for
// one character the later would win.
constexpr GlyphArt kGlyphArt[] = {
    {' ', "..... ..... ..... ..... ..... ..... ....."},
    {'0', ".###. #...# #..## #.#.# ##..# #...# .###."},
    {'1', "..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###."},
    {'2', ".###. #...# ....# ...#. ..#.. .#... #####"},
    {'3', "##### ...#. ..#.. ...#. ....# #...# .###."},
    {'4', "...#. ..##. .#.#. #..#. ##### ...#. ...#."},
    {'5', "##### #.... ####. ....# ....# #...# .###."},
    {'6', "..##. .#... #.... ####. #...# #...# .###."},
    {'7', "##### ....# ...#. ..#.. .#... .#... .#..."},
    {'8', ".###. #...# #...# .###. #...# #...# .###."},
    {'9', ".###. #...# #...# .#### ....# ...#. .##.."},
    {'A', ".###. #...# #...# ##### #...# #...# #...#"},
    {'B', "####. #...# #...# ####. #...# #...# ####."},
    {'C', ".###. #...# #.... #.... #.... #...# .###."},
    {'D', "###.. #..#. #...# #...# #...# #..#. ###.."},
    {'E', "##### #.... #.... ####. #.... #.... #####"},
    {'F', "##### #.... #.... ####. #.... #.... #...."},
    {'G', ".###. #...# #.... #.### #...# #...# .####"},
    {'H', "#...# #...# #...# ##### #...# #...# #...#"},
    {'I', ".###. ..#.. ..#.. ..#.. ..#.. ..#.. .###."},
    {'J', "..### ...#. ...#. ...#. ...#. #..#. .##.."},
    {'K', "#...# #..#. #.#.. ##... #.#.. #..#. #...#"},
    {'L', "#.... #.... #.... #.... #.... #.... #####"},
    {'M', "#...# ##.## #.#.# #.#.# #...# #...# #...#"},
    {'N', "#...# #...# ##..# #.#.# #..## #...# #...#"},
    {'O', ".###. #...# #...# #...# #...# #...# .###."},
    {'P', "####. #...# #...# ####. #.... #.... #...."},
    {'Q', ".###. #...# #...# #...# #.#.# #..#. .##.#"},
    {'R', "####. #...# #...# ####. #.#.. #..#. #...#"},
    {'S', ".#### #.... #.... .###. ....# ....# ####."},
    {'T', "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#.."},
    {'U', "#...# #...# #...# #...# #...# #...# .###."},
    {'V', "#...# #...# #...# #...# #...# .#.#. ..#.."},
    {'W', "#...# #...# #...# #.#.# #.#.# #.#.# .#.#."},
    {'X', "#...# #...# .#.#. ..#.. .#.#. #...# #...#"},
    {'Y', "#...# #...# .#.#. ..#.. ..#.. ..#.. ..#.."},
    {'Z', "##### ....# ...#. ..#.. .#... #.... #####"},
    {'a', "..... ..... .###. ....# .#### #...# .####"},
    {'b', "#.... #.... #.##. ##..# #...# #...# ####."},
    {'c', "..... ..... .###. #.... #.... #...# .###."},
    {'d', "....# ....# .##.# #..## #...# #...# .####"},
    {'e', "..... ..... .###. #...# ##### #.... .###."},
    {'f', "..##. .#..# .#... ###.. .#... .#... .#..."},
    {'g', "..... .#### #...# #...# .#### ....# .###."},
    {'h', "#.... #.... #.##. ##..# #...# #...# #...#"},
    {'i', "..#.. ..... .##.. ..#.. ..#.. ..#.. .###."},
    {'j', "...#. ..... ..##. ...#. ...#. #..#. .##.."},
    {'k', "#.... #.... #..#. #.#.. ##... #.#.. #..#."},
    {'l', ".##.. ..#.. ..#.. ..#.. ..#.. ..#.. .###."},
    {'m', "..... ..... ##.#. #.#.# #.#.# #...# #...#"},
    {'n', "..... ..... #.##. ##..# #...# #...# #...#"},
    {'o', "..... ..... .###. #...# #...# #...# .###."},
    {'p', "..... ..... ####. #...# ####. #.... #...."},
    {'q', "..... ..... .##.# #..## .#### ....# ....#"},
    {'r', "..... ..... #.##. ##..# #.... #.... #...."},
    {'s', "..... ..... .###. #.... .###. ....# ####."},
    {'t', ".#... .#... ###.. .#... .#... .#..# ..##."},
    {'u', "..... ..... #...# #...# #...# #..## .##.#"},
    {'v', "..... ..... #...# #...# #...# .#.#. ..#.."},
    {'w', "..... ..... #...# #...# #.#.# #.#.# .#.#."},
    {'x', "..... ..... #...# .#.#. ..#.. .#.#. #...#"},
    {'y', "..... ..... #...# #...# .#### ....# .###."},
    {'z', "..... ..... ##### ...#. ..#.. .#... #####"},
    {'-', "..... ..... ..... ##### ..... ..... ....."},
    {'+', "..... ..#.. ..#.. ##### ..#.. ..#.. ....."},
    {'.', "..... ..... ..... ..... ..... .##.. .##.."},
    {',', "..... ..... ..... ..... .##.. ..#.. .#..."},
    {':', "..... .##.. .##.. ..... .##.. .##.. ....."},
    {'?', ".###. #...# ....# ...#. ..#.. ..... ..#.."},
    {'/', "..... ....# ...#. ..#.. .#... #.... ....."},
    {'(', "...#. ..#.. .#... .#... .#... ..#.. ...#."},
    {')', ".#... ..#.. ...#. ...#. ...#. ..#.. .#..."},
    {'{', "...## ..#.. ..#.. .#... ..#.. ..#.. ...##"},
    {'}', "##... ..#.. ..#.. ...#. ..#.. ..#.. ##..."},
    {'[', ".###. .#... .#... .#... .#... .#... .###."},
    {']', ".###. ...#. ...#. ...#. ...#. ...#. .###."},
    {'!', "..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#.."},
};
constexpr const char* kBoxArt = "##### #...# #...# #...# #...# #...# #####";

using Glyph = std::array<std::uint8_t, kGlyphHeight>;

// Column 0 goes to bit 6, which leaves bit 7 blank on the left and bits 1 and 0 on the right.
// ".###." becomes 0x20 + 0x10 + 0x08 = 0x38. Each group starts 6 characters after the last, and
// pattern row 3 fills glyph rows 6 and 7.
Glyph glyphFromArt(const char* art) {
    Glyph glyph{};
    for (int row = 0; row < 7; ++row) {
        std::uint8_t bits = 0;
        for (int column = 0; column < 5; ++column)
            if (art[row * 6 + column] == '#') bits |= static_cast<std::uint8_t>(0x40 >> column);
        glyph[2 * row] = glyph[2 * row + 1] = bits;
    }
    return glyph;
}

const std::array<Glyph, 256>& font() {
    static const std::array<Glyph, 256> table = [] {
        std::array<Glyph, 256> t;
        // Every code gets the box first, so characters without a pattern need no test when
        // drawing.
        t.fill(glyphFromArt(kBoxArt));
        // The cast keeps the index from going negative where char is signed.
        for (const auto& g : kGlyphArt) t[static_cast<unsigned char>(g.ch)] = glyphFromArt(g.art);
        return t;
    }();
    return table;
}

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

// One colour's sixels across a band: runs of four or more equal sixels as "!n<c>"; the
// run of empty sixels at the end of the row is left out.
void appendRuns(std::string& out, const std::uint8_t* sixels) {
    // Empty columns at the end paint nothing, and the next '$' or '-' moves the cursor back to the
    // left edge anyway.
    int end = kGraphicsWidth;
    while (end > 0 && sixels[end - 1] == 0) --end;
    for (int column = 0; column < end;) {
        int run = 1;
        while (column + run < end && sixels[column + run] == sixels[column]) ++run;
        // Six bits give 0 to 63, sent as '?' to '~'. A column with its first and third pixels set
        // is 1 + 4 = 5, sent as 'D'.
        const char ch = static_cast<char>('?' + sixels[column]);
        // Four is the first length that saves anything: "!4D" is shorter than "DDDD", while "!3D"
        // is as long as "DDD".
        if (run >= 4) {
            out += '!';
            appendNumber(out, run);
            out += ch;
        } else {
            out.append(static_cast<std::size_t>(run), ch);
        }
        column += run;
    }
}

}  // namespace

std::uint8_t glyphRow(unsigned char ch, int row) { return font()[ch][row]; }

std::vector<std::uint8_t> composeText(const GraphicsScreen& screen) {
    // Works on a copy, so the text never gets into the screen's own pixels.
    std::vector<std::uint8_t> out = screen.pixels;
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            const GraphicsTextCell& cell = screen.textAt(row, column);
            // Code 0 marks a cell without text, where the graphics stay visible. A written blank
            // has code 32 and goes on, painting its cell in the background colour.
            if (cell.ch == 0) continue;
            const Glyph& glyph = font()[cell.ch];
            for (int y = 0; y < kGlyphHeight; ++y) {
                // Rows and columns count from 1. Row 2, column 3 starts at pixel row 14 and pixel
                // column 16, so its first index is 14 * 640 + 16 = 8976.
                std::uint8_t* line = &out[((row - 1) * kGlyphHeight + y) * kGraphicsWidth + (column - 1) * kGlyphWidth];
                for (int x = 0; x < kGlyphWidth; ++x)
                    line[x] = (glyph[y] & (0x80 >> x)) ? cell.colour : static_cast<std::uint8_t>(screen.background);
            }
        }
    }
    return out;
}

// The image header states 640 and 350 as fixed text, so it must be changed together with
// kGraphicsWidth and kGraphicsHeight.
std::string renderSixel(const GraphicsScreen& screen) {
    const std::vector<std::uint8_t> picture = composeText(screen);
    std::string out;
    out.reserve(8192);
    // P2 = 1: pixels a colour leaves at zero keep what earlier colours painted, so each band
    // is painted colour by colour over one pass of the cursor.
    out += "\x1bP0;1;0q\"1;1;640;350";
    // Defines the colour registers before the picture uses them; the 2 selects red, green and blue
    // in percent. Colour 1 becomes "#1;2;0;0;67".
    for (int c = 0; c < 16; ++c) {
        out += '#';
        appendNumber(out, c);
        out += ";2;";
        appendNumber(out, kPcPalette[c].r);
        out += ';';
        appendNumber(out, kPcPalette[c].g);
        out += ';';
        appendNumber(out, kPcPalette[c].b);
    }
    // Static to keep the 10240 bytes off the stack, and one per thread so that simultaneous calls
    // do not mix. It holds the last band's masks until cleared, hence the fill at the top of each
    // band.
    static thread_local std::array<std::array<std::uint8_t, kGraphicsWidth>, 16> sixels;
    for (int top = 0; top < kGraphicsHeight; top += 6) {
        unsigned present = 0;
        for (auto& colour : sixels) colour.fill(0);
        // 350 is 58 * 6 + 2, so the last band starts at row 348 and has two rows; its upper four
        // bits stay zero.
        const int rows = std::min(6, kGraphicsHeight - top);
        for (int bit = 0; bit < rows; ++bit) {
            const std::uint8_t* line = &picture[(top + bit) * kGraphicsWidth];
            for (int column = 0; column < kGraphicsWidth; ++column) {
                // Keeps the index within the 16 colours whatever the pixel holds.
                const std::uint8_t c = line[column] & 15;
                // Bit 0 is the top row of the band. Each pixel sets a bit in one colour only, so
                // the colours painted over each other never overlap.
                sixels[c][column] |= static_cast<std::uint8_t>(1u << bit);
                // Records which colours occur, so the others cost no output.
                present |= 1u << c;
            }
        }
        bool first = true;
        for (int c = 0; c < 16; ++c) {
            if (!(present & (1u << c))) continue;
            // '$' returns to the left edge of the same band for the next colour, so it goes
            // between colours and not before the first.
            if (!first) out += '$';
            first = false;
            out += '#';
            appendNumber(out, c);
            appendRuns(out, sixels[c].data());
        }
        // '-' moves down to the next band. It is left out after the last one, where it would move
        // the cursor below the picture.
        if (top + 6 < kGraphicsHeight) out += '-';
    }
    out += "\x1b\\";
    return out;
}

}  // namespace qv
