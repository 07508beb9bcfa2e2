// The distribution view's loop with its drawing against the bare generator loop (BM_BareLoop):
// the drawing (count, mark, frame pacing and the frames themselves at ten a second) must cost
// less than a tenth of the steps. Compare the items_per_second of BM_DistributionLoop/* and
// BM_BareLoop. BM_Frame gives the cost of one frame of a typical histogram, in braille and as a
// sixel image at the sizes of a few text areas (from no size known, 640 x 350, to a large font
// on a large screen).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "BareLoop.hpp"
#include "CountedPollTerminal.hpp"
#include "WarmedState.hpp"
#include "engine/Generator.hpp"
#include "platform/graphics/BrailleRenderer.hpp"
#include "platform/time/Clock.hpp"
#include "platform/graphics/GraphicsScreen.hpp"
#include "platform/graphics/KittyRenderer.hpp"
#include "platform/graphics/SixelRenderer.hpp"
#include "support/fakes/FakeDrives.hpp"
#include "support/fakes/FakeSpeaker.hpp"
#include "support/vectors/SampleKeys.hpp"
#include "ui/Commands.hpp"
#include "ui/Console.hpp"
#include "ui/DistributionPlot.hpp"
#include "ui/Session.hpp"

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

#if QV_X87_KERNEL
BENCHMARK(BM_BareLoop);
#endif

// A frame as the terminal draws it: braille for an area width of 0, else a sixel image of
// the area, or a kitty one.
std::string frame(const GraphicsScreen& screen, int areaWidth, int areaHeight, bool kitty = false) {
    if (areaWidth == 0) return renderBraille(screen);
    if (kitty) return kittyFrame(screen, areaWidth, areaHeight, kDefaultAnsiColours);
    return renderSixel(screen, pictureLayout(areaWidth, areaHeight), sixelPalette(kDefaultAnsiColours));
}

// Draws every graphics frame the dialogue shows, as the real terminal would for its area.
struct DrawingTerminal : CountedPollTerminal {
    int areaWidth = 0, areaHeight = 0;
    std::size_t frames = 0, frameBytes = 0;
    void showGraphics(const GraphicsScreen& screen) override {
        frameBytes += frame(screen, areaWidth, areaHeight).size();
        ++frames;
    }
};

// The view's own loop, run through the dialogue (section 1, ended by a key after four million
// steps, so that most of the run is the state a user watches: every count of Block Size 16 is
// full after about half a million): step, count, mark, key poll, frame pacing, and the frames
// themselves about ten a second by the steady clock. Arguments: the text area in pixels (0, 0
// for braille frames). Items are steps; the dialogue's screens around the loop add well under
// a percent.
void BM_DistributionLoop(benchmark::State& state) {
    constexpr std::size_t kSteps = 4'000'000;
    DrawingTerminal terminal;
    terminal.areaWidth = static_cast<int>(state.range(0));
    terminal.areaHeight = static_cast<int>(state.range(1));
    SteadyClock clock;
    FakeSpeaker speaker;
    FakeDrives drives;
    Console console{terminal, speaker, clock};
    Session session{console, drives, clock};
    session.keys = sampleKeys();
    for (auto _ : state) {
        loadKeys(session.generator, session.keys);
        warmUp(session.generator);
        // an EGA or VGA system, section 1, a key to begin, a key after the count, back
        terminal.keys = {"Y", "1", " ", " ", "0"};
        terminal.pollsBeforeKey = kSteps;
        runDistributionView(session);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSteps));
    state.counters["frames"] = static_cast<double>(terminal.frames);
    state.counters["bytes_per_frame"] = terminal.frames ? static_cast<double>(terminal.frameBytes) / terminal.frames : 0;
}
BENCHMARK(BM_DistributionLoop)->Args({0, 0})->Args({640, 350})->Args({1440, 975})->Unit(benchmark::kMillisecond);

// One frame of a filled histogram, for the cost behind the ten-a-second budget. Arguments as
// for BM_DistributionLoop, then 1 for a kitty frame (0 sixel); 480 x 325 is a small font
// (6 x 13 cells), 1440 x 975 a large one (18 x 39), 2560 x 1400 a large font on a large screen.
void BM_Frame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    GeneratorState generator = warmedSampleState();
    GraphicsScreen screen;
    DistributionCounts counts = makeDistributionCounts(16);
    SectionPlot plot = startSection(screen, 1, 16, 15, 1);
    for (int k = 0; k < 5000; ++k) plotHit(plot, counts, screen, sectionValue(plot, step(generator)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string drawn = frame(screen, width, height, state.range(2) == 1);
        bytes = drawn.size();
        benchmark::DoNotOptimize(drawn.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Frame)
    ->Args({0, 0, 0})
    ->Args({640, 350, 0})
    ->Args({480, 325, 0})
    ->Args({1440, 975, 0})
    ->Args({2560, 1400, 0})
    ->Args({640, 350, 1})
    ->Args({1440, 975, 1})
    ->Args({2560, 1400, 1});

}  // namespace
}  // namespace qv
