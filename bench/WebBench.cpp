// The web page against the native build, side by side in one run: a generator step of the
// page's own WebAssembly, timed in the page in headless chromium (page-timings.mjs), against
// the native software step; a 10000-byte decryption in the WebAssembly under node (V8, the
// browser's engine; web-timings, built with the page's compiler flags and exceptions); the
// page's first screen in headless chromium and the page's size. The WebAssembly side is what
// the page's test builds (BUILD/web-page, tests/web/run, or ctest -R WebPage); without it
// those benchmarks are skipped, saying so.
//
// Measured on 2027-01-04 (15 cores shared with other builds; load averages as noted), the
// page as it was (8eada69, with the step's timing entry added to measure it) against the
// page now, a fresh chromium each time:
//   this benchmark, load 6.4 to 6.8:   BM_NativeSoftwareStep 78.9 ns, BM_PageStep 108 ns
//     (1.37 x), BM_PageFirstScreen 503 ms, page_bytes 804773, decryption 25.6 ms;
//     right after, the page as it was (load rising to 13.5): step 130, 134, 119, 140, 146 ns
//   page step interleaved, load 9 to 10:  before 139, 139, 144 ns, after 132, 129, 116 ns,
//     native 76.9 ns
//   first screen interleaved, load 7:     before 711, 716, 721 ms, after 553, 466, 373 ms
//     (load 13 falling to 10: before 815, 840, 893, 886, after 435, 521, 477, 411)
//   page bytes:                           before 1646883, after 804773
// Where the first screen's time went before (a fresh chromium, idle machine, page clock):
// about 200 ms reading the 1.6 MB page and running the terminal's script, 150 ms fetching
// the WebAssembly back from the loader's data: URL of 1.3 MB, and 150 ms (up to 1.2 s with
// the machine loaded) opening WebAudio, which the terminal's answers to the start-up
// questions triggered; the two rounds of questions themselves take some 20 ms. The step:
// Asyncify had instrumented it (see web/Wasm.cmake), and 128-bit arithmetic went through
// the compiler's helper calls. Under node the same page's step takes about 100 ns;
// chromium's newer engine runs it 10 to 15 % slower.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "WarmedState.hpp"
#include "engine/Generator.hpp"
#include "support/vectors/SampleKeys.hpp"

namespace qv {
namespace {

const std::string kWeb = std::string(QV_BINARY_DIR) + "/web-page";
const std::string kPage = kWeb + "/quenvarlith.html";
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

bool havePage(benchmark::State& bench) {
    if (exists(kPage) && exists("/usr/bin/chromium")) return true;
    bench.SkipWithError(("no " + kPage + " or no chromium: build the page first (tests/web/run)").c_str());
    return false;
}

// What bench/WebPrograms/page-timings.mjs says of the page, a fresh browser each time.
std::vector<double> pageTimings(const std::string& what) {
    return numbersOf("node " + std::string(QV_SOURCE_DIR) + "/bench/WebPrograms/page-timings.mjs " + kPage + " " + kWeb +
                     "/npm/node_modules " + what);
}

// Time per step, measured over kSteps steps of the everyday keys in the page.
void BM_PageStep(benchmark::State& bench) {
    if (!havePage(bench)) return;
    const KeySet k = sampleKeys();
    char keys[512];
    std::snprintf(keys, sizeof keys, "%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g", k.M, k.O, k.R, k.B,
                  k.D, k.X, k.Y, k.Z, k.Begin, k.BlockSize);
    for (auto _ : bench) {
        const std::vector<double> ms = pageTimings("steps " + std::to_string(kSteps) + " " + keys);
        if (ms.size() != 1) {
            bench.SkipWithError("page-timings.mjs steps failed");
            return;
        }
        bench.SetIterationTime(ms[0] / 1000 / kSteps);
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_PageStep)->UseManualTime()->Iterations(5);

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

// From the start of loading to the first question on the screen, a fresh browser each time.
void BM_PageFirstScreen(benchmark::State& bench) {
    if (!havePage(bench)) return;
    for (auto _ : bench) {
        const std::vector<double> ms = pageTimings("first-screen");
        if (ms.size() != 1) {
            bench.SkipWithError("page-timings.mjs first-screen failed");
            return;
        }
        bench.SetIterationTime(ms[0] / 1000);
    }
    struct stat info {};
    ::stat(kPage.c_str(), &info);
    bench.counters["page_bytes"] = static_cast<double>(info.st_size);
}
BENCHMARK(BM_PageFirstScreen)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
