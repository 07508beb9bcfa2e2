#include "WarmUp.hpp"

#include <string>

#include "NumberArguments.hpp"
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

void warmUpGenerator(GeneratorState& generator, const KeySet& keys) {
    loadKeys(generator, keys);
    try {
        warmUp(generator);
    } catch (const RuntimeFailure& failure) {
        throw ToolFailure(std::string("the generator failed during the warm-up: ") + failure.what());
    }
}

ToolFailure generatorFailure(const RuntimeFailure& failure) {
    return ToolFailure(std::string("the generator failed: ") + failure.what());
}

}  // namespace qv::tool
