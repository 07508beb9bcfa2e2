// The distribution view's loop with its drawing against the bare generator steps: the
// drawing (count, mark, frame pacing and the frames themselves at ten a second) must cost
// less than a tenth of the steps. Compare BM_SectionLoop/* with BM_BareSteps.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

#include "engine/Generator.hpp"
#include "fakes/SampleKeys.hpp"
#include "platform/Clock.hpp"
#include "platform/GraphicsScreen.hpp"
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

// Argument: 0 braille frames, 1 sixel frames. The key poll is the flag read the terminal's
// poll costs when no key is waiting.
void BM_SectionLoop(benchmark::State& state) {
    const bool sixel = state.range(0) == 1;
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
            frameBytes += graphicsFrame(screen, sixel).size();
            ++frames;
        }
    }
    benchmark::DoNotOptimize(shown);
    state.SetItemsProcessed(state.iterations());
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["bytes_per_frame"] = frames ? static_cast<double>(frameBytes) / frames : 0;
}
BENCHMARK(BM_SectionLoop)->Arg(0)->Arg(1);

// One frame of a filled histogram, for the cost behind the ten-a-second budget.
void BM_Frame(benchmark::State& state) {
    const bool sixel = state.range(0) == 1;
    GeneratorState generator = preparedGenerator();
    GraphicsScreen screen;
    DistributionCounts counts = makeDistributionCounts(16);
    SectionPlot plot = startSection(screen, 1, 16, 15, 1);
    for (int k = 0; k < 5000; ++k) plotHit(plot, counts, screen, sectionValue(plot, step(generator)));
    for (auto _ : state) benchmark::DoNotOptimize(graphicsFrame(screen, sixel));
}
BENCHMARK(BM_Frame)->Arg(0)->Arg(1);

}  // namespace
}  // namespace qv
