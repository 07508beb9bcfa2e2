#pragma once
// The limit every generator loop is measured against: the hand-scheduled x87 step run back to
// back with nothing around it (no call, no failure check, no triplet handed back), the
// outputs consumed as a caller would. Each loop benchmark registers it, so that one run shows
// the loop beside the limit; compare items_per_second. It should be no slower than the plain
// C loop of the same formulas built with gcc -O2 on the same machine.
#include <benchmark/benchmark.h>

#include "WarmedState.hpp"
#include "engine/Extended.hpp"
#include "engine/Generator.hpp"
#include "engine/KeySet.hpp"
#include "engine/X87Step.hpp"

namespace qv {

#if QV_X87_KERNEL
inline void BM_BareLoop(benchmark::State& bench) {
    GeneratorState s = warmedSampleState();
    X87StepResult r;
    for (auto _ : bench) {
        x87Step(s, s.slots, r);
        benchmark::DoNotOptimize(r.first);
        benchmark::DoNotOptimize(r.second);
        benchmark::DoNotOptimize(r.third);
    }
    bench.SetItemsProcessed(bench.iterations());
}
#endif

}  // namespace qv
