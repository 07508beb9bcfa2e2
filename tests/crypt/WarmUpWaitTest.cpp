// How long the warm-up before each command takes, and how that is said. The step rate is
// timed on the clock the program is given: a ticking fake makes the timed run take a known
// time, so the wait is known to the last bit.
#include "crypt/WarmUpWait.hpp"

#include <gtest/gtest.h>

#include "platform/time/SystemClock.hpp"
#include "support/fakes/FakeClock.hpp"
#include "support/vectors/SampleKeys.hpp"

namespace qv {
namespace {

TEST(WarmUpWords, RoundedToOneOrTwoUnits) {
    struct Case {
        double seconds;
        const char* words;
    };
    const Case cases[] = {
        {0, "about 0 seconds"},          {1, "about 1 second"},         {59.4, "about 59 seconds"},
        {61, "about 1 minute 1 second"}, {3599.6, "about 1 hour"},      {7200, "about 2 hours"},
        {3 * 3600 + 20 * 60, "about 3 hours 20 minutes"},               {86400 * 2.5, "about 2 days 12 hours"},
        {365.25 * 86400 * 12.4, "about 12 years"},
        // The smaller unit rounding up to a whole larger one carries into it.
        {7199, "about 2 hours"},         {86399, "about 1 day"},        {119.6, "about 2 minutes"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.words, waitWords({1e9, c.seconds, false})) << c.seconds;
    EXPECT_EQ("for ever", waitWords({1e20, 0, true}));
}

// The timed run is 2^17 steps between two readings of the clock: a tick of 2^-10 s makes a
// step take 2^-27 s exactly.
TEST(WarmUpWait, CountsTheStepsAndTimesOnlyALongOne) {
    TickingClock clock;
    clock.tick = 0x1p-10;
    KeySet keys = sampleKeys();
    keys.Begin = 1000;
    const WarmUpWait everyday = warmUpWait(keys, clock);
    EXPECT_EQ(1101, everyday.steps);
    EXPECT_EQ(0, everyday.seconds);
    EXPECT_FALSE(isLongWarmUp(everyday));
    keys.Begin = 1e12;
    const WarmUpWait hours = warmUpWait(keys, clock);
    EXPECT_EQ(1e12 + 101, hours.steps);
    EXPECT_EQ((1e12 + 101) * 0x1p-27, hours.seconds);
    EXPECT_TRUE(isLongWarmUp(hours));
    keys.Begin = 0x1p53;  // the counter stops there
    EXPECT_TRUE(warmUpWait(keys, clock).endless);
    keys.Begin = 0x1p53 - 200;
    EXPECT_FALSE(warmUpWait(keys, clock).endless);
}

// The rate comes from the clock handed in and from no other: on one that stands still the
// steps take no time; on the machine's own they take what they take.
TEST(WarmUpWait, TimedOnTheClockItIsGiven) {
    KeySet keys = sampleKeys();
    keys.Begin = 1e12;
    FakeClock still;
    EXPECT_EQ(0, warmUpWait(keys, still).seconds);
    SystemClock machine;
    const WarmUpWait measured = warmUpWait(keys, machine);
    EXPECT_TRUE(measured.seconds > 60) << measured.seconds;  // a step takes far more than 60 ps
}

}  // namespace
}  // namespace qv
