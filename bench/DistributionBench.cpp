// The distribution view's loop with its drawing against the bare generator steps: the
// drawing (count, mark, frame pacing and the frames themselves at ten a second) must cost
// less than a tenth of the steps. Compare BM_SectionLoop/* with BM_BareSteps. BM_Frame gives
// the cost of one frame of a typical histogram, in braille and as a sixel image at the sizes
// of a few text areas (from no size known, 640 x 350, to a large font on a large screen).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

#include "engine/Generator.hpp"
#include "platform/BrailleRenderer.hpp"
#include "platform/Clock.hpp"
#include "platform/GraphicsScreen.hpp"
#include "platform/SixelRenderer.hpp"
#include "support/vectors/SampleKeys.hpp"
#include "ui/DistributionPlot.hpp"

namespace qv {
namespace {

struct SteadyClock : Clock {
    TimeOfDay timeOfDay() override { return {}; }
    CalendarDate date() override { return {}; }
    double monotonicSeconds() override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    void sleepUntil(double) override {}
};

GeneratorState preparedGenerator() {
    const KeySet keys = sampleKeys();
    GeneratorState state;
    loadKeys(state, keys);
    warmUp(state);
    return state;
}

void BM_BareSteps(benchmark::State& state) {
    GeneratorState generator = preparedGenerator();
    for (auto _ : state) benchmark::DoNotOptimize(step(generator));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareSteps);

// A frame as the terminal draws it: braille for an area width of 0, else a sixel image of
// the area.
std::string frame(const GraphicsScreen& screen, int areaWidth, int areaHeight) {
    if (areaWidth == 0) return renderBraille(screen);
    return renderSixel(screen, sixelLayout(areaWidth, areaHeight), sixelPalette(kDefaultAnsiColours));
}

// Arguments: the text area in pixels (0, 0 for braille frames). The key poll is the flag read
// the terminal's poll costs when no key is waiting.
void BM_SectionLoop(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    GeneratorState generator = preparedGenerator();
    GraphicsScreen screen;
    DistributionCounts counts = makeDistributionCounts(16);
    SectionPlot plot = startSection(screen, 1, 16, 15, 1);
    SteadyClock clock;
    FramePacer pacer;
    pacer.nextFrame = clock.monotonicSeconds() + pacer.interval;
    std::atomic<bool> keyWaiting{false};
    double shown = 0;
    std::size_t frameBytes = 0, frames = 0;
    for (auto _ : state) {
        const Triplet t = step(generator);
        plotHit(plot, counts, screen, sectionValue(plot, t));
        shown = shown + 1;
        if (keyWaiting.load(std::memory_order_acquire)) break;
        if (frameDue(pacer, clock)) {
            frameBytes += frame(screen, width, height).size();
            ++frames;
        }
    }
    benchmark::DoNotOptimize(shown);
    state.SetItemsProcessed(state.iterations());
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["bytes_per_frame"] = frames ? static_cast<double>(frameBytes) / frames : 0;
}
BENCHMARK(BM_SectionLoop)->Args({0, 0})->Args({640, 350})->Args({1440, 975});

// One frame of a filled histogram, for the cost behind the ten-a-second budget. Arguments as
// for BM_SectionLoop; 480 x 325 is a small font (6 x 13 cells), 1440 x 975 a large one
// (18 x 39), 2560 x 1400 a large font on a large screen.
void BM_Frame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    GeneratorState generator = preparedGenerator();
    GraphicsScreen screen;
    DistributionCounts counts = makeDistributionCounts(16);
    SectionPlot plot = startSection(screen, 1, 16, 15, 1);
    for (int k = 0; k < 5000; ++k) plotHit(plot, counts, screen, sectionValue(plot, step(generator)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string drawn = frame(screen, width, height);
        bytes = drawn.size();
        benchmark::DoNotOptimize(drawn.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Frame)->Args({0, 0})->Args({640, 350})->Args({480, 325})->Args({1440, 975})->Args({2560, 1400});

}  // namespace
}  // namespace qv
