// The web page against the native build, side by side in one run: a generator step of the
// page's WebAssembly (under node, the browser's engine) against the native software step, a
// 10000-byte decryption there, the page's first screen in headless chromium and the page's
// size. The WebAssembly side is what the page's test builds (BUILD/web-page, tests/web/run,
// or ctest -R WebPage); without it those benchmarks are skipped, saying so.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "WarmedState.hpp"
#include "engine/Generator.hpp"

namespace qv {
namespace {

const std::string kWeb = std::string(QV_BINARY_DIR) + "/web-page";
constexpr long kSteps = 2'000'000;

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The numbers a command prints, one a line; empty when it fails.
std::vector<double> numbersOf(const std::string& command) {
    std::vector<double> numbers;
    const std::unique_ptr<FILE, int (*)(FILE*)> out(::popen(command.c_str(), "r"), ::pclose);
    if (!out) return numbers;
    for (double n; std::fscanf(out.get(), "%lf", &n) == 1;) numbers.push_back(n);
    return numbers;
}

bool haveWebTimings(benchmark::State& bench) {
    if (exists(kWeb + "/web-timings.js")) return true;
    bench.SkipWithError(("no " + kWeb + "/web-timings.js: build the page's side first (tests/web/run)").c_str());
    return false;
}

std::vector<double> webTimings(const std::string& what, long n) {
    return numbersOf("node --no-experimental-fetch " + kWeb + "/web-timings.js " + what + " " + std::to_string(n));
}

void BM_NativeSoftwareStep(benchmark::State& bench) {
    GeneratorState s = warmedSampleState();
    for (auto _ : bench) benchmark::DoNotOptimize(detail::stepSoftware(s));
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_NativeSoftwareStep);

// Time per step, measured over kSteps steps in one run of the WebAssembly.
void BM_WasmStep(benchmark::State& bench) {
    if (!haveWebTimings(bench)) return;
    for (auto _ : bench) {
        const std::vector<double> seconds = webTimings("steps", kSteps);
        if (seconds.size() != 1) {
            bench.SkipWithError("web-timings steps failed");
            return;
        }
        bench.SetIterationTime(seconds[0] / kSteps);
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_WasmStep)->UseManualTime()->Iterations(5);

void BM_WasmDecrypt10000Bytes(benchmark::State& bench) {
    if (!haveWebTimings(bench)) return;
    for (auto _ : bench) {
        const std::vector<double> seconds = webTimings("decrypt", 10000);
        if (seconds.size() != 1) {
            bench.SkipWithError("web-timings decrypt failed");
            return;
        }
        bench.SetIterationTime(seconds[0]);
    }
    bench.SetBytesProcessed(bench.iterations() * 10000);
}
BENCHMARK(BM_WasmDecrypt10000Bytes)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// From the start of loading to the first question on the screen, a fresh tab each time.
void BM_PageFirstScreen(benchmark::State& bench) {
    const std::string page = kWeb + "/quenvarlith.html";
    if (!exists(page) || !exists("/usr/bin/chromium")) {
        bench.SkipWithError(("no " + page + " or no chromium: build the page first (tests/web/run)").c_str());
        return;
    }
    for (auto _ : bench) {
        const std::vector<double> ms = numbersOf("node " + std::string(QV_SOURCE_DIR) + "/bench/WebPrograms/first-screen.mjs " +
                                                 page + " " + kWeb + "/npm/node_modules 1");
        if (ms.size() != 1) {
            bench.SkipWithError("first-screen.mjs failed");
            return;
        }
        bench.SetIterationTime(ms[0] / 1000);
    }
    struct stat info {};
    ::stat(page.c_str(), &info);
    bench.counters["page_bytes"] = static_cast<double>(info.st_size);
}
BENCHMARK(BM_PageFirstScreen)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
