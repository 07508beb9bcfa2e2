#pragma once
#include <memory>
#include <string>

#include "platform/terminal/TerminalDevice.hpp"

namespace qv {

// The terminal on standard input and output, in raw mode. Returns nullptr and sets error to
// a one-line message when either is not a terminal. Only one real terminal exists at a time.
//
// While it is open: keys are decoded by a reader thread (pollKey only reads a flag when
// none waits). Ctrl+C anywhere, SIGTERM, SIGHUP and SIGINT end the run: the thread that
// follows the model (followModel) is stopped at its next key poll or wait (or, busy
// elsewhere for a tenth of a second, where it is), the graphics screen is left if it shows,
// the model screen is drawn as it stands, and Ctrl+C writes "*Break*" at the model's cursor;
// then the terminal is restored, the temporary files removed and the process ends with
// status 130 (Ctrl+C) or 128 + the signal number. A terminal smaller than 80 x 25 shows a
// message and drawing waits until it has grown (keys typed meanwhile are dropped), then the
// screen shown, text or graphics, is drawn again. The last screen stays visible after the end.
//
// The graphics screen is shown as the terminal shows it best (PictureOutput.hpp): an image
// of the kitty graphics protocol where it answers that protocol's query, else a sixel image
// where its device attributes list sixel, half blocks on the Linux console, braille cells
// elsewhere; QUENVARLITH_GRAPHICS forces one. An image covers the 80 x 25 cells, sized from
// the window's pixels (or the terminal's replies about its cell and text area, else
// 640 x 350), in the colours the terminal gives its 16 ANSI colours (asked at the start, with
// the state of sixel scrolling, which leaving the graphics puts back). A frame that looks as
// the last one did is not sent again.
std::unique_ptr<TerminalDevice> openRealTerminal(std::string& error);

// The same over a given terminal descriptor pair (tests and benchmarks use a pseudo
// terminal). The descriptors stay owned by the caller and must outlive the terminal.
std::unique_ptr<TerminalDevice> openTerminalOn(int inFd, int outFd, std::string& error);

// Puts the terminal back as it was found: modes restored (sixel scrolling too, and the
// picture cleared, when the graphics screen shows), colours reset, cursor shown and moved to
// the start of the row below the screen. Does nothing when already restored or
// never opened; safe in a signal handler. Also runs at normal exit.
void restoreRealTerminal();

}  // namespace qv
