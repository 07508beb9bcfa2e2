#pragma once
#include "platform/time/Clock.hpp"

namespace qv {

// A clock that stands still until a test advances it or the program waits on it; a wait
// jumps straight to its target, so tone pacing costs no time. The time of day moves with
// the monotonic time and wraps at midnight; the date never changes by itself.
class FakeClock : public Clock {
public:
    void setTime(int hour, int minute, int second, int hundredths = 0);
    void setDate(int year, int month, int day) { date_ = {year, month, day}; }
    // Moves the monotonic time and the time of day forward by seconds (not negative).
    void advance(double seconds);

    TimeOfDay timeOfDay() override;
    CalendarDate date() override { return date_; }
    double monotonicSeconds() override { return monotonic_; }
    // Advances to the target when it lies ahead; counts the waits.
    void sleepUntil(double monotonicSeconds) override;

    int sleeps = 0;         // sleepUntil calls that had to wait
    double sleptSeconds = 0;

private:
    double daySeconds_ = 12 * 3600.0;  // noon
    CalendarDate date_{1992, 12, 21};
    double monotonic_ = 1000.0;
};

// A fake clock on which each reading of the monotonic time moves it on by tick seconds: work
// timed between two readings took exactly tick, however fast the machine ran it.
class TickingClock : public FakeClock {
public:
    double monotonicSeconds() override {
        const double now = FakeClock::monotonicSeconds();
        advance(tick);
        return now;
    }

    double tick = 0;
};

}  // namespace qv
