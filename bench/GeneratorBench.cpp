// The generator step against the limit the arithmetic sets (BM_BareLoop): the kernel that
// step runs, called through the state record with its failure check; warmUp per step; the
// same formulas as the compiler lays them out (the portable template on long double, the
// reference the kernel is tested against); and the software model: BM_StepSoftware on the
// everyday keys, whose step takes its whole-number path (whole M up to 2^31), against BM_Step
// in the same run (the aim: at most twice its time), and BM_StepSoftwareOtherModulus on the
// modulus that is not whole, where it takes the model's operations and the other shortcuts.
//
// BM_Step runs the everyday key set, whose whole M takes the reciprocal reduction;
// BM_StepDivision the same keys with the plan withheld, so that the kernel divides as it
// does for every other M (the comparison of the two in one run is the reciprocal's gain);
// BM_StepOtherModulus a modulus that is not whole. BM_StepStackOffset/N runs BM_Step with the
// stack moved down by 32 N bytes first, N = 0 .. 127: the step's frame (its control-word
// check, its result) then falls at each 32-byte place of a 4 KiB page against the state, the
// slots the state holds and the code; compare the slowest with the fastest. Measured idle
// here (2027-01-04, g++ 12 Release): 1.05 to 1.08 over six runs, where before the slots moved
// into the state and the kernel's constants off the read-only data single runs had ranged
// from 1.2 to 3.5 (27 to 97 ns), from run to run of the same program as the stack's place in
// its page changed; under a load of 10 and more a few offsets of a run still come out slow,
// and run again alone do not.
#include <alloca.h>
#include <benchmark/benchmark.h>

#include <cstddef>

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

void BM_StepDivision(benchmark::State& bench) {
    GeneratorState s = warmedSampleState();
    s.plan = StepPlan{};
    for (auto _ : bench) benchmark::DoNotOptimize(step(s));
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_StepDivision);

// The everyday keys with a modulus that is not whole, loaded and warmed up.
GeneratorState warmedOtherModulusState() {
    KeySet keys = sampleKeys();
    keys.M = 2147483647.5;
    GeneratorState s;
    loadKeys(s, keys);
    warmUp(s);
    return s;
}

void BM_StepOtherModulus(benchmark::State& bench) {
    GeneratorState s = warmedOtherModulusState();
    for (auto _ : bench) benchmark::DoNotOptimize(step(s));
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_StepOtherModulus);

// The loop of BM_Step in a frame of its own, below whatever the caller put on the stack.
[[gnu::noinline]] void stepAll(benchmark::State& bench, GeneratorState& s) {
    for (auto _ : bench) benchmark::DoNotOptimize(step(s));
}

void BM_StepStackOffset(benchmark::State& bench) {
    GeneratorState s = warmedSampleState();
    const auto offset = static_cast<std::size_t>(bench.range(0)) * 32;
    void* moved = alloca(offset + 16);
    benchmark::DoNotOptimize(moved);
    stepAll(bench, s);
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_StepStackOffset)->DenseRange(0, 127);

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

void BM_StepSoftwareOtherModulus(benchmark::State& bench) {
    GeneratorState s = warmedOtherModulusState();
    for (auto _ : bench) benchmark::DoNotOptimize(detail::stepSoftware(s));
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_StepSoftwareOtherModulus);

}  // namespace
}  // namespace qv
