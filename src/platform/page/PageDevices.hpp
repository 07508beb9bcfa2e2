#pragma once
#include <memory>

#include "platform/sound/Speaker.hpp"
#include "platform/terminal/TerminalDevice.hpp"
#include "platform/time/Clock.hpp"

namespace qv {

// The terminal of the page: the xterm.js terminal that the page's script connects. Screens
// are drawn as on a tty (the same renderer), keys and the terminal's replies are decoded as
// on a tty (the same decoder), and the graphics screen is drawn as the terminal's answers to
// the start-up questions choose (sixel, where the image add-on is loaded). Only one exists.
//
// There is one thread: the page's. While the program computes, a key poll hands the thread
// back to the page when some 30 ms have passed since it last did, and so does a screen drawn;
// a wait for a key hands it back until a key comes. Ctrl+C, read then, ends the run as on a
// tty: the model screen (followModel) drawn as it stands and "*Break*" at its cursor; the
// temporaries removed; the program exits with status 130.
std::unique_ptr<TerminalDevice> openPageTerminal();

// Tones through the page (WebAudio), silent where it has none.
std::unique_ptr<Speaker> openPageSpeaker();

// The local time of day and date as the page's machine keeps them; waits hand the thread to
// the page.
std::unique_ptr<Clock> openPageClock();

}  // namespace qv
