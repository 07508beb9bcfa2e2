// The counting loop of the negative stream check against the bare generator loop
// (BM_BareLoop). The check runs with the real console, first on a terminal whose key poll is
// a counter, so the difference is the loop's own cost (the poll, the counts, the test and the
// screen writes every hundredth step), then on the real terminal over a pseudo terminal. The
// check should keep at least 0.90 of the bare loop's step rate; compare items_per_second.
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

#include "BareLoop.hpp"
#include "CountedPollTerminal.hpp"
#include "engine/Generator.hpp"
#include "platform/terminal/RealTerminal.hpp"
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

constexpr std::size_t kSteps = 1'000'000;

#if QV_X87_KERNEL
BENCHMARK(qv::BM_BareLoop);
#endif

void BM_NegativeCheckLoop(benchmark::State& state) {
    qv::CountedPollTerminal terminal;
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

// How many steps lead from one generator state to another (the check advances the state once
// per iteration; the chaotic stream does not come back to a state within millions of steps).
double stepsBetween(qv::GeneratorState from, const qv::GeneratorState& to) {
    double steps = 0;
    while (from.X != to.X || from.Y != to.Y || from.Z != to.Z) {
        qv::step(from);
        steps = steps + 1;
    }
    return steps;
}

// The same loop on the real terminal over a pseudo terminal: its reader thread decodes the
// keys, pollKey reads its flag, and frames are rendered and written (and drained here). A
// key typed after a while ends the loop; the steps it made are counted afterwards, outside the
// timing, so nothing stands between the check and the terminal.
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
    {
        // The console goes before the terminal it follows.
        qv::FakeClock clock;
        qv::FakeSpeaker speaker;
        qv::FakeDrives drives;
        qv::Console console{*terminal, speaker, clock};
        qv::Session session{console, drives, clock};
        session.keys = benchKeys();
        double steps = 0;
        for (auto _ : state) {
            qv::loadKeys(session.generator, session.keys);
            qv::warmUp(session.generator);
            const qv::GeneratorState warmed = session.generator;
            std::thread typist([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                [[maybe_unused]] const ssize_t n = ::write(master, "xy", 2);  // ends the loop, then returns
            });
            const auto start = std::chrono::steady_clock::now();
            qv::runNegativeStreamCheck(session);
            const auto end = std::chrono::steady_clock::now();
            typist.join();
            state.SetIterationTime(std::chrono::duration<double>(end - start).count());
            steps += stepsBetween(warmed, session.generator);
        }
        state.SetItemsProcessed(static_cast<std::int64_t>(steps));
    }
    terminal.reset();
    qv::restoreRealTerminal();
    draining = false;
    ::close(slave);
    drain.join();
    ::close(master);
}
BENCHMARK(BM_NegativeCheckLoopRealTerminal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
