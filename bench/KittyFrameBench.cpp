// The kitty picture's frames against the sixel frame of the same screen, in the same run.
//
// BM_KittySteadyFrame: the distribution view's histogram (Block Size 16, 5000 steps drawn) as a
// frame brings the terminal's image up to date when a few hits landed since the last: only the
// rectangles that changed, written over the shown image. The goal is 0.5 ms and
// 1 KB a frame (counter bytes) at every text area. BM_KittyWholeFrame is the first frame and the
// one after a resize, BM_SixelWholeFrame the sixel one of the same screen and area (the
// reference: a sixel frame is always whole).
//
// BM_Pack: the compressions the protocol's o=z can be made with, on the pixels a frame carries
// (the whole image at 640 x 350 and 1440 x 975, and a band of 40 rows across the larger, about
// what a frame of many hits sends), for the choice in KittyRenderer.cpp: bytes and time by
// library and level.
//
// Measured on this machine (AMD EPYC, Release, pinned to one core, other work running), one run:
//   steady frame           25-30 us at every area, 130-185 bytes a frame that sends anything,
//                          the largest 487 bytes; the sixel frame of the same screen 54-87 us
//   whole frame            kitty 1.2 / 7.4 / 18.3 ms (640 x 350 / 1440 x 975 / 2560 x 1400),
//                          5.4 / 29 / 57 KB; sixel 54 / 74 / 87 us, 2.4 / 7.0 / 11.6 KB
//   packing 1440 x 975     zlib 1: 4.8 ms 28.6 KB, 6: 10.8 ms 13.4 KB, 9: 13.9 ms 8.7 KB;
//                          libdeflate 1: 4.2 ms 21.9 KB, 6: 5.3 ms 15.6 KB, 12: 247 ms 8.9 KB
//   packing the band       zlib 1: 174 us 1194 B; libdeflate 1: 179 us 842 B
// So libdeflate's fastest level: as fast as zlib's, a quarter to a half smaller. A whole frame
// is mostly its 4.2 MB of RGB being packed (at about 0.9 GB/s); it is sent once a showing and
// after a resize.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "WarmedState.hpp"
#include "platform/graphics/KittyRenderer.hpp"
#include "platform/graphics/SixelRenderer.hpp"
#include "ui/DistributionPlot.hpp"

