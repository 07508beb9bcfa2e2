// The generator step against the limit the arithmetic sets (BM_BareLoop): the kernel that
// step runs, called through the state record with its failure check; warmUp per step; the
// same formulas as the compiler lays them out (the portable template on long double, the
// reference the kernel is tested against); and the software model.
#include <benchmark/benchmark.h>

#include "BareLoop.hpp"
#include "WarmedState.hpp"
#include "engine/Generator.hpp"
#include "engine/KeySet.hpp"
#include "support/vectors/SampleKeys.hpp"

namespace qv {
namespace {

void BM_Step(benchmark::State& bench) {
    GeneratorState s = warmedSampleState();
    for (auto _ : bench) benchmark::DoNotOptimize(step(s));
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_Step);

#if QV_X87_KERNEL
BENCHMARK(BM_BareLoop);
#endif

// A warm-up of a million steps; items are steps.
void BM_WarmUp(benchmark::State& bench) {
    KeySet keys = sampleKeys();
    keys.Begin = 1e6;
    GeneratorState s;
    for (auto _ : bench) {
        loadKeys(s, keys);
        warmUp(s);
        benchmark::DoNotOptimize(s.X);
    }
    bench.SetItemsProcessed(bench.iterations() * static_cast<std::int64_t>(warmUpSteps(keys.Begin)));
}
BENCHMARK(BM_WarmUp)->Unit(benchmark::kMillisecond);

#if QV_NATIVE_EXTENDED
void BM_StepPortable(benchmark::State& bench) {
    GeneratorState s = warmedSampleState();
    for (auto _ : bench) benchmark::DoNotOptimize(detail::stepNative(s));
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_StepPortable);
#endif

void BM_StepSoftware(benchmark::State& bench) {
    GeneratorState s = warmedSampleState();
    for (auto _ : bench) benchmark::DoNotOptimize(detail::stepSoftware(s));
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_StepSoftware);

}  // namespace
}  // namespace qv
