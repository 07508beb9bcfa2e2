// The counting loop of the negative stream check against the bare generator loop. The check
// runs with the real console on a terminal whose key poll is as cheap as the real one (a
// flag read), so the difference is the loop's own cost: the poll, the counts, the test and
// the screen writes every hundredth step. The check should keep at least 0.90 of the bare
// step rate; compare the items_per_second of the two.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "engine/Generator.hpp"
#include "fakes/FakeClock.hpp"
#include "fakes/FakeDrives.hpp"
#include "fakes/FakeSpeaker.hpp"
#include "ui/Commands.hpp"
#include "ui/Console.hpp"
#include "ui/Session.hpp"

namespace {

// Key set t1 of the test vectors: no negative stream errors, a long run without failures.
qv::KeySet benchKeys() {
    return qv::KeySet{2147483647, 10, 28, 2.6666666667, 0.01, 1000000007, 999999937, 123456789, 1, 16, {}};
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
    bool supportsSixel() const override { return false; }
    void writeRaw(std::string_view) override {}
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
    qv::Console console{terminal, speaker, clock, drives};
    qv::Session session{console};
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

}  // namespace
