// The command loops poll for a key on every step of a ~50 ns computation: pollKey with
// nothing typed must cost a few nanoseconds, not a system call.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/terminal/KeyDecoder.hpp"
#include "platform/terminal/RealTerminal.hpp"
#include "platform/terminal/Renderer.hpp"
#include "platform/sound/Speaker.hpp"
#include "platform/time/SystemClock.hpp"
#include "ui/Console.hpp"

namespace {

// The real terminal over a fresh pseudo terminal; error says why when there is none.
struct PtyTerminal {
    PtyTerminal() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
            error = "no pseudo terminal";
            return;
        }
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        terminal = qv::openTerminalOn(slave, slave, error);
    }
    ~PtyTerminal() {
        terminal.reset();  // its reader thread goes before the descriptors it reads
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
    int master = -1, slave = -1;
    std::string error;
    std::unique_ptr<qv::TerminalDevice> terminal;
};

static void BM_PollKeyNothingWaiting(benchmark::State& state) {
    PtyTerminal pty;
    if (!pty.terminal) {
        state.SkipWithError(pty.error.c_str());
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(pty.terminal->pollKey());
}
BENCHMARK(BM_PollKeyNothingWaiting);

// The same poll through the console, as the dialogues make it: the console adds its
// frame check every 64th call.
static void BM_ConsolePollKeyNothingWaiting(benchmark::State& state) {
    struct Silent : qv::Speaker {
        void play(double, double) override {}
    };
    PtyTerminal pty;
    if (!pty.terminal) {
        state.SkipWithError(pty.error.c_str());
        return;
    }
    Silent speaker;
    qv::SystemClock clock;
    qv::Console console(*pty.terminal, speaker, clock);
    for (auto _ : state) benchmark::DoNotOptimize(console.pollKey());
}
BENCHMARK(BM_ConsolePollKeyNothingWaiting);

static void BM_DecodeArrowKey(benchmark::State& state) {
    const std::string bytes = "\x1b[1;5A";
    for (auto _ : state) {
        std::size_t used = 0;
        benchmark::DoNotOptimize(qv::decodeKey(bytes, used, true));
    }
}
BENCHMARK(BM_DecodeArrowKey);

static void BM_RenderFullScreen(benchmark::State& state) {
    qv::Screen s;
    for (int i = 0; i < qv::kRows * qv::kColumns; ++i) s.cells[i] = qv::Cell{static_cast<unsigned char>(i), static_cast<std::uint8_t>(i % 16), static_cast<std::uint8_t>(i % 8)};
    const qv::Screen unknown = qv::unknownScreen();
    for (auto _ : state) benchmark::DoNotOptimize(qv::renderChanges(unknown, s));
}
BENCHMARK(BM_RenderFullScreen);

}  // namespace
