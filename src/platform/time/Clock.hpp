#pragma once

namespace qv {

struct TimeOfDay {
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};
struct CalendarDate {
    int year = 1980, month = 1, day = 1;
};

// Seconds since midnight, hundredths included, in the single precision the program keeps them
// in: what seeds the random characters of a pad, and what the elapsed times are taken from.
inline float secondsSinceMidnight(const TimeOfDay& t) {
    return static_cast<float>((t.hour * 60.0 + t.minute) * 60.0 + t.second + t.hundredths / 100.0);
}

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