namespace qv {
namespace {

// The histogram a frame shows, and the generator that goes on drawing it.
struct Histogram {
    GeneratorState generator = warmedSampleState();
    GraphicsScreen screen;
    DistributionCounts counts = makeDistributionCounts(16);
    SectionPlot plot = startSection(screen, 1, 16, 15, 1);
    explicit Histogram(int steps = 5000) { add(steps); }
    void add(int steps) {
        for (int k = 0; k < steps; ++k) plotHit(plot, counts, screen, sectionValue(plot, step(generator)));
    }
};

// Arguments: the text area in pixels, then the generator steps between two frames (most steps
// give no whole value, so no hit).
void BM_KittySteadyFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const int steps = static_cast<int>(state.range(2));
    Histogram h;
    KittyFrames frames;
    frames.frame(h.screen, width, height, kDefaultAnsiColours);
    std::size_t bytes = 0, count = 0, largest = 0, sinceStart = 0;
    for (auto _ : state) {
        // A histogram runs full in a few hundred frames of these: a fresh one now and then,
        // its first (whole) frame not timed.
        if (++sinceStart == 100) {
            state.PauseTiming();
            h = Histogram();
            frames.forget();
            frames.frame(h.screen, width, height, kDefaultAnsiColours);
            sinceStart = 0;
            state.ResumeTiming();
        }
        state.PauseTiming();
        h.add(steps);
        state.ResumeTiming();
        const std::string drawn = frames.frame(h.screen, width, height, kDefaultAnsiColours);
        bytes += drawn.size();
        largest = std::max(largest, drawn.size());
        count += drawn.empty() ? 0 : 1;
        benchmark::DoNotOptimize(drawn.data());
    }
    // Of the frames that sent anything (several hits can land on pixels already set).
    state.counters["bytes"] = count ? static_cast<double>(bytes) / static_cast<double>(count) : 0;
    state.counters["largest"] = static_cast<double>(largest);
    state.counters["sent"] = static_cast<double>(count) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_KittySteadyFrame)
    ->Args({640, 350, 100})
    ->Args({640, 350, 1000})
    ->Args({1440, 975, 100})
    ->Args({1440, 975, 1000})
    ->Args({2560, 1400, 1000})
    ->Unit(benchmark::kMicrosecond);

// The whole frame as the terminal's output sends it (its buffers kept from the frame before).
void BM_KittyWholeFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const Histogram h;
    KittyFrames frames;
    frames.frame(h.screen, width, height, kDefaultAnsiColours);
    std::size_t bytes = 0;
    for (auto _ : state) {
        frames.forget();
        const std::string drawn = frames.frame(h.screen, width, height, kDefaultAnsiColours);
        bytes = drawn.size();
        benchmark::DoNotOptimize(drawn.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_KittyWholeFrame)->Args({640, 350})->Args({1440, 975})->Args({2560, 1400})->Unit(benchmark::kMicrosecond);

void BM_SixelWholeFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const Histogram h;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string drawn = renderSixel(h.screen, pictureLayout(width, height), sixelPalette(kDefaultAnsiColours));
        bytes = drawn.size();
        benchmark::DoNotOptimize(drawn.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SixelWholeFrame)->Args({640, 350})->Args({1440, 975})->Args({2560, 1400})->Unit(benchmark::kMicrosecond);

// The RGB a frame carries: the whole image of the area (rows 0 for all of it), or that many
// rows across it from the histogram's tops down.
std::string pixelsOf(int width, int height, int rows) {
    const Histogram h;
    const PictureLayout layout = kittyLayout(width, height);
    const std::vector<std::uint8_t> picture = scaledPicture(h.screen, layout);
    std::size_t first = 0, count = picture.size();
    if (rows > 0) {
        first = static_cast<std::size_t>(layout.height / 3) * layout.width;
        count = static_cast<std::size_t>(rows) * layout.width;
    }
    std::string rgb;
    for (std::size_t p = first; p < first + count; ++p) {
        const Rgb c = kDefaultAnsiColours[ansiColour(picture[p])];
        rgb += static_cast<char>(c.r);
        rgb += static_cast<char>(c.g);
        rgb += static_cast<char>(c.b);
    }
    return rgb;
}

// Arguments: 0 zlib or 1 libdeflate, its level, then the pixels (0 whole 640 x 350, 1 whole
// 1440 x 975, 2 the band of 40 rows at 1440 x 975).
void BM_Pack(benchmark::State& state) {
    const bool libdeflate = state.range(0) == 1;
    const int level = static_cast<int>(state.range(1));
    const std::string rgb = state.range(2) == 0 ? pixelsOf(640, 350, 0) : pixelsOf(1440, 975, state.range(2) == 1 ? 0 : 40);
    std::string packed(rgb.size() + rgb.size() / 100 + 1024, '\0');
    libdeflate_compressor* compressor = libdeflate ? libdeflate_alloc_compressor(level) : nullptr;
    std::size_t size = 0;
    for (auto _ : state) {
        if (libdeflate) {
            size = libdeflate_zlib_compress(compressor, rgb.data(), rgb.size(), packed.data(), packed.size());
        } else {
            uLongf got = packed.size();
            compress2(reinterpret_cast<Bytef*>(packed.data()), &got, reinterpret_cast<const Bytef*>(rgb.data()),
                      static_cast<uLong>(rgb.size()), level);
            size = got;
        }
        benchmark::DoNotOptimize(packed.data());
    }
    if (compressor) libdeflate_free_compressor(compressor);
    state.counters["bytes"] = static_cast<double>(size);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rgb.size()));
}
BENCHMARK(BM_Pack)
    ->ArgsProduct({{0}, {1, 6, 9}, {0, 1, 2}})
    ->ArgsProduct({{1}, {1, 6, 12}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv
