#pragma once

namespace qv {

struct TimeOfDay {
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};
struct CalendarDate {
    int year = 1980, month = 1, day = 1;
};

// The seam to the clock: local time of day with hundredths, the date, and a monotonic
// time with a wait on it (tone pacing). A fake moves only when told or when waited on.
class Clock {
public:
    virtual ~Clock() = default;
    virtual TimeOfDay timeOfDay() = 0;
    virtual CalendarDate date() = 0;
    virtual double monotonicSeconds() = 0;
    virtual void sleepUntil(double monotonicSeconds) = 0;
};

}  // namespace qv
