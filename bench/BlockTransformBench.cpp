// encryptBlock and decryptBlock per byte at three Block Sizes, beside the cost of the 8 steps
// a byte draws: the transform should add little to its generator steps.
#include <benchmark/benchmark.h>

#include <string>

#include "WarmedState.hpp"
#include "engine/BitPatternTable.hpp"
#include "engine/BlockTransform.hpp"
#include "engine/Generator.hpp"
#include "engine/KeySet.hpp"

namespace {

template <bool Encrypt>
void BM_Block(benchmark::State& bench) {
    const int blockSize = static_cast<int>(bench.range(0));
    qv::BitPatternTable patterns;
    qv::buildBitPatternTable(patterns);
    qv::TripletTable table;
    qv::sizeTripletTable(table, blockSize);
    qv::GeneratorState s = qv::warmedSampleState(blockSize);
    std::string block(blockSize, '\0');
    for (int i = 0; i < blockSize; ++i) block[i] = static_cast<char>(i * 37 + 11);
    for (auto _ : bench) {
        block = Encrypt ? qv::encryptBlock(block, s, patterns, table) : qv::decryptBlock(block, s, patterns, table);
        benchmark::DoNotOptimize(block.data());
    }
    bench.SetBytesProcessed(bench.iterations() * blockSize);
    bench.counters["ns_per_byte"] = benchmark::Counter(
        static_cast<double>(bench.iterations()) * blockSize * 1e-9,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Block<true>)->Name("BM_EncryptBlock")->Arg(16)->Arg(256)->Arg(1000);
BENCHMARK(BM_Block<false>)->Name("BM_DecryptBlock")->Arg(16)->Arg(256)->Arg(1000);

// The generator cost of one byte: its 8 steps.
void BM_EightSteps(benchmark::State& bench) {
    qv::GeneratorState s = qv::warmedSampleState(1000);
    for (auto _ : bench)
        for (int i = 0; i < 8; ++i) benchmark::DoNotOptimize(qv::step(s));
    bench.counters["ns_per_byte"] = benchmark::Counter(
        static_cast<double>(bench.iterations()) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EightSteps);

}  // namespace
