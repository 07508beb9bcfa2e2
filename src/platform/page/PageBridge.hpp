#pragma once
// The page's side of the program's devices: functions of the page's script (web/page/bridge.js),
// called from the program. The page runs the program on its one thread; pageWait is where
// the program gives the thread back to the page (its terminal, picker and sound run then)
// and resumes after, its stack kept meanwhile.
#include <cstddef>

extern "C" {
// Shows bytes in the page's terminal, as a tty's output (UTF-8 text and escape sequences).
void qv_page_write(const char* bytes, std::size_t size);
// Moves up to `room` bytes the terminal has sent (keys typed, replies to questions) into
// `into` and returns how many.
std::size_t qv_page_read(char* into, std::size_t room);
// A square-wave tone, started now; silent where the page has no sound.
void qv_page_tone(double hertz, double seconds);
// Milliseconds on the page's monotonic clock.
double qv_page_now();
}

namespace qv {

// Gives the thread to the page for about `milliseconds` (0: only for what waits already).
void pageWait(int milliseconds);

}  // namespace qv
