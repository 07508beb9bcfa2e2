#pragma once
#include "Command.hpp"
#include "engine/Generator.hpp"
#include "engine/KeySet.hpp"
#include "base/RuntimeFailure.hpp"

namespace qv::tool {

// Refuses (ToolFailure, naming Begin and the wait) a key set whose warm-up would take longer
// than about a minute at this machine's step rate, unless allowed (--long-warm-up); one that
// never ends is refused always.
void refuseLongWarmUp(const KeySet& keys, bool allowed);

// The generator loaded with the keys and warmed up, as the menu prepares it before a command;
// one that lasts is shown going on standard error when that is a terminal (Progress).
// ToolFailure saying that the warm-up failed, and why, when a step of it fails.
void warmUpGenerator(GeneratorState& generator, const KeySet& keys);

// A generator step that failed during the work, as a ToolFailure.
ToolFailure generatorFailure(const RuntimeFailure& failure);

}  // namespace qv::tool
