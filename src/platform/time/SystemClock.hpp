#pragma once
#include "platform/time/Clock.hpp"

namespace qv {

// The host's clock: local time of day (hundredths truncated from the wall clock), the local
// date, and the monotonic clock in seconds with an absolute sleep on it.
class SystemClock : public Clock {
public:
    TimeOfDay timeOfDay() override;
    CalendarDate date() override;
    double monotonicSeconds() override;
    // Returns at once when the time has passed already.
    void sleepUntil(double monotonicSeconds) override;
};

}  // namespace qv
