#include "WarmUp.hpp"

#include <cmath>
#include <cstdint>
#include <string>

#include "NumberArguments.hpp"
#include "Progress.hpp"
#include "crypt/WarmUpWait.hpp"
#include "platform/time/SystemClock.hpp"

namespace qv::tool {

void refuseLongWarmUp(const KeySet& keys, bool allowed) {
    SystemClock clock;
    const WarmUpWait wait = warmUpWait(keys, clock);
    if (!isLongWarmUp(wait) || (allowed && !wait.endless)) return;
    const std::string begin = "Begin " + numberWords(keys.Begin) + ": ";
    if (wait.endless)
        throw ToolFailure(begin + "the warm-up before the work would never end (its counter stops at 2^53 steps)");
    throw ToolFailure(begin + "the warm-up before the work would take " + waitWords(wait) + " here (" +
                      numberWords(wait.steps) + " steps); --long-warm-up waits all the same");
}

namespace {

// About a hundredth of a second of steps between two looks at the clock.
constexpr std::uint64_t kStepsBetweenLooks = std::uint64_t{1} << 20;

// "warming up: 33% done, about 40 minutes left", the time left at the rate so far.
std::string warmUpText(double made, double steps, double seconds) {
    const double done = steps > 0 ? made / steps : 1;
    WarmUpWait left;
    left.seconds = done > 0 ? seconds * (1 - done) / done : 0;
    return "warming up: " + std::to_string(static_cast<int>(std::floor(100 * done))) + "% done, " + waitWords(left) +
           " left";
}

}  // namespace

void warmUpGenerator(GeneratorState& generator, const KeySet& keys) {
    loadKeys(generator, keys);
    const double steps = warmUpSteps(keys.Begin);
    Progress progress;
    try {
        warmUp(
            generator,
            [&](double made) { progress.update([&](double seconds) { return warmUpText(made, steps, seconds); }); },
            kStepsBetweenLooks);
    } catch (const RuntimeFailure& failure) {
        throw ToolFailure(std::string("the generator failed during the warm-up: ") + failure.what());
    }
}

ToolFailure generatorFailure(const RuntimeFailure& failure) {
    return ToolFailure(std::string("the generator failed: ") + failure.what());
}

}  // namespace qv::tool
