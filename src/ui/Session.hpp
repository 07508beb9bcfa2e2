#pragma once
#include <string>

#include "engine/BitPatternTable.hpp"
#include "engine/BlockTransform.hpp"
#include "engine/KeySet.hpp"
#include "platform/time/Clock.hpp"
#include "platform/files/Drives.hpp"
#include "ui/Console.hpp"
#include "ui/FailureTrap.hpp"

namespace qv {

struct ColourScheme {
    int textForeground = 1;
    int background = 0;
    int graphicsForeground = 1;
};

// Everything one run of the program shares between the menu and its commands: the console
// (screen, keyboard, tones), the drives the commands read and write, and the clock that paces
// what they draw in their own time (the histogram's frames).
struct Session {
    Session(Console& c, Drives& d, Clock& k) : console(c), drives(d), clock(k) {}
    Console& console;
    Drives& drives;
    Clock& clock;
    FailureTrap trap;
    ColourScheme colours;
    KeySet keys;
    bool keysEntered = false;
    std::string comment;
    GeneratorState generator;
    BitPatternTable patterns;
    TripletTable triplets;
};

// The listing step of every dialogue that asks for a file: clears the screen, arms the trap
// (it is armed right before each listing and stays armed) and lists the drive through it, so
// a listing that fails is reported at the cursor and the dialogue goes on.
inline void showListing(Session& session, const std::string& drive) {
    session.console.clearScreen();
    armFailureTrap(session.trap);
    attempt(session.console, session.trap, [&] { session.console.listDirectory(session.drives, drive); });
}

// After a name typed below a listing: when the directory has changed since, so that the path
// stands for another entry than the listing showed (Drives::changedSinceListing), beeps, says
// so, naming the entry it stands for now, waits for a key and returns true; the dialogue
// then lists the directory again and asks again. False when nothing changed.
bool listingChanged(Session& session, const std::string& path);

}  // namespace qv
