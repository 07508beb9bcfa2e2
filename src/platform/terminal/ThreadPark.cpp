/*
 * Parks a thread through two process-wide flags: the stopper raises gParkRequested and sends the
 * signal, the thread raises gParked and pauses forever. prepareParking must come first, as it
 * installs the handler.
 */
#include "platform/terminal/ThreadPark.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace qv {
namespace {

constexpr int kParkSignal = SIGURG;
std::atomic<bool> gParkRequested{false};
std::atomic<bool> gParked{false};

// Only a thread that was asked parks: the signal may come from elsewhere.
void onPark(int) {
    if (gParkRequested.load()) parkThisThread();
}

// Tests the flag before the deadline, so even a zero wait reports a thread already parked.
bool waitParked(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!gParked.load(std::memory_order_acquire)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

void prepareParking() {
    gParkRequested.store(false);
    gParked.store(false);
    struct sigaction action {};
    action.sa_handler = onPark;
    sigemptyset(&action.sa_mask);
    ::sigaction(kParkSignal, &action, nullptr);
}

void parkThisThread() {
    // Release pairs with the acquire in waitParked: whoever sees the flag also sees this thread's
    // earlier writes.
    gParked.store(true, std::memory_order_release);
    // pause returns after each handled signal, hence the loop.
    for (;;) ::pause();
}

bool stopThread(pthread_t thread, std::chrono::milliseconds wait) {
    if (waitParked(wait)) return true;
    // Set before the signal goes out, or onPark would ignore it.
    gParkRequested.store(true);
    ::pthread_kill(thread, kParkSignal);
    return waitParked(wait);
}

}  // namespace qv
