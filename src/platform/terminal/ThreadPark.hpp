#pragma once
#include <pthread.h>

#include <chrono>

namespace qv {

// Stopping the program's thread for good at the end of a run, so the screen it writes to can
// be read while nothing changes it: it parks itself at its next key poll or wait, or, busy
// elsewhere, a signal (SIGURG, ignored by default, so a stray one harms nothing) parks it
// where it is.

// Makes every thread stoppable and forgets an earlier park (at each opening of the terminal).
void prepareParking();

// The calling thread stops here for good. Only an atomic store and pause: safe in a signal
// handler.
[[noreturn]] void parkThisThread();

// Waits up to `wait` for the thread to park itself, then signals it to park where it is and
// waits as long again. Returns whether it has stopped.
bool stopThread(pthread_t thread, std::chrono::milliseconds wait);

}  // namespace qv
