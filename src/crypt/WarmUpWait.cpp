#include "crypt/WarmUpWait.hpp"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "base/RuntimeFailure.hpp"
#include "engine/Generator.hpp"

namespace qv {

namespace {

// Below this many steps a warm-up takes well under a second at any step rate the generator
// reaches, so nothing is timed and the screens stay as they always were.
constexpr double kUntimedSteps = 1e7;
// Long enough to time (a few milliseconds), short enough not to be noticed.
constexpr int kTimedSteps = 1 << 17;
constexpr double kStalledCounter = 9007199254740992.0;  // 2^53: counter + 1 rounds back to it

double secondsPerStep(const KeySet& keys, Clock& clock) {
    GeneratorState state;
    loadKeys(state, keys);
    const double start = clock.monotonicSeconds();
    int made = 0;
    try {
        for (; made < kTimedSteps; ++made) step(state);
    } catch (const RuntimeFailure&) {
        // The warm-up will fail at the same step and say so; until then it costs the same.
    }
    const double took = clock.monotonicSeconds() - start;
    return made == 0 ? 0 : took / made;
}

std::string unitWords(double count, const char* unit) {
    const auto n = static_cast<long long>(count);
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

}  // namespace

WarmUpWait warmUpWait(const KeySet& keys, Clock& clock) {
    WarmUpWait wait;
    if (!std::isfinite(keys.Begin + 101)) return wait;  // the warm-up fails at once: "Overflow"
    wait.steps = warmUpSteps(keys.Begin);
    wait.endless = wait.steps >= kStalledCounter;
    if (wait.endless || wait.steps <= kUntimedSteps) return wait;
    wait.seconds = wait.steps * secondsPerStep(keys, clock);
    return wait;
}

std::string waitWords(const WarmUpWait& wait) {
    if (wait.endless) return "for ever";
    struct Unit {
        const char* name;
        double seconds;
    };
    static constexpr Unit kUnits[] = {{"year", 365.25 * 86400}, {"day", 86400}, {"hour", 3600}, {"minute", 60}, {"second", 1}};
    constexpr std::size_t kLast = std::size(kUnits) - 1;
    // The largest unit the time reaches (seconds for less than a minute).
    const auto unitFor = [](double seconds) {
        std::size_t i = 0;
        while (i < kLast && seconds < kUnits[i].seconds) ++i;
        return i;
    };
    double left = std::round(wait.seconds);
    std::size_t i = unitFor(left);
    // Two units are said, so the time is first rounded to the smaller one; that can carry it
    // into the next larger unit (1 hour 59.6 minutes is about 2 hours, 23 hours 59.6 minutes
    // about 1 day), whose words are then said.
    if (i != 0 && i != kLast) {
        left = std::round(left / kUnits[i + 1].seconds) * kUnits[i + 1].seconds;
        i = unitFor(left);
    }
    const Unit& u = kUnits[i];
    const double whole = std::floor(left / u.seconds);
    // Years are counted alone: the next unit says nothing at that scale.
    if (i == 0 || i == kLast) return "about " + unitWords(whole, u.name);
    const Unit& next = kUnits[i + 1];
    const double part = std::round((left - whole * u.seconds) / next.seconds);
    std::string words = "about " + unitWords(whole, u.name);
    if (part >= 1) words += " " + unitWords(part, next.name);
    return words;
}

}  // namespace qv
