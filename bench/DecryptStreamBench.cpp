// Streaming decryption against the generator steps it needs, and qvtool's stream line against
// the step it shows. Each pair runs the same number of steps: the decryption's cost over its
// steps' is the pipeline's overhead (the target is at most 1.3), and the line's cost over a
// step's is the formatting's (at most 1.5).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "WarmedState.hpp"
#include "crypt/CryptPipeline.hpp"
#include "engine/BitPatternTable.hpp"
#include "engine/BlockTransform.hpp"
#include "engine/Generator.hpp"
#include "formats/StreamLine.hpp"
#include "support/vectors/SampleKeys.hpp"

namespace qv {
namespace {

constexpr std::size_t kBody = 256 * 1024;  // bytes of raw body a run decrypts
constexpr std::size_t kPiece = 64 * 1024;  // as qvtool reads its source

// A raw encrypted file: the header the writer makes, then bytes that decrypt to something.
std::string rawFile(const KeySet& keys) {
    EncryptedFileWriter writer;
    writer.blockSize = static_cast<std::size_t>(keys.BlockSize);
    writeHeader(writer, "");
    std::string file = writer.out;
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < kBody; ++i) file.push_back(static_cast<char>((x = x * 1664525 + 1013904223) >> 24));
    return file;
}

void BM_DecryptStream(benchmark::State& bench) {
    const KeySet keys = sampleKeys(static_cast<double>(bench.range(0)));
    const std::string file = rawFile(keys);
    BitPatternTable patterns;
    buildBitPatternTable(patterns);
    TripletTable triplets;
    sizeTripletTable(triplets, keys.BlockSize);
    std::size_t plainBytes = 0;
    for (auto _ : bench) {
        GeneratorState generator = warmedSampleState(keys.BlockSize);
        std::size_t at = 0;
        ByteSource source;
        source.read = [&](char* into, std::size_t most) {
            const std::size_t n = std::min({most, kPiece, file.size() - at});
            file.copy(into, n, at);
            at += n;
            return n;
        };
        FileStart start = readFileStart(source);
        plainBytes = 0;
        decryptStream(keys, {generator, patterns, triplets}, std::move(start), start.header.start, source,
                      [&](std::string_view bytes) { plainBytes += bytes.size(); });
        benchmark::DoNotOptimize(plainBytes);
    }
    bench.SetBytesProcessed(bench.iterations() * static_cast<std::int64_t>(plainBytes));
}
BENCHMARK(BM_DecryptStream)->Arg(16)->Arg(1000)->Unit(benchmark::kMillisecond);

// The steps alone of the decryption above: 8 a byte, and the warm-up.
void BM_DecryptSteps(benchmark::State& bench) {
    const auto blockSize = static_cast<double>(bench.range(0));
    const std::size_t blocks = kBody / static_cast<std::size_t>(blockSize);
    const std::size_t steps = blocks * static_cast<std::size_t>(8 * blockSize);
    for (auto _ : bench) {
        GeneratorState generator = warmedSampleState(blockSize);
        for (std::size_t i = 0; i < steps; ++i) benchmark::DoNotOptimize(step(generator));
    }
    bench.SetBytesProcessed(bench.iterations() * static_cast<std::int64_t>(blocks * static_cast<std::size_t>(blockSize)));
}
BENCHMARK(BM_DecryptSteps)->Arg(16)->Arg(1000)->Unit(benchmark::kMillisecond);

// Steps with their stream lines as qvtool makes them: a batch of steps, then their lines,
// against the same steps alone; items are lines (steps).
constexpr int kLines = 256;

void BM_StreamLine(benchmark::State& bench) {
    GeneratorState s = warmedSampleState();
    static StreamStep batch[kLines];
    static char buffer[kLines * 80];
    for (auto _ : bench) {
        for (StreamStep& made : batch) made = streamStep(s);
        char* at = buffer;
        for (const StreamStep& made : batch) at += writeStreamLine(at, made);
        benchmark::DoNotOptimize(at);
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations() * kLines);
}
BENCHMARK(BM_StreamLine);

// The lines alone, of steps made before; items are lines.
void BM_StreamLineText(benchmark::State& bench) {
    GeneratorState s = warmedSampleState();
    static StreamStep batch[kLines];
    for (StreamStep& made : batch) made = streamStep(s);
    static char buffer[kLines * 80];
    for (auto _ : bench) {
        char* at = buffer;
        for (const StreamStep& made : batch) at += writeStreamLine(at, made);
        benchmark::DoNotOptimize(at);
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations() * kLines);
}
BENCHMARK(BM_StreamLineText);

void BM_StreamStep(benchmark::State& bench) {
    GeneratorState s = warmedSampleState();
    for (auto _ : bench) {
        for (int i = 0; i < kLines; ++i) benchmark::DoNotOptimize(step(s));
    }
    bench.SetItemsProcessed(bench.iterations() * kLines);
}
BENCHMARK(BM_StreamStep);

// Each of the pairs above, run in turns within one benchmark, so that the load of a shared
// machine, which drifts between benchmarks, weighs on both alike: the counter cost_over_steps
// is the thread's CPU time of the first over that of the second.
double threadSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

template <typename Work, typename Steps>
void inTurns(benchmark::State& bench, Work work, Steps steps) {
    double workSeconds = 0, stepSeconds = 0;
    for (auto _ : bench) {
        const double t0 = threadSeconds();
        work();
        const double t1 = threadSeconds();
        steps();
        stepSeconds += threadSeconds() - t1;
        workSeconds += t1 - t0;
    }
    bench.counters["cost_over_steps"] = workSeconds / stepSeconds;
}

void BM_DecryptStreamOverSteps(benchmark::State& bench) {
    const KeySet keys = sampleKeys(static_cast<double>(bench.range(0)));
    const std::string file = rawFile(keys);
    BitPatternTable patterns;
    buildBitPatternTable(patterns);
    TripletTable triplets;
    sizeTripletTable(triplets, keys.BlockSize);
    const std::size_t blocks = kBody / static_cast<std::size_t>(keys.BlockSize);
    const std::size_t steps = blocks * static_cast<std::size_t>(8 * keys.BlockSize);
    inTurns(
        bench,
        [&] {
            GeneratorState generator = warmedSampleState(keys.BlockSize);
            std::size_t at = 0, plainBytes = 0;
            ByteSource source;
            source.read = [&](char* into, std::size_t most) {
                const std::size_t n = std::min({most, kPiece, file.size() - at});
                file.copy(into, n, at);
                at += n;
                return n;
            };
            FileStart start = readFileStart(source);
            decryptStream(keys, {generator, patterns, triplets}, std::move(start), start.header.start, source,
                          [&](std::string_view bytes) { plainBytes += bytes.size(); });
            benchmark::DoNotOptimize(plainBytes);
        },
        [&] {
            GeneratorState generator = warmedSampleState(keys.BlockSize);
            for (std::size_t i = 0; i < steps; ++i) benchmark::DoNotOptimize(step(generator));
        });
}
BENCHMARK(BM_DecryptStreamOverSteps)->Arg(16)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_StreamLineOverSteps(benchmark::State& bench) {
    GeneratorState lined = warmedSampleState(), bare = warmedSampleState();
    static StreamStep batch[kLines];
    static char buffer[kLines * 80];
    inTurns(
        bench,
        [&] {
            for (StreamStep& made : batch) {
                made.triplet = step(lined);
                made.X = lined.X, made.Y = lined.Y, made.Z = lined.Z;
            }
            char* at = buffer;
            for (const StreamStep& made : batch) at += writeStreamLine(at, made);
            benchmark::DoNotOptimize(at);
            benchmark::ClobberMemory();
        },
        [&] {
            for (int i = 0; i < kLines; ++i) benchmark::DoNotOptimize(step(bare));
        });
}
BENCHMARK(BM_StreamLineOverSteps);

}  // namespace
}  // namespace qv
