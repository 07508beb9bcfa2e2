// The text forms on the report's path: one number line is three formatted fields, each
// judged on the exact 16-digit form of its value; and the number text of the key file.
#include <benchmark/benchmark.h>

#include <sstream>

#include "formats/NumberStreamReport.hpp"
#include "formats/NumberReading.hpp"
#include "formats/NumberText.hpp"

namespace {

// Quotients like the report's X / M, spread over [0, 1).
double nextValue(double& v) {
    v = v * 1103515245.0 + 12345.0;
    v -= static_cast<double>(static_cast<long long>(v / 2147483648.0)) * 2147483648.0;
    return v / 2147483647.0;
}

void BM_NumberLine(benchmark::State& bench) {
    double seed = 1;
    std::ostringstream out;
    for (auto _ : bench) {
        out.str("");
        qv::writeNumberLine(out, nextValue(seed), nextValue(seed), nextValue(seed));
        benchmark::DoNotOptimize(out.str().size());
    }
}
BENCHMARK(BM_NumberLine);

void BM_NumberText(benchmark::State& bench) {
    double seed = 7;
    for (auto _ : bench) benchmark::DoNotOptimize(qv::numberText(nextValue(seed) * 1e9));
}
BENCHMARK(BM_NumberText);

void BM_ReadNumber(benchmark::State& bench) {
    for (auto _ : bench) benchmark::DoNotOptimize(qv::readNumber("1.33333333333333D+15").value);
}
BENCHMARK(BM_ReadNumber);

}  // namespace
