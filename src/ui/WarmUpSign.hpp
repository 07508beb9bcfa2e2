#pragma once
#include "crypt/WarmUpWait.hpp"
#include "engine/Generator.hpp"
#include "engine/KeySet.hpp"
#include "ui/Console.hpp"

namespace qv {

// What the program says of a warm-up that takes longer than about a minute (isLongWarmUp);
// for any other it says nothing, and its screens are the ones they have always been.

// On the review screen, rows 23 and 24: how long each command will wait before it starts
// (the number stream output, which warms up twice, twice as long), or that the warm-up never
// ends. The cursor is left where it was.
void showWarmUpNote(Console& console, const WarmUpWait& wait);

// For a warm-up that never ends, in place of the command: the hint row says that no command
// can start with this Begin, until a key is pressed (the menu is drawn again after it).
void refuseEndlessWarmUp(Console& console);

// warmUp of the generator (loaded from keys); while a long one runs, the hint row says so
// and how far it has come, and gets its text back afterwards (one that never ends is said to
// be one). Throws as warmUp does.
void warmUpShowingWork(Console& console, GeneratorState& generator, const WarmUpWait& wait);

}  // namespace qv
