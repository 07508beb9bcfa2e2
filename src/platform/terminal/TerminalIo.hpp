#pragma once
#include <termios.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/terminal/TerminalReplies.hpp"

namespace qv {

// The tty's plain input and output, without threads or state: what the real terminal builds on.

// What the program sets on the terminal it takes: bracketed paste on, the window's title kept
// on the terminal's title stack and its own name put in its place (ended by ST, not BEL:
// a terminal that does not know the sequence must not ring). What gives it back:
// bracketed paste off, the title taken back from the stack, colours reset, cursor shown, below
// the screen (on a terminal of exactly 25 rows the line end scrolls it up by one, so the
// shell's prompt lands under the last row instead of over it).
inline constexpr std::string_view kTakeTerminal = "\x1b[?2004h\x1b[22;0t\x1b]0;quenvarlith\x1b\\";
inline constexpr std::string_view kGiveTerminalBack = "\x1b[?2004l\x1b[23;0t\x1b[0m\x1b[?25h\x1b[25;1H\r\n";

// Waits while the process is not in the terminal's foreground (started in the background, or
// put there while stopped): it stops itself as a read would, until the shell brings it back.
// Returns at once for a terminal that is not the process's own.
void waitForTheForeground(int fd);

// Writes all of data to fd, through interruptions and a full non-blocking descriptor; gives up
// silently on any other failure (the terminal is gone, nothing can be shown). Safe in a
// signal handler.
void writeAll(int fd, const char* data, std::size_t size);
void writeAll(int fd, std::string_view bytes);

// The modes of raw input made from the modes found: no echo, no line editing, no signals from
// keys (Ctrl+C arrives as byte 3), no CR/LF translation, no flow control, eight-bit bytes one
// at a time; output without post-processing.
termios rawModes(const termios& found);

// The window as the kernel knows it; the 80 x 25 default when it does not say.
WindowSize windowSize(int fd);

// Asks the terminal at the start what it is: the kitty graphics query (not on the Linux
// console, which would show its bytes) and the device attributes; then, of a terminal that
// shows images (or where imagesForced), the state of sixel scrolling, its cell and text area, its
// largest sixel image and its 16 colours, ended by the device attributes again. Each round
// waits for its last reply at most about 200 ms. Every byte that is not a reply (keys typed
// early) is appended to early, in order.
TerminalFacts askTheTerminal(int inFd, int outFd, bool linuxConsole, bool imagesForced, std::string& early);

}  // namespace qv
