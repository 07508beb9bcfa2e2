#include "platform/time/SystemClock.hpp"

#include <gtest/gtest.h>
#include <time.h>

namespace qv {
namespace {

TEST(SystemClock, TimeAndDateAreTheLocalClocks) {
    SystemClock clock;
    // Read the host's local time around ours; retry when a second boundary falls between.
    // The same clock as the one read (time() may read a coarser clock that lags it).
    const auto seconds = [] {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        return now.tv_sec;
    };
    for (int attempt = 0; attempt < 5; ++attempt) {
        const time_t before = seconds();
        const TimeOfDay t = clock.timeOfDay();
        const CalendarDate d = clock.date();
        const time_t after = seconds();
        if (before != after) continue;
        tm local{};
        ::localtime_r(&before, &local);
        EXPECT_EQ(local.tm_hour, t.hour);
        EXPECT_EQ(local.tm_min, t.minute);
        EXPECT_EQ(local.tm_sec, t.second);
        EXPECT_GE(t.hundredths, 0);
        EXPECT_LE(t.hundredths, 99);
        EXPECT_EQ(local.tm_year + 1900, d.year);
        EXPECT_EQ(local.tm_mon + 1, d.month);
        EXPECT_EQ(local.tm_mday, d.day);
        return;
    }
    FAIL() << "the clock kept crossing second boundaries";
}

TEST(SystemClock, SleepUntilReachesItsTimeAndPastTimesReturnAtOnce) {
    SystemClock clock;
    const double start = clock.monotonicSeconds();
    clock.sleepUntil(start + 0.03);
    EXPECT_GE(clock.monotonicSeconds(), start + 0.03);
    const double now = clock.monotonicSeconds();
    clock.sleepUntil(now - 100);  // long past
    clock.sleepUntil(0);
    EXPECT_GE(clock.monotonicSeconds(), now);
}

}  // namespace
}  // namespace qv
