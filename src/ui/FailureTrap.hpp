#pragma once
#include <utility>

#include "engine/RuntimeFailure.hpp"
#include "ui/Console.hpp"

namespace qv {

// Armed at the first directory listing and never disarmed.
struct FailureTrap {
    bool armed = false;
};

inline void armFailureTrap(FailureTrap& trap) { trap.armed = true; }

// Runs one fallible step of a dialogue. Returns true when it succeeded. A RuntimeFailure
// while the trap is armed beeps, prints "No Files Found" at the cursor and returns false, so
// the dialogue goes on with its next step; while it is not armed the failure propagates and
// ends the program with its message.
template <class Step>
bool attempt(Console& console, FailureTrap& trap, Step&& step) {
    try {
        std::forward<Step>(step)();
        return true;
    } catch (const RuntimeFailure&) {
        if (!trap.armed) throw;
        console.beep();
        console.print("No Files Found");
        return false;
    }
}

}  // namespace qv
