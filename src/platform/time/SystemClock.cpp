#include "platform/time/SystemClock.hpp"

#include <time.h>

#include <cerrno>
#include <cmath>

namespace qv {
namespace {

tm localNow(long* nanoseconds) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    if (nanoseconds) *nanoseconds = now.tv_nsec;
    return local;
}

}  // namespace

TimeOfDay SystemClock::timeOfDay() {
    long ns = 0;
    const tm t = localNow(&ns);
    // A leap second (60) is shown as the last second of its minute.
    return TimeOfDay{t.tm_hour, t.tm_min, t.tm_sec > 59 ? 59 : t.tm_sec, static_cast<int>(ns / 10'000'000)};
}

CalendarDate SystemClock::date() {
    const tm t = localNow(nullptr);
    return CalendarDate{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
}

double SystemClock::monotonicSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void SystemClock::sleepUntil(double seconds) {
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    timespec until{};
    until.tv_sec = static_cast<time_t>(std::floor(seconds));
    until.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
    if (until.tv_nsec >= 1'000'000'000) until.tv_nsec = 999'999'999;
    // An absolute wait: a signal that interrupts it simply starts it again.
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

}  // namespace qv
