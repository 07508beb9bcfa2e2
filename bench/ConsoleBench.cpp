// The console's hot paths: a print with rendering deferred, and a key poll with no key
// waiting, both on the fake terminal (the real terminal's poll reads one atomic flag).
#include <benchmark/benchmark.h>

#include "support/rigs/TestRig.hpp"

namespace qv {
namespace {

void BM_PrintShortText(benchmark::State& state) {
    TestRig rig;
    for (auto _ : state) {
        rig.console.locate(10, 10);
        rig.console.print("Iterations = ");
    }
    state.counters["presents"] = rig.terminal.presents;
}
BENCHMARK(BM_PrintShortText);

void BM_PrintLineScrolling(benchmark::State& state) {
    TestRig rig;
    rig.console.locate(24, 1);
    for (auto _ : state) rig.console.printLine("Getting Data For File Block - 12");
}
BENCHMARK(BM_PrintLineScrolling);

void BM_PollKeyNoneWaiting(benchmark::State& state) {
    TestRig rig;
    rig.terminal.idlePollLimit = static_cast<std::size_t>(-1);
    rig.console.flush();
    for (auto _ : state) benchmark::DoNotOptimize(rig.console.pollKey());
}
BENCHMARK(BM_PollKeyNoneWaiting);

void BM_PollKeyAfterPrint(benchmark::State& state) {
    TestRig rig;
    rig.terminal.idlePollLimit = static_cast<std::size_t>(-1);
    for (auto _ : state) {
        rig.console.locate(10, 10);
        rig.console.print("x");
        benchmark::DoNotOptimize(rig.console.pollKey());
    }
}
BENCHMARK(BM_PollKeyAfterPrint);

}  // namespace
}  // namespace qv
