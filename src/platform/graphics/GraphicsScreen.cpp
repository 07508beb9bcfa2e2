#include "platform/graphics/GraphicsScreen.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/WideArithmetic.hpp"

namespace qv {

namespace {

// Nearest whole number, an exact half to the even neighbour. Done by hand rather than with
// nearbyint so the result does not depend on the floating-point rounding mode of the moment.
long double roundHalfEven(long double v) {
    const long double down = std::floor(v);
    const long double rest = v - down;
    if (rest > 0.5L) return down + 1;
    if (rest < 0.5L) return down;
    return std::fmod(down, 2.0L) == 0 ? down : down + 1;
}

constexpr long double kFarOff = 2147483648.0L;  // 2^31: far beyond any screen position

std::optional<long long> wholePixel(long double v) {
    if (!std::isfinite(v)) return std::nullopt;
    const long double r = roundHalfEven(v);
    if (r >= kFarOff || r <= -kFarOff) return std::nullopt;
    return static_cast<long long>(r);
}

bool onScreen(long long column, long long row) {
    return column >= 0 && column < kGraphicsWidth && row >= 0 && row < kGraphicsHeight;
}

// Floor of (a * b + c) / d for a >= 0 and d > 0, when the quotient fits long long. The
// numerator takes up to 67 bits here; it is held in 128 bits, as two's complement.
long long floorDiv(long long a, long long b, long long c, long long d) {
    const std::uint64_t bMagnitude = b < 0 ? 0 - static_cast<std::uint64_t>(b) : static_cast<std::uint64_t>(b);
    Wide n = multiplyWide(static_cast<std::uint64_t>(a), bMagnitude);
    if (b < 0) n = subtractWide({}, n);
    n = addWide(n, {c < 0 ? ~std::uint64_t{0} : 0, static_cast<std::uint64_t>(c)});
    const bool negative = (n.high >> 63) != 0;
    if (negative) n = subtractWide({}, n);
    std::uint64_t remainder;
    const std::uint64_t q = divideWide(n, static_cast<std::uint64_t>(d), remainder);
    // floor(-n / d) = -ceil(n / d)
    if (negative) return -static_cast<long long>(q + (remainder != 0 ? 1 : 0));
    return static_cast<long long>(q);
}

// Unrounded pixel coordinates of a world point; the extended format keeps the product exact
// for binary64 operands, so only the division rounds.
long double rawColumn(const WorldWindow& w, double x) {
    return (static_cast<long double>(x) - w.x1) * 639 / (static_cast<long double>(w.x2) - w.x1);
}
long double rawRow(const WorldWindow& w, double y) {
    return (static_cast<long double>(w.y2) - y) * 349 / (static_cast<long double>(w.y2) - w.y1);
}

}  // namespace

std::optional<long long> columnOf(const WorldWindow& window, double x) { return wholePixel(rawColumn(window, x)); }

std::optional<long long> rowOf(const WorldWindow& window, double y) { return wholePixel(rawRow(window, y)); }

std::optional<PixelPoint> toPixel(const WorldWindow& window, double x, double y) {
    const auto column = columnOf(window, x);
    const auto row = rowOf(window, y);
    if (!column || !row || !onScreen(*column, *row)) return std::nullopt;
    return PixelPoint{static_cast<int>(*column), static_cast<int>(*row)};
}

void setWorldWindow(GraphicsScreen& screen, double x1, double y1, double x2, double y2) {
    screen.window = WorldWindow{x1, y1, x2, y2};
}

void setGraphicsColours(GraphicsScreen& screen, int foreground, int background) {
    screen.foreground = foreground & 15;
    screen.background = background & 15;
}

void clearGraphics(GraphicsScreen& screen) {
    std::fill(screen.pixels.begin(), screen.pixels.end(), static_cast<std::uint8_t>(screen.background));
    screen.text.fill(GraphicsTextCell{});
    screen.cursorRow = 1;
    screen.cursorColumn = 1;
}

void plotPixel(GraphicsScreen& screen, long long column, long long row) {
    if (onScreen(column, row)) screen.at(static_cast<int>(column), static_cast<int>(row)) = static_cast<std::uint8_t>(screen.foreground);
}

void setPixel(GraphicsScreen& screen, double x, double y) {
    if (const auto p = toPixel(screen.window, x, y)) screen.at(p->column, p->row) = static_cast<std::uint8_t>(screen.foreground);
}

void drawPixelLine(GraphicsScreen& screen, long long c1, long long r1, long long c2, long long r2) {
    // Walk the longer axis one pixel at a time; the other coordinate is the nearest one to
    // the exact line (minor = start + round(t * dMinor / dMajor)), which is what Bresenham's
    // error term gives, but computed directly so the walk can start at the screen edge
    // instead of at a far-off end. Ends are within 2^31, so the products fit in 128 bits.
    const long long dc = c2 - c1;
    const long long dr = r2 - r1;
    const bool alongColumns = std::llabs(dc) >= std::llabs(dr);
    long long major1 = alongColumns ? c1 : r1, major2 = alongColumns ? c2 : r2;
    long long minor1 = alongColumns ? r1 : c1, minor2 = alongColumns ? r2 : c2;
    if (major1 > major2) {
        std::swap(major1, major2);
        std::swap(minor1, minor2);
    }
    const long long dMajor = major2 - major1;
    const long long dMinor = minor2 - minor1;
    const long long majorLimit = alongColumns ? kGraphicsWidth - 1 : kGraphicsHeight - 1;
    const long long from = std::max(major1, 0LL);
    const long long to = std::min(major2, majorLimit);
    for (long long m = from; m <= to; ++m) {
        const long long minor =
            dMajor == 0 ? minor1 : minor1 + floorDiv(2 * (m - major1), dMinor, dMajor, 2 * dMajor);
        if (alongColumns) plotPixel(screen, m, minor);
        else plotPixel(screen, minor, m);
    }
}

void drawLine(GraphicsScreen& screen, double x1, double y1, double x2, double y2) {
    long double ac = rawColumn(screen.window, x1), ar = rawRow(screen.window, y1);
    long double bc = rawColumn(screen.window, x2), br = rawRow(screen.window, y2);
    if (!std::isfinite(ac) || !std::isfinite(ar) || !std::isfinite(bc) || !std::isfinite(br)) return;
    const auto far = [](long double v) { return v >= kFarOff / 2 || v <= -kFarOff / 2; };
    if (far(ac) || far(ar) || far(bc) || far(br)) {
        // An end far off the screen: cut the exact segment to a box just around the screen
        // first (Liang-Barsky), so the integer walk below starts from ends it can hold.
        long double t0 = 0, t1 = 1;
        const long double dc = bc - ac, dr = br - ar;
        const auto cut = [&](long double p, long double q) {
            if (p == 0) return q >= 0;
            const long double t = q / p;
            if (p < 0) {
                if (t > t1) return false;
                if (t > t0) t0 = t;
            } else {
                if (t < t0) return false;
                if (t < t1) t1 = t;
            }
            return true;
        };
        const long double lo = -2, right = kGraphicsWidth + 1, bottom = kGraphicsHeight + 1;
        if (!cut(-dc, ac - lo) || !cut(dc, right - ac) || !cut(-dr, ar - lo) || !cut(dr, bottom - ar)) return;
        const long double nc = ac + t0 * dc, nr = ar + t0 * dr;
        bc = ac + t1 * dc;
        br = ar + t1 * dr;
        ac = nc;
        ar = nr;
    }
    const auto c1 = wholePixel(ac), r1 = wholePixel(ar), c2 = wholePixel(bc), r2 = wholePixel(br);
    if (!c1 || !r1 || !c2 || !r2) return;
    drawPixelLine(screen, *c1, *r1, *c2, *r2);
}

void locateGraphics(GraphicsScreen& screen, int row, int column) {
    screen.cursorRow = std::clamp(row, 1, 25);
    screen.cursorColumn = std::clamp(column, 1, 80);
}

namespace {

// Column 81 stands for "after the end of the row": the next character starts a new row,
// while a line end in that state only ends the row.
void lineEndGraphics(GraphicsScreen& screen) {
    screen.cursorColumn = 1;
    if (screen.cursorRow < 25) ++screen.cursorRow;
}

void putGraphics(GraphicsScreen& screen, unsigned char ch) {
    if (screen.cursorColumn > 80) lineEndGraphics(screen);
    screen.text[(screen.cursorRow - 1) * 80 + (screen.cursorColumn - 1)] =
        GraphicsTextCell{ch, static_cast<std::uint8_t>(screen.foreground)};
    ++screen.cursorColumn;
}

}  // namespace

void printGraphics(GraphicsScreen& screen, std::string_view text) {
    const int left = 81 - screen.cursorColumn;
    if (static_cast<int>(text.size()) > left && screen.cursorColumn != 1) lineEndGraphics(screen);
    for (const char ch : text) putGraphics(screen, static_cast<unsigned char>(ch));
}

void printLineGraphics(GraphicsScreen& screen, std::string_view text) {
    printGraphics(screen, text);
    lineEndGraphics(screen);
}

std::string graphicsRowText(const GraphicsScreen& screen, int row) {
    std::string out(80, ' ');
    for (int column = 1; column <= 80; ++column) {
        const unsigned char ch = screen.textAt(row, column).ch;
        if (ch != 0) out[column - 1] = static_cast<char>(ch);
    }
    return out;
}

bool looksAlike(const GraphicsScreen& a, const GraphicsScreen& b) {
    return a.foreground == b.foreground && a.background == b.background && a.text == b.text && a.pixels == b.pixels;
}

}  // namespace qv
