// Reads what a real terminal showed of the distribution view, for tests/terminals/run.
//
//   qv_picture_check shown SHOT.ppm KEY...   the picture matches the histogram of the walk
//   qv_picture_check exact SHOT.ppm KEY...   the same, pixel for pixel: every line of one pixel
//                                            kept, as an image the terminal does not scale shows it
//   qv_picture_check gone SHOT.ppm KEY...    the histogram is no longer shown
//   qv_picture_check frames LOG              the sizes of the frames the program wrote
//   qv_picture_check contrast SHOT.ppm LEAST the menu's text colour against its background
//                                            (WCAG's ratio), at least LEAST : 1
//
// The walk's histogram (section 1 of the ten keys M to Block Size as typed, white on blue)
// stands still after a moment: the positions the generator visits pass 500 hits, the others
// stay as they are, and the program sends no more frames. That screen is built here with the
// view's own code (the keys read as typed, loaded and warmed up, a few million steps plotted)
// and scaled by the picture's own rule
// (pictureLayout, scaledPicture) to the region the screenshot shows it in: the bounding box of
// the background colour (the commonest near the top left corner), which is the text area (the 4:3 picture and its
// margins). A pixel of
// the screenshot is a mark when it is far from the background colour. It matches when the
// scaled screen has the same (mark or not) at it or at a neighbour, a pixel's leeway for the
// terminal's own scaling. Prints what it found; exits 0 when it holds, 1 when not, 2 on error.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/Generator.hpp"
#include "engine/KeySet.hpp"
#include "formats/NumberReading.hpp"
#include "platform/graphics/PictureLayout.hpp"
#include "ui/DistributionPlot.hpp"

namespace {

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

bool readPpm(const std::string& path, Image& image) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int most = 0;
    in >> magic >> image.width >> image.height >> most;
    in.get();
    if (magic != "P6" || most != 255 || image.width <= 0 || image.height <= 0) return false;
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
    return static_cast<bool>(in);
}

