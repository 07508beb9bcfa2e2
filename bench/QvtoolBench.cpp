// qvtool's whole process against the generator steps its work needs: started, run and waited
// for as a script runs it (posix_spawn, wait), against the same steps timed in this process
// on the same keys, back to back in each iteration so that the ratio compares the two under
// the same conditions.
//
//   BM_QvtoolEncrypt10000Bytes  qvtool encrypt of a 10000-byte source to a file: 80 000 steps
//                               after the warm-up (any Block Size).
//   BM_QvtoolStream             qvtool stream KEYFILE 2000000 to /dev/null: 2 000 000 steps,
//                               each a line; per line against a step.
//
// Each also times `qvtool --version` (start_ms: the process's start and end with no work) and
// gives the ratio without it (ratio_after_start); the encryption also times /bin/true
// (true_ms), the least a process started and waited for costs on this machine.
//
// Where the time goes, from valgrind --tool=callgrind (instructions, not time) on each command
// and from timing each part alone:
// - encrypt (Block Size 16, to standard output): 20.9 M instructions; the 80 000 steps 9.6 M
//   (46 %), the block transform around them (spelling the block out in bits, the exchanges,
//   the flips, reading the bits back) most of the rest (the whole encryption 89 %), the
//   dynamic loader 1.75 M (8 %); reading the key file and source, the tables and the writer
//   under 2 %. In time: the steps 2.2 ms, the transform about 1 ms more (the program's own
//   encryption of 10000 bytes, in memory, takes 1.4 times its steps: bench_EncryptCommandBench),
//   the writer's durable replacement 1.1 ms (the temporary's fsync 0.7, the directory's 0.4,
//   measured with strace -T), and the start: /bin/true alone costs 1.2 ms here when the machine
//   is idle (2.6 ms under a load of 3), a static program that does nothing 0.9 ms, and
//   qvtool's --version about 0.7 ms more than /bin/true with its C++ library linked in (2.2
//   against 3.0 ms shared, best of 200, in one run under a load of 11; the library shared,
//   2.6 ms idle). So the goal of 1.3 times the steps (2.9 ms) is out of reach of any process
//   that starts and writes a file durably here: the start and the two flushes alone come to
//   2 ms or more. At a load of about 3: 6.7 ms whole against 2.23 ms of steps (3.0; 1.8
//   after the start).
// - stream (200 000 lines): 78.4 M instructions; the lines' formatting 46.4 M (59 %, the
//   decimal digits of the counters 31 M of it), the steps 24 M (31 %), the loader 2 %. In
//   time the x87 step (about 28 ns) is the larger, and a line's formatting is whole-number
//   work the processor does beside the step's chain when each line is made while the next
//   step runs; a call for each of the line's three small numbers cost a sixth of a step.
//   Measured: a line costs 1.27 steps whole and 1.20 without the start (1.45 and 1.39 when a
//   batch of steps ran first and its lines after, with the calls). Making the steps in a second
//   thread, ahead of the formatting, was tried: no gain measured, so the stream stays one
//   thread.
// Figures move with the load (helpers' builds ran beside the last runs, load about 3); the
// ratios are what to watch.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Generator.hpp"
#include "engine/KeySet.hpp"
#include "formats/KeyFile.hpp"
#include "support/vectors/SampleKeys.hpp"

extern char** environ;

namespace qv {
namespace {

namespace fs = std::filesystem;

// qvtool beside this benchmark in the build tree.
std::string toolPath() { return (fs::read_symlink("/proc/self/exe").parent_path() / "qvtool").string(); }

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs qvtool with its standard output to `out`; the seconds it took, start to end, or -1
// when it failed.
double timedRun(const std::vector<std::string>& args, const std::string& out = "/dev/null") {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double seconds = secondsSince(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// A directory of the benchmark's own with the key file, removed at the end.
struct Place {
    Place() {
        char pattern[] = "/tmp/qvtool-bench-XXXXXX";
        dir = ::mkdtemp(pattern) ? pattern : "";
    }
    ~Place() {
        if (!dir.empty()) fs::remove_all(dir);
    }
    std::string file(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
        return dir + "/" + name;
    }
    std::string dir;
};

double stepsSeconds(const GeneratorState& warmed, long count) {
    GeneratorState g = warmed;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i) benchmark::DoNotOptimize(step(g));
    return secondsSince(start);
}

GeneratorState warmedState(const KeySet& keys) {
    GeneratorState g;
    loadKeys(g, keys);
    warmUp(g);
    return g;
}

void BM_QvtoolEncrypt10000Bytes(benchmark::State& state) {
    const KeySet keys = sampleKeys(static_cast<double>(state.range(0)));
    const Place place;
    const std::string key = place.file("keys.key", writeKeyFile(keys, "bench"));
    std::string bytes(10000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 37 + (i >> 5));
    const std::string source = place.file("source.bin", bytes);
    const std::vector<std::string> args{toolPath(), "encrypt", key, source, place.dir + "/out.enc"};
    const GeneratorState warmed = warmedState(keys);
    double steps = 0, whole = 0, start = 0, floor = 0;
    for (auto _ : state) {
        steps += stepsSeconds(warmed, 80000);
        const double took = timedRun(args);
        start += timedRun({args[0], "--version"});
        floor += timedRun({"/bin/true"});
        if (took < 0) {
            state.SkipWithError("qvtool encrypt failed");
            return;
        }
        whole += took;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["steps_ms"] = steps / n * 1e3;
    state.counters["process_ms"] = whole / n * 1e3;
    state.counters["start_ms"] = start / n * 1e3;
    state.counters["true_ms"] = floor / n * 1e3;
    state.counters["ratio"] = whole / steps;
    state.counters["ratio_after_start"] = (whole - start) / steps;
}
BENCHMARK(BM_QvtoolEncrypt10000Bytes)->Arg(16)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QvtoolStream(benchmark::State& state) {
    constexpr long kLines = 2000000;
    const KeySet keys = sampleKeys();
    const Place place;
    const std::string key = place.file("keys.key", writeKeyFile(keys, "bench"));
    const std::vector<std::string> args{toolPath(), "stream", key, std::to_string(kLines)};
    const GeneratorState warmed = warmedState(keys);
    double steps = 0, whole = 0, start = 0;
    for (auto _ : state) {
        steps += stepsSeconds(warmed, kLines);
        const double took = timedRun(args);
        start += timedRun({args[0], "--version"});
        if (took < 0) {
            state.SkipWithError("qvtool stream failed");
            return;
        }
        whole += took;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["step_ns"] = steps / n / kLines * 1e9;
    state.counters["line_ns"] = whole / n / kLines * 1e9;
    state.counters["start_ms"] = start / n * 1e3;
    state.counters["ratio"] = whole / steps;
    state.counters["ratio_after_start"] = (whole - start) / steps;
}
BENCHMARK(BM_QvtoolStream)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace qv
