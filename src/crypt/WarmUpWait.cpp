#include "crypt/WarmUpWait.hpp"

#include <chrono>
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

double secondsPerStep(const KeySet& keys) {
    GeneratorState state;
    loadKeys(state, keys);
    const auto start = std::chrono::steady_clock::now();
    int made = 0;
    try {
        for (; made < kTimedSteps; ++made) step(state);
    } catch (const RuntimeFailure&) {
        // The warm-up will fail at the same step and say so; until then it costs the same.
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return made == 0 ? 0 : took.count() / made;
}

std::string unitWords(double count, const char* unit) {
    const auto n = static_cast<long long>(count);
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

}  // namespace

WarmUpWait warmUpWait(const KeySet& keys) {
    WarmUpWait wait;
    if (!std::isfinite(keys.Begin + 101)) return wait;  // the warm-up fails at once: "Overflow"
    wait.steps = warmUpSteps(keys.Begin);
    wait.endless = wait.steps >= kStalledCounter;
    if (wait.endless || wait.steps <= kUntimedSteps) return wait;
    wait.seconds = wait.steps * secondsPerStep(keys);
    return wait;
}

std::string waitWords(const WarmUpWait& wait) {
    if (wait.endless) return "for ever";
    struct Unit {
        const char* name;
        double seconds;
    };
    static constexpr Unit kUnits[] = {{"year", 365.25 * 86400}, {"day", 86400}, {"hour", 3600}, {"minute", 60}, {"second", 1}};
    double left = std::round(wait.seconds);
    for (std::size_t i = 0; i < std::size(kUnits); ++i) {
        const Unit& u = kUnits[i];
        if (left < u.seconds && i + 1 < std::size(kUnits)) continue;
        const double whole = std::floor(left / u.seconds);
        // Years are counted alone: the next unit says nothing at that scale.
        if (i == 0 || i + 1 == std::size(kUnits)) return "about " + unitWords(whole, u.name);
        const Unit& next = kUnits[i + 1];
        double part = std::round((left - whole * u.seconds) / next.seconds);
        double units = whole;
        if (part * next.seconds >= u.seconds) units += 1, part = 0;
        std::string words = "about " + unitWords(units, u.name);
        if (part >= 1) words += " " + unitWords(part, next.name);
        return words;
    }
    return "about 0 seconds";
}

}  // namespace qv