int distance(const unsigned char* a, const unsigned char* b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

// The histogram as the walk leaves it, from the keys as typed.
qv::GraphicsScreen walkedHistogram(char** keys) {
    qv::KeySet set;
    for (std::size_t k = 0; k < qv::kKeyFields.size(); ++k) set.*qv::kKeyFields[k].field = qv::typedNumberItem(keys[k]).value;
    qv::GeneratorState state;
    qv::loadKeys(state, set);
    qv::warmUp(state);
    qv::GraphicsScreen screen;
    qv::SectionPlot plot = qv::startSection(screen, 1, set.BlockSize, 15, 1);
    qv::DistributionCounts counts = qv::makeDistributionCounts(set.BlockSize);
    for (int n = 0; n < 4000000; ++n) qv::plotHit(plot, counts, screen, qv::sectionValue(plot, qv::step(state)));
    return screen;
}

struct Found {
    int left = 0, top = 0, width = 0, height = 0;  // the background's bounding box
    double mismatched = 0;                         // share of picture pixels that do not match
    double marksFound = 0;                         // share of the histogram's marks shown
    int drawnHeight = 0;                           // the layout's drawn height that fits best
};

void measure(const Image& shot, const qv::GraphicsScreen& histogram, const unsigned char* background,
             const qv::PictureLayout& layout, int leeway, Found& found);

bool compare(const Image& shot, const qv::GraphicsScreen& histogram, int leeway, Found& found) {
    // The background: the commonest colour near the top left corner, where every terminal's
    // text area begins (after a scroll bar or a border at most) and the histogram has no marks.
    std::map<long, int> seen;
    for (int y = 0; y < std::min(96, shot.height); ++y)
        for (int x = 0; x < std::min(96, shot.width); ++x) {
            const unsigned char* p = shot.at(x, y);
            ++seen[p[0] << 16 | p[1] << 8 | p[2]];
        }
    long mode = -1;
    int most = 0;
    for (const auto& [colour, n] : seen)
        if (n > most) most = n, mode = colour;
    if (mode < 0) return false;
    const unsigned char background[3] = {static_cast<unsigned char>(mode >> 16), static_cast<unsigned char>(mode >> 8),
                                         static_cast<unsigned char>(mode)};
    int x0 = shot.width, y0 = shot.height, x1 = -1, y1 = -1;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (distance(shot.at(x, y), background) < 24) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    if (x1 < x0 + 8 || y1 < y0 + 6) return false;
    found.left = x0, found.top = y0, found.width = x1 - x0 + 1, found.height = y1 - y0 + 1;
    found.mismatched = 1;
    // A sixel picture is laid out in the part of the area the program expects the terminal to
    // draw (whole bands above the last row's top), which some terminals draw beyond: every
    // drawn height down to two cells less is tried, and the best taken.
    for (int drawn = found.height; drawn >= std::max(3, found.height - 40); --drawn) {
        Found tried = found;
        measure(shot, histogram, background, qv::pictureLayout(found.width, found.height, drawn), leeway, tried);
        if (tried.mismatched < found.mismatched) found = tried, found.drawnHeight = drawn;
    }
    return true;
}

void measure(const Image& shot, const qv::GraphicsScreen& histogram, const unsigned char* background,
             const qv::PictureLayout& layout, int leeway, Found& found) {
    const std::vector<std::uint8_t> expected = qv::scaledPicture(histogram, layout);
    const auto markExpected = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= layout.width || y >= layout.height) return false;
        return expected[static_cast<std::size_t>(y) * layout.width + x] != 1;
    };
    const auto markShown = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= layout.width || y >= layout.height) return false;
        return distance(shot.at(found.left + x, found.top + y), background) > 96;
    };
    // Each with a pixel's leeway: a mark expected shows when the screenshot has one at it or
    // beside it, and a pixel matches when the expected picture has the same at it or beside it.
    const auto near = [leeway](const auto& mark, int x, int y, bool want) {
        for (int dy = -leeway; dy <= leeway; ++dy)
            for (int dx = -leeway; dx <= leeway; ++dx)
                if (mark(x + dx, y + dy) == want) return true;
        return false;
    };
    long pixels = 0, wrong = 0, marks = 0, marksShown = 0;
    for (int y = layout.top; y < layout.top + layout.pictureHeight; ++y)
        for (int x = layout.left; x < layout.left + layout.pictureWidth; ++x) {
            ++pixels;
            if (markExpected(x, y)) {
                ++marks;
                if (near(markShown, x, y, true)) ++marksShown;
            }
            if (!near(markExpected, x, y, markShown(x, y))) ++wrong;
        }
    found.mismatched = pixels ? static_cast<double>(wrong) / pixels : 1;
    found.marksFound = marks ? static_cast<double>(marksShown) / marks : 0;
}

// Each frame: a sixel image (ESC P ... q ... ESC \), a kitty image (ESC _ G a=T ... up to the
// end of its last chunk, m=0) or an edit of one (ESC _ G a=f, one rectangle each; counted apart).
int frames(const std::string& log) {
    std::vector<std::size_t> sizes;
    std::size_t edits = 0, editBytes = 0, largestEdit = 0;
    for (std::size_t at = 0; at < log.size();) {
        const std::size_t sixel = log.find("\x1bP0;1;0q", at), whole = log.find("\x1b_Ga=T", at);
        const std::size_t edit = log.find("\x1b_Ga=f,r=1,", at);
        const std::size_t kitty = std::min(whole, edit);
        const std::size_t start = std::min(sixel, kitty);
        if (start == std::string::npos) break;
        std::size_t end = log.find("\x1b\\", start);
        if (start == kitty) {
            const std::size_t last = log.find("m=0;", start);
            end = last == std::string::npos ? std::string::npos : log.find("\x1b\\", last);
        }
        if (end == std::string::npos) break;
        if (start == edit) {
            ++edits;
            editBytes += end + 2 - start;
            largestEdit = std::max(largestEdit, end + 2 - start);
        } else {
            sizes.push_back(end + 2 - start);
        }
        at = end + 2;
    }
    std::size_t largest = 0, total = 0;
    for (std::size_t s : sizes) largest = std::max(largest, s), total += s;
    std::cout << "frames " << sizes.size() << ", last " << (sizes.empty() ? 0 : sizes.back()) << " bytes, largest "
              << largest << " bytes, mean " << (sizes.empty() ? 0 : total / sizes.size()) << " bytes";
    if (edits > 0) std::cout << "; edits " << edits << ", largest " << largestEdit << " bytes, mean " << editBytes / edits << " bytes";
    std::cout << "\n";
    return sizes.empty() ? 1 : 0;
}

