// What the program says of a warm-up long enough to be taken for a hang: a note on the review
// screen, and a sign of work while it runs. A warm-up too short to notice changes no screen
// (the golden screens hold that).
#include "ui/WarmUpSign.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/KeyFile.hpp"
#include "support/fakes/FakeClock.hpp"
#include "support/fakes/FakeSpeaker.hpp"
#include "support/fakes/FakeTerminal.hpp"
#include "support/rigs/TestRig.hpp"
#include "support/vectors/SampleKeys.hpp"
#include "ui/Commands.hpp"

namespace qv {
namespace {

// A rig whose clock makes the review's timed run of 2^17 steps take 2^-10 s: a step takes
// 2^-27 s, and a warm-up of 1e12 steps about 2 hours 4 minutes.
using TimedRig = TestRigWith<FakeTerminal, FakeSpeaker, FakeDrives, TickingClock>;

// The file review of a key file whose only change from the everyday key set is Begin.
TimedRig& reviewed(TimedRig& rig, double begin) {
    rig.clock.tick = 0x1p-10;
    KeySet keys = sampleKeys();
    keys.Begin = begin;
    rig.drives.putFile("LONG.KEY", writeKeyFile(keys, "long"));
    rig.type("FC");
    rig.typeLine("LONG.KEY");
    EXPECT_THROW(runKeyEntry(rig.session), ScriptExhausted);  // at the confirmation
    return rig;
}

TEST(WarmUpNote, TheReviewSaysHowLongEachCommandWaits) {
    TimedRig rig;
    reviewed(rig, 1e12);
    EXPECT_EQ(" Note: This Begin Makes Each Command Wait About 2 Hours 4 Minutes First", rig.trimmedRow(23));
    EXPECT_EQ(" (The Number Stream Output About 4 Hours 8 Minutes).", rig.trimmedRow(24));
    // The dialogue goes on where it would: the question, the prompt and the hint in place.
    EXPECT_EQ("Are You Absolutely Sure These Are The Keys You Want To Use ?", rig.trimmedRow(17));
    EXPECT_EQ("{Press Y Or N Then <Cr>}", rig.trimmedRow(25));
    EXPECT_EQ(21, rig.console.row());
}

TEST(WarmUpNote, AWarmUpThatNeverEndsIsSaid) {
    TimedRig rig;
    reviewed(rig, 1e20);
    EXPECT_EQ(" Note: With This Begin The Warm-Up Before Each Command Never Ends,", rig.trimmedRow(23));
    EXPECT_EQ(" So No Command Can Start.", rig.trimmedRow(24));
}

// Silent up to the minute the program calls long, and said from there on: a step of 2^-27 s
// makes Begin 8e9 a wait of 59.6 s and Begin 1e10 one of 74.5 s.
TEST(WarmUpNote, SaidFromTheFirstLongWaitOn) {
    struct Case {
        double begin;
        const char* note;
        const char* report;
    };
    const Case cases[] = {
        {100000, "", ""},
        {8e9, "", ""},
        {1e10, " Note: This Begin Makes Each Command Wait About 1 Minute 15 Seconds First",
         " (The Number Stream Output About 2 Minutes 29 Seconds)."},
    };
    for (const Case& c : cases) {
        TimedRig rig;
        reviewed(rig, c.begin);
        EXPECT_EQ(c.note, rig.trimmedRow(23)) << c.begin;
        EXPECT_EQ(c.report, rig.trimmedRow(24)) << c.begin;
    }
}

// Every hint row the terminal was shown.
class HintRecorder : public FakeTerminal {
public:
    void present(const Screen& screen) override {
        FakeTerminal::present(screen);
        const std::string row = TestRig::rowOf(screen, 25);
        if (hints.empty() || hints.back() != row) hints.push_back(row);
    }
    std::vector<std::string> hints;
};

// A warm-up taken for a long one (the wait as the review measured it): the hint row tells the
// share done and the time left as it goes, and gets the menu's hint back at the end; the
// generator ends where a plain warm-up leaves it.
TEST(WarmUpSign, ALongWarmUpShowsItIsWorking) {
    HintRecorder terminal;
    FakeClock clock;
    FakeSpeaker speaker{&clock};
    Console console{terminal, speaker, clock};
    printHint(console, "{Press 1,...7}");
    console.locate(3, 7);
    KeySet keys = sampleKeys();
    keys.Begin = 3 * (1 << 22);
    GeneratorState shown, plain;
    loadKeys(shown, keys);
    loadKeys(plain, keys);
    const WarmUpWait wait{warmUpSteps(keys.Begin), 3600, false};
    warmUpShowingWork(console, shown, wait);
    warmUp(plain);
    EXPECT_EQ(plain.X, shown.X);
    EXPECT_EQ(plain.Z, shown.Z);
    std::vector<std::string> signs;
    for (const std::string& hint : terminal.hints)
        if (hint.find("{Warming Up: ") == 0) signs.push_back(hint);
    ASSERT_EQ(4u, signs.size());
    EXPECT_EQ("{Warming Up: 0% Done, About 1 Hour Left}", signs[0]);
    EXPECT_EQ("{Warming Up: 33% Done, About 40 Minutes Left}", signs[1]);
    EXPECT_EQ("{Warming Up: 66% Done, About 20 Minutes Left}", signs[2]);
    EXPECT_EQ("{Warming Up: 99% Done, About 0 Seconds Left}", signs[3]);
    EXPECT_EQ("{Press 1,...7}", TestRig::rowOf(terminal.shown, 25));
    EXPECT_EQ(3, console.row());
    EXPECT_EQ(7, console.column());
}

}  // namespace
}  // namespace qv
