// The fakes every dialogue test leans on: a fault here would make those tests lie.
#include <gtest/gtest.h>

#include "platform/terminal/Keys.hpp"
#include "support/fakes/FakeClock.hpp"
#include "support/fakes/FakeSpeaker.hpp"
#include "support/fakes/FakeTerminal.hpp"

namespace qv {
namespace {

TEST(FakeTerminal, DelayedKeyArrivesAfterItsPollsAndKeepsItsPlaceInTheQueue) {
    FakeTerminal t;
    t.typeAfterPolls(3, "q");
    // "r" is ready at once but may not overtake the delayed "q" in front of it.
    t.type("r");
    EXPECT_EQ("", t.pollKey());
    EXPECT_EQ("", t.pollKey());
    EXPECT_EQ("", t.pollKey());
    EXPECT_EQ("q", t.pollKey());
    EXPECT_EQ("r", t.pollKey());
    EXPECT_EQ(2u, t.keysTaken);
}

TEST(FakeTerminal, WaitingOnAnEmptyScriptThrowsAndSoDoesEndlessPolling) {
    FakeTerminal t;
    t.typeAfterPolls(1000, kF1);
    EXPECT_EQ(kF1, t.nextKey());  // a blocking wait takes a delayed key at once
    EXPECT_THROW(t.nextKey(), ScriptExhausted);
    t.idlePollLimit = 5;
    // The limit counts empty polls: five are answered with "", and the sixth throws, so a loop
    // that polls for ever ends its test.
    for (int i = 0; i < 5; ++i) EXPECT_EQ("", t.pollKey());
    EXPECT_THROW(t.pollKey(), ScriptExhausted);
}

TEST(FakeClock, WaitsJumpAheadAndTheTimeOfDayWrapsAtMidnight) {
    FakeClock c;
    c.setTime(23, 59, 59, 90);
    const double start = c.monotonicSeconds();
    c.sleepUntil(start - 1);  // in the past: no wait
    EXPECT_EQ(0, c.sleeps);
    c.sleepUntil(start + 0.25);
    EXPECT_EQ(1, c.sleeps);
    EXPECT_DOUBLE_EQ(start + 0.25, c.monotonicSeconds());
    const TimeOfDay t = c.timeOfDay();
    EXPECT_EQ(0, t.hour);
    EXPECT_EQ(0, t.minute);
    EXPECT_EQ(0, t.second);
    // 23:59:59.90 plus 0.25 second is 24:00:00.15, which reads as 0:00:00 and 15 hundredths.
    EXPECT_EQ(15, t.hundredths);
}

TEST(FakeClock, HundredthsReadBackAsSet) {
    FakeClock c;
    for (int h = 0; h < 100; ++h) {
        // Most hundredths have no exact binary form, so a conversion that merely cut off the
        // fraction could read some of them back one too low.
        c.setTime(9, 5, 17, h);
        EXPECT_EQ(h, c.timeOfDay().hundredths);
    }
}

TEST(FakeSpeaker, RecordsEachToneWithItsStartOnTheClock) {
    FakeClock c;
    FakeSpeaker s(&c);
    s.play(1000, 0.5);
    c.advance(2);
    s.play(50, 20 / 18.2);
    ASSERT_EQ(2u, s.tones.size());
    EXPECT_EQ(1000, s.tones[0].hertz);
    EXPECT_EQ(0.5, s.tones[0].seconds);
    // The starts differ by exactly the 2 seconds advanced: playing the first tone did not move the
    // clock by its own half second.
    EXPECT_DOUBLE_EQ(s.tones[0].startedAt + 2, s.tones[1].startedAt);
}

}  // namespace
}  // namespace qv