// The relative luminance of an sRGB colour, as WCAG defines it for its contrast ratio.
double luminance(const unsigned char* rgb) {
    const auto linear = [](unsigned char v) {
        const double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(rgb[0]) + 0.7152 * linear(rgb[1]) + 0.0722 * linear(rgb[2]);
}

// The menu's text against its background: the background is the commonest colour near the
// top left corner, the text the commonest colour far from it inside the background's box
// (its glyphs' solid pixels; the edges a font smooths are rarer).
int contrast(const Image& shot, double least) {
    std::map<long, int> seen;
    const auto key = [](const unsigned char* p) { return static_cast<long>(p[0]) << 16 | p[1] << 8 | p[2]; };
    for (int y = 0; y < std::min(96, shot.height); ++y)
        for (int x = 0; x < std::min(96, shot.width); ++x) ++seen[key(shot.at(x, y))];
    long background = -1;
    int most = 0;
    for (const auto& [colour, n] : seen)
        if (n > most) most = n, background = colour;
    const unsigned char back[3] = {static_cast<unsigned char>(background >> 16), static_cast<unsigned char>(background >> 8),
                                   static_cast<unsigned char>(background)};
    int x0 = shot.width, y0 = shot.height, x1 = -1, y1 = -1;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (distance(shot.at(x, y), back) < 24) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    std::map<long, int> text;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (distance(shot.at(x, y), back) > 96) ++text[key(shot.at(x, y))];
    long fore = -1;
    most = 0;
    for (const auto& [colour, n] : text)
        if (n > most) most = n, fore = colour;
    if (fore < 0) {
        std::cout << "no text found\n";
        return 1;
    }
    const unsigned char front[3] = {static_cast<unsigned char>(fore >> 16), static_cast<unsigned char>(fore >> 8),
                                    static_cast<unsigned char>(fore)};
    const double a = luminance(front), b = luminance(back);
    const double ratio = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
    std::printf("text %06lx on %06lx, contrast %.1f : 1\n", fore, background, ratio);
    return ratio >= least ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const int arguments = mode == "frames" ? 3 : mode == "contrast" ? 4 : 3 + static_cast<int>(qv::kKeyFields.size());
    if (argc != arguments) {
        std::cerr << "usage: qv_picture_check shown|exact|gone SHOT.ppm M O R B D X Y Z Begin BlockSize, frames LOG, or "
                     "contrast SHOT.ppm LEAST\n";
        return 2;
    }
    if (mode == "frames") {
        std::ifstream in(argv[2], std::ios::binary);
        return frames(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    Image shot;
    if (!readPpm(argv[2], shot)) {
        std::cerr << "qv_picture_check: cannot read " << argv[2] << " as a binary PPM\n";
        return 2;
    }
    if (mode == "contrast") return contrast(shot, std::atof(argv[3]));
    Found found;
    // exact: a picture the terminal shows pixel for pixel (kitty's), without the leeway.
    if (!compare(shot, walkedHistogram(argv + 3), mode == "exact" ? 0 : 1, found)) {
        std::cout << "no background region found\n";
        return mode == "gone" ? 0 : 1;
    }
    std::printf("region %dx%d at %d,%d (picture laid out in %d rows); mismatched %.2f%% of the picture; marks shown %.1f%%\n",
                found.width, found.height, found.left, found.top, found.drawnHeight, 100 * found.mismatched,
                100 * found.marksFound);
    if (mode == "shown") return found.mismatched <= 0.02 && found.marksFound >= 0.9 ? 0 : 1;
    if (mode == "exact") return found.mismatched <= 0.01 && found.marksFound >= 0.999 ? 0 : 1;
    return found.marksFound < 0.2 ? 0 : 1;
}
