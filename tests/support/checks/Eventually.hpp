#pragma once
// Waiting for something another process or thread brings about: ask until it holds or the
// deadline passes, never a fixed sleep that hopes it was long enough.
#include <chrono>
#include <thread>

namespace qv::test {

// True as soon as predicate() holds; asks again every interval for up to `seconds`, then once
// more at the deadline (so a slow machine that got there just in time still passes).
template <class Predicate>
bool eventually(Predicate&& predicate, double seconds,
                std::chrono::steady_clock::duration interval = std::chrono::milliseconds(10)) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < deadline) {
        if (predicate()) return true;
        std::this_thread::sleep_for(interval);
    }
    return predicate();
}

}  // namespace qv::test
