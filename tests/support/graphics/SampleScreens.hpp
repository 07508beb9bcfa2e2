#pragma once
#include "platform/graphics/GraphicsScreen.hpp"

namespace qv::test {

// A histogram as the distribution view draws one (16 columns of dots, white on blue, of
// different heights): the sparse picture every image renderer must keep small.
inline GraphicsScreen sparseHistogram() {
    GraphicsScreen g;
    setGraphicsColours(g, 15, 1);
    clearGraphics(g);
    setWorldWindow(g, 0, 0, 17, 500);
    for (int v = 1; v <= 16; ++v)
        for (int count = 1; count <= 40 + 17 * v; ++count) setPixel(g, v, count);
    return g;
}

}  // namespace qv::test
