// The generator step, beside a bare loop of the same formulas with nothing around them (no
// state record, no failure check, no call): the cost the arithmetic itself sets.
#include <benchmark/benchmark.h>

#include "engine/Extended.hpp"
#include "engine/Generator.hpp"
#include "engine/KeySet.hpp"
#include "support/vectors/SampleKeys.hpp"

namespace {

qv::GeneratorState benchState() {
    const qv::KeySet k = qv::sampleKeys();
    qv::GeneratorState s;
    qv::loadKeys(s, k);
    qv::warmUp(s);
    return s;
}

void BM_Step(benchmark::State& bench) {
    qv::GeneratorState s = benchState();
    for (auto _ : bench) benchmark::DoNotOptimize(qv::step(s));
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_Step);

void BM_StepSoftware(benchmark::State& bench) {
    qv::GeneratorState s = benchState();
    for (auto _ : bench) benchmark::DoNotOptimize(qv::detail::stepSoftware(s));
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_StepSoftware);

#if QV_NATIVE_EXTENDED
void BM_BareLoop(benchmark::State& bench) {
    using E = long double;
    using qv::floorExact;
    using qv::store;
    const qv::GeneratorState s = benchState();
    const double M = s.M, O = s.O, R = s.R, B = s.B, D = s.D, BlockSize = s.BlockSize;
    double X = s.X, Y = s.Y, Z = s.Z;
    for (auto _ : bench) {
        const double t1 = store(((E(Y) - X) * O) * D);
        const double t2 = store(((E(R) * X - Y) - E(X) * Z) * D);
        const double t3 = store((E(X) * Y - E(B) * Z) * D);
        X = store(E(X) + t1);
        Y = store(E(Y) + t2);
        Z = store(E(Z) + t3);
        X = store(floorExact(E(X) - floorExact(E(X) / M) * M));
        Y = store(floorExact(E(Y) - floorExact(E(Y) / M) * M));
        Z = store(floorExact(E(Z) - floorExact(E(Z) / M) * M));
        const double first = store(floorExact((E(X) * BlockSize) / M) + E(1));
        const double second = store(floorExact((E(Y) / M) * E(2)));
        const double third = store(floorExact((E(Z) * BlockSize) / M) + E(1));
        benchmark::DoNotOptimize(first);
        benchmark::DoNotOptimize(second);
        benchmark::DoNotOptimize(third);
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_BareLoop);
#endif

}  // namespace
