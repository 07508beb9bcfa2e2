#pragma once
#include <memory>
#include <string>

#include "platform/TerminalDevice.hpp"

namespace qv {

// The terminal on standard input and output, in raw mode. Returns nullptr and sets error to
// a one-line message when either is not a terminal. Only one real terminal exists at a time.
//
// While it is open: keys are decoded by a reader thread (pollKey only reads a flag when
// none waits); Ctrl+C anywhere writes "*Break*" at the cursor, restores the terminal,
// removes the temporary files and ends the process with status 130; SIGTERM, SIGHUP and
// SIGINT restore the terminal, remove the temporary files and end it with 128 + the signal
// number; a terminal smaller than 80 x 25 shows a message and present() waits until it has
// grown, then everything is drawn again. The last screen stays visible after the end.
std::unique_ptr<TerminalDevice> openRealTerminal(std::string& error);

// The same over a given terminal descriptor pair (tests and benchmarks use a pseudo
// terminal). The descriptors stay owned by the caller and must outlive the terminal.
std::unique_ptr<TerminalDevice> openTerminalOn(int inFd, int outFd, std::string& error);

// Puts the terminal back as it was found: modes restored, colours reset, cursor shown and
// moved to the start of the row below the screen. Does nothing when already restored or
// never opened; safe in a signal handler. Also runs at normal exit.
void restoreRealTerminal();

}  // namespace qv
