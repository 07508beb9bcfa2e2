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

// The file review of a key file whose only change from the everyday key set is Begin.
TestRig& reviewed(TestRig& rig, double begin) {
    KeySet keys = sampleKeys();
    keys.Begin = begin;
    rig.drives.putFile("LONG.KEY", writeKeyFile(keys, "long"));
    rig.type("FC");
    rig.typeLine("LONG.KEY");
    EXPECT_THROW(runKeyEntry(rig.session), ScriptExhausted);  // at the confirmation
    return rig;
}

TEST(WarmUpNote, TheReviewSaysHowLongEachCommandWaits) {
    TestRig rig;
    reviewed(rig, 1e12);
    const std::string note = rig.trimmedRow(23);
    EXPECT_EQ(0u, note.find(" Note: This Begin Makes Each Command Wait About ")) << note;
    EXPECT_NE(std::string::npos, note.find(" First")) << note;
    EXPECT_EQ(0u, rig.trimmedRow(24).find(" (The Number Stream Output About ")) << rig.trimmedRow(24);
    // The dialogue goes on where it would: the question, the prompt and the hint in place.
    EXPECT_EQ("Are You Absolutely Sure These Are The Keys You Want To Use ?", rig.trimmedRow(17));
    EXPECT_EQ("{Press Y Or N Then <Cr>}", rig.trimmedRow(25));
    EXPECT_EQ(21, rig.console.row());
}

TEST(WarmUpNote, AWarmUpThatNeverEndsIsSaid) {
    TestRig rig;
    reviewed(rig, 1e20);
    EXPECT_EQ(" Note: With This Begin The Warm-Up Before Each Command Never Ends,", rig.trimmedRow(23));
    EXPECT_EQ(" So No Command Can Start.", rig.trimmedRow(24));
}

TEST(WarmUpNote, AnEverydayBeginSaysNothing) {
    TestRig rig;
    reviewed(rig, 100000);
    EXPECT_EQ("", rig.trimmedRow(23));
    EXPECT_EQ("", rig.trimmedRow(24));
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
    };
    for (const Case& c : cases) EXPECT_EQ(c.words, waitWords({1e9, c.seconds, false})) << c.seconds;
    EXPECT_EQ("for ever", waitWords({1e20, 0, true}));
}

TEST(WarmUpWait, CountsTheStepsAndTimesOnlyALongOne) {
    KeySet keys = sampleKeys();
    keys.Begin = 1000;
    const WarmUpWait everyday = warmUpWait(keys);
    EXPECT_EQ(1101, everyday.steps);
    EXPECT_EQ(0, everyday.seconds);
    EXPECT_FALSE(isLongWarmUp(everyday));
    keys.Begin = 1e12;
    const WarmUpWait hours = warmUpWait(keys);
    EXPECT_EQ(1e12 + 101, hours.steps);
    EXPECT_TRUE(hours.seconds > 60) << hours.seconds;  // a step takes far more than 60 ps
    EXPECT_TRUE(isLongWarmUp(hours));
    keys.Begin = 0x1p53;  // the counter stops there
    EXPECT_TRUE(warmUpWait(keys).endless);
    keys.Begin = 0x1p53 - 200;
    EXPECT_FALSE(warmUpWait(keys).endless);
}

}  // namespace
}  // namespace qv
