// The encrypt command's compute on a 10000-byte source, against the generator steps it
// needs (80 000 at any Block Size): the dialogue, the progress display, the transforms and
// the writer should add at most half again. The clock is the fake one, so tone waits cost
// nothing, and the files live in memory, so no disk time is counted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "base/RuntimeFailure.hpp"
#include "engine/BitPatternTable.hpp"
#include "engine/BlockTransform.hpp"
#include "engine/Generator.hpp"
#include "platform/files/Drives.hpp"
#include "platform/sound/Speaker.hpp"
#include "support/fakes/FakeClock.hpp"
#include "support/fakes/FakeTerminal.hpp"
#include "support/rigs/CryptRig.hpp"
#include "ui/Commands.hpp"
#include "ui/Console.hpp"
#include "ui/Session.hpp"

namespace qv {
namespace {

struct SilentSpeaker : Speaker {
    void play(double, double) override {}
};

// One directory of files held in memory; names are the paths as the dialogue forms them.
struct MemoryDrives : Drives {
    std::map<std::string, std::string> files;

    struct File : OutputFile {
        MemoryDrives& owner;
        std::string path, bytes;
        File(MemoryDrives& o, std::string p) : owner(o), path(std::move(p)) {}
        void write(std::string_view b) override { bytes.append(b); }
        void commit() override { owner.files[path] = std::move(bytes); }
    };

    std::string currentDirectory(const std::string&) override { return ""; }
    std::vector<DirEntry> listDirectory(const std::string&) override { return {DirEntry{"SRC", "TXT", false}}; }
    std::uint64_t freeBytes(const std::string&) override { return 1u << 30; }
    bool fileExists(const std::string& path) override { return files.count(path) > 0; }
    bool sameFile(const std::string& a, const std::string& b) override { return a == b; }
    std::string readFile(const std::string& path, std::size_t atMost) override {
        const auto found = files.find(path);
        if (found == files.end()) throw RuntimeFailure("File not found");
        return found->second.substr(0, atMost);
    }
    std::unique_ptr<OutputFile> createFile(const std::string& path, bool) override {
        return std::make_unique<File>(*this, path);
    }
    std::optional<std::string> changedSinceListing(const std::string&) override { return std::nullopt; }
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration times the 80 000 steps alone and the whole command, back to back, so that
// the ratio compares the two under the same conditions.
void BM_EncryptCommand10000Bytes(benchmark::State& state) {
    const auto blockSize = static_cast<double>(state.range(0));
    FakeTerminal terminal;
    FakeClock clock;
    SilentSpeaker speaker;
    MemoryDrives drives;
    Console console{terminal, speaker, clock};
    Session session{console, drives, clock};
    session.keys = crypt::e1Keys();
    session.keys.BlockSize = blockSize;
    session.keysEntered = true;
    buildBitPatternTable(session.patterns);
    sizeTripletTable(session.triplets, blockSize);
    std::string source(10000, '\0');
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>(i * 37 + (i >> 5));
    drives.files["C:SRC.TXT"] = source;

    GeneratorState prepared;
    loadKeys(prepared, session.keys);
    warmUp(prepared);

    double stepsSeconds = 0, commandSeconds = 0;
    for (auto _ : state) {
        GeneratorState g = prepared;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 80000; ++i) benchmark::DoNotOptimize(step(g));
        stepsSeconds += secondsSince(start);

        terminal.type("c");
        terminal.type("SRC.TXT\r");
        terminal.type("n");
        terminal.type("c");
        terminal.type("OUT.ENC\r");
        terminal.type("y");
        terminal.type("\r");
        terminal.type(" ");
        session.generator = prepared;  // what the menu's loadKeys and warmUp leave
        start = std::chrono::steady_clock::now();
        runEncryptCommand(session);
        commandSeconds += secondsSince(start);
    }
    if (drives.files["C:OUT.ENC"].size() != 23 + 10000 + 3) state.SkipWithError("unexpected output size");
    const auto n = static_cast<double>(state.iterations());
    state.counters["steps_ms"] = stepsSeconds / n * 1e3;
    state.counters["command_ms"] = commandSeconds / n * 1e3;
    state.counters["ratio"] = commandSeconds / stepsSeconds;
}
BENCHMARK(BM_EncryptCommand10000Bytes)->Arg(16)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
