#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

constexpr int kGraphicsWidth = 640;
constexpr int kGraphicsHeight = 350;
constexpr int kGlyphWidth = 8;    // a text cell of the graphics screen is 8 x 14 pixels,
constexpr int kGlyphHeight = 14;  // so 80 x 25 cells cover the 640 x 350 pixels exactly

// World coordinates (x1, y1)-(x2, y2): x grows to the right, y upward.
struct WorldWindow {
    double x1 = 0, y1 = 0, x2 = kGraphicsWidth - 1, y2 = kGraphicsHeight - 1;
};

struct PixelPoint {
    int column = 0;  // 0..639 from the left
    int row = 0;     // 0..349 from the top
    bool operator==(const PixelPoint&) const = default;
};

// One character of the graphics screen's text layer; ch 0 is a cell nothing was written to.
struct GraphicsTextCell {
    unsigned char ch = 0;
    std::uint8_t colour = 0;
    bool operator==(const GraphicsTextCell&) const = default;
};

// The 640 x 350 graphics screen of 16 colours (PC palette indices), held in memory:
// the pixels, the world window, the drawing and background colours and the 80 x 25 text
// layer with its cursor (row and column from 1). Text stays characters here; a renderer
// draws it over the pixels.
struct GraphicsScreen {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kGraphicsWidth * kGraphicsHeight, 0);
    WorldWindow window;
    int foreground = 15;
    int background = 0;
    std::array<GraphicsTextCell, 80 * 25> text{};
    int cursorRow = 1;
    int cursorColumn = 1;

    std::uint8_t& at(int column, int row) { return pixels[row * kGraphicsWidth + column]; }
    std::uint8_t at(int column, int row) const { return pixels[row * kGraphicsWidth + column]; }
    const GraphicsTextCell& textAt(int row, int column) const { return text[(row - 1) * 80 + (column - 1)]; }
};

// The window rule: column = (x - x1) * 639 / (x2 - x1), row = (y2 - y) * 349 / (y2 - y1),
// each rounded to the nearest whole number, an exact half to the even one. Returns nothing
// when the point falls outside the screen (or the window is degenerate, or a value is not a
// number).
std::optional<PixelPoint> toPixel(const WorldWindow& window, double x, double y);
// The same rule for one axis, without the bounds check: the rounded column of x, or the
// rounded row of y. Nothing when the result is not finite or beyond +-2^31.
std::optional<long long> columnOf(const WorldWindow& window, double x);
std::optional<long long> rowOf(const WorldWindow& window, double y);

void setWorldWindow(GraphicsScreen& screen, double x1, double y1, double x2, double y2);
// Drawing colour 0..15 and background colour 0..15.
void setGraphicsColours(GraphicsScreen& screen, int foreground, int background);
// Every pixel to the background colour, the text layer emptied, the cursor to row 1, column 1.
void clearGraphics(GraphicsScreen& screen);

// Sets the pixel at a world point in the drawing colour; a point outside the screen is not drawn.
void setPixel(GraphicsScreen& screen, double x, double y);
// Sets a pixel by its screen position; positions outside the screen are ignored.
void plotPixel(GraphicsScreen& screen, long long column, long long row);
// A solid line in the drawing colour between two world points: both ends are mapped by the
// window rule and the pixels between them are the nearest ones to the straight line (one per
// step along the longer axis, an exact half rounded up), cut at the screen edges. A line with
// an end more than 2^30 pixels away is first cut to the screen's surroundings and then rounded.
// Nothing is drawn when a coordinate is not a number or the window is degenerate.
void drawLine(GraphicsScreen& screen, double x1, double y1, double x2, double y2);
// The same line between two screen positions (which may lie off the screen, by up to 2^31).
void drawPixelLine(GraphicsScreen& screen, long long column1, long long row1, long long column2, long long row2);

// Text layer: the cursor (row 1..25, column 1..80), and text in the drawing colour. print
// follows the console's fit rule (a text longer than the rest of the row starts on the next
// row unless the cursor is in column 1; a character beyond column 80 goes to the next row).
// A line end on row 25 keeps the cursor on row 25, column 1: the graphics screen's text does
// not scroll.
void locateGraphics(GraphicsScreen& screen, int row, int column);
void printGraphics(GraphicsScreen& screen, std::string_view text);
void printLineGraphics(GraphicsScreen& screen, std::string_view text);

// Whether the two screens look the same to any renderer: the same pixels, text layer,
// drawing and background colours (the world window and the cursor do not show).
bool looksAlike(const GraphicsScreen& a, const GraphicsScreen& b);

// The text of one row of the text layer (80 characters, empty cells as blanks).
std::string graphicsRowText(const GraphicsScreen& screen, int row);

}  // namespace qv
