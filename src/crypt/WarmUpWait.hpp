#pragma once
#include <string>

#include "engine/KeySet.hpp"
#include "platform/time/Clock.hpp"

namespace qv {

// How long the warm-up before each command takes for a key set's Begin on this machine: the
// steps it makes, and the seconds they take at the rate a short timed run of steps shows on
// the clock's monotonic time (0 for a warm-up too short to notice, where nothing is timed).
// endless when the warm-up never ends: its counter, stored as a double after each count,
// stops growing at 2^53.
struct WarmUpWait {
    double steps = 0;
    double seconds = 0;
    bool endless = false;
};
WarmUpWait warmUpWait(const KeySet& keys, Clock& clock);

// A warm-up longer than this is told about before it starts: the user would otherwise take
// the silent machine for a hung one.
constexpr double kLongWarmUpSeconds = 60;
inline bool isLongWarmUp(const WarmUpWait& wait) { return wait.endless || wait.seconds > kLongWarmUpSeconds; }

// The time in words, rounded to one or two units: "about 3 hours 20 minutes",
// "about 12 years"; "for ever" when endless.
std::string waitWords(const WarmUpWait& wait);

}  // namespace qv
