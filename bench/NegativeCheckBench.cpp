// The counting loop of the negative stream check against the bare generator loop. The check
// runs with the real console on a terminal whose key poll is as cheap as the real one (a
// flag read), so the difference is the loop's own cost: the poll, the counts, the test and
// the screen writes every hundredth step. The check should keep at least 0.90 of the bare
// step rate; compare the items_per_second of the two.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>

#include "engine/Generator.hpp"
#include "platform/RealTerminal.hpp"
#include "support/fakes/FakeClock.hpp"
#include "support/fakes/FakeDrives.hpp"
#include "support/fakes/FakeSpeaker.hpp"
#include "support/vectors/SampleKeys.hpp"
#include "ui/Commands.hpp"
#include "ui/Console.hpp"
#include "ui/Session.hpp"

namespace {

// Key set t1 of the test vectors: no negative stream errors, a long run without failures.
qv::KeySet benchKeys() {
    return qv::sampleKeys(16, "");
}

// A key arrives after a given number of empty polls; the poll itself is a counter test.
class CountedPollTerminal : public qv::TerminalDevice {
public:
    std::size_t pollsBeforeKey = 0;
    void present(const qv::Screen&) override {}
    void invalidate() override {}
    void bell() override {}
    std::string pollKey() override {
        if (pollsBeforeKey == 0) return "x";
        --pollsBeforeKey;
        return {};
    }
    std::string nextKey() override { return "x"; }
    void enterGraphics() override {}
    void showGraphics(const qv::GraphicsScreen&) override {}
    void leaveGraphics() override {}
};

constexpr std::size_t kSteps = 1'000'000;

void BM_BareStepLoop(benchmark::State& state) {
    qv::GeneratorState g;
    qv::loadKeys(g, benchKeys());
    qv::warmUp(g);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kSteps; ++i) benchmark::DoNotOptimize(qv::step(g));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSteps));
}
BENCHMARK(BM_BareStepLoop)->Unit(benchmark::kMillisecond);

void BM_NegativeCheckLoop(benchmark::State& state) {
    CountedPollTerminal terminal;
    qv::FakeClock clock;
    qv::FakeSpeaker speaker;
    qv::FakeDrives drives;
    qv::Console console{terminal, speaker, clock};
    qv::Session session{console, drives, clock};
    session.keys = benchKeys();
    qv::loadKeys(session.generator, session.keys);
    qv::warmUp(session.generator);
    for (auto _ : state) {
        terminal.pollsBeforeKey = kSteps;
        qv::runNegativeStreamCheck(session);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSteps));
}
BENCHMARK(BM_NegativeCheckLoop)->Unit(benchmark::kMillisecond);

// Passes everything to the real terminal and keeps the screen shown when a key was awaited
// (the result screen, before the check clears it).
class ResultKeepingTerminal : public qv::TerminalDevice {
public:
    explicit ResultKeepingTerminal(qv::TerminalDevice& inner) : inner_(inner) {}
    void present(const qv::Screen& screen) override {
        last_ = screen;
        inner_.present(screen);
    }
    void invalidate() override { inner_.invalidate(); }
    void bell() override { inner_.bell(); }
    std::string pollKey() override { return inner_.pollKey(); }
    std::string nextKey() override {
        atKeyWait = last_;
        return inner_.nextKey();
    }
    void enterGraphics() override { inner_.enterGraphics(); }
    void showGraphics(const qv::GraphicsScreen& screen) override { inner_.showGraphics(screen); }
    void leaveGraphics() override { inner_.leaveGraphics(); }
    void followModel(const qv::Screen* model) override { inner_.followModel(model); }

    qv::Screen atKeyWait;

private:
    qv::TerminalDevice& inner_;
    qv::Screen last_;
};

// The count on the result row, "There Were No Errors In <n>  Iterations" from column 10.
double resultCount(const qv::Screen& screen) {
    std::string row;
    for (int c = 10; c <= qv::kColumns; ++c) row += static_cast<char>(screen.at(17, c).ch);
    const std::string lead = "There Were No Errors In";
    if (row.compare(0, lead.size(), lead) != 0) return 0;
    return std::stod(row.substr(lead.size()));
}

// The same loop on the real terminal over a pseudo terminal: its reader thread decodes the
// keys, pollKey reads its flag, and frames are rendered and written (and drained here). A
// key typed after a while ends the loop; the count comes from the result row.
void BM_NegativeCheckLoopRealTerminal(benchmark::State& state) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        state.SkipWithError("no pseudo terminal");
        return;
    }
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ::ioctl(slave, TIOCSWINSZ, &size);
    std::atomic<bool> draining{true};
    std::thread drain([&] {
        char buffer[4096];
        while (draining.load()) {
            if (::read(master, buffer, sizeof buffer) <= 0) break;
        }
    });
    std::string error;
    auto terminal = qv::openTerminalOn(slave, slave, error);
    if (!terminal) {
        state.SkipWithError(error.c_str());
        draining = false;
        ::close(slave);
        ::close(master);
        drain.join();
        return;
    }
    qv::FakeClock clock;
    qv::FakeSpeaker speaker;
    qv::FakeDrives drives;
    ResultKeepingTerminal keeping{*terminal};
    qv::Console console{keeping, speaker, clock};
    qv::Session session{console, drives, clock};
    session.keys = benchKeys();
    qv::loadKeys(session.generator, session.keys);
    qv::warmUp(session.generator);
    double steps = 0;
    for (auto _ : state) {
        std::thread typist([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            [[maybe_unused]] const ssize_t n = ::write(master, "xy", 2);  // ends the loop, then returns
        });
        const auto start = std::chrono::steady_clock::now();
        qv::runNegativeStreamCheck(session);
        const auto end = std::chrono::steady_clock::now();
        typist.join();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        steps += resultCount(keeping.atKeyWait);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(steps));
    terminal.reset();
    qv::restoreRealTerminal();
    draining = false;
    ::close(slave);
    drain.join();
    ::close(master);
}
BENCHMARK(BM_NegativeCheckLoopRealTerminal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
