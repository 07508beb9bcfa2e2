#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "engine/Generator.hpp"
#include "formats/NumberText.hpp"
#include "support/rigs/TestRig.hpp"
#include "ui/Commands.hpp"
#include "ui/DistributionPlot.hpp"

namespace qv {
namespace {

// What a frame shows: its pixels and its text layer.
bool samePicture(const GraphicsScreen& a, const GraphicsScreen& b) { return a.pixels == b.pixels && a.text == b.text; }

// The last frame the terminal was given, or an empty screen when there was none.
GraphicsScreen lastFrame(const FakeTerminal& terminal) {
    return terminal.frames.empty() ? GraphicsScreen{} : terminal.frames.back();
}

KeySet smallModulusKeys(double blockSize) {
    return {.M = 1009, .O = 10, .R = 28, .B = 2.6666666667, .D = 0.01, .X = 500, .Y = 300, .Z = 100, .Begin = 1,
            .BlockSize = blockSize, .Printable = "N"};
}

// What the menu does before item 4.
void prepare(Session& session, const KeySet& keys, const ColourScheme& colours = {14, 1, 15}) {
    session.keys = keys;
    session.keysEntered = true;
    session.colours = colours;
    loadKeys(session.generator, keys);
    warmUp(session.generator);
}

// The picture a section should leave: its steps drawn in world coordinates on a fresh screen,
// at heights that go on from the counts earlier sections left, and the shown counter.
struct Expected {
    std::map<double, int> counts[3];

    // A report (a failure's) is printed where the section's text starts, before the count.
    GraphicsScreen section(int section, GeneratorState& generator, int steps, double blockSize, const ColourScheme& colours,
                           const char* report = nullptr) {
        GraphicsScreen g;
        if (section == 2) setWorldWindow(g, -1, 0, 20, 10000);
        else setWorldWindow(g, 0, 0, blockSize + 1, 500);
        setGraphicsColours(g, colours.graphicsForeground, colours.background);
        clearGraphics(g);
        for (int k = 0; k < steps; ++k) {
            const Triplet t = step(generator);
            const double v = section == 1 ? t.first : section == 2 ? t.second : t.third;
            const int n = ++counts[section - 1][v];
            if (section == 2) drawLine(g, v - 0.25, n, v + 0.25, n);
            else setPixel(g, v, n);
        }
        if (report) printGraphics(g, report);
        locateGraphics(g, 1, 25);
        printLineGraphics(g, printedNumber(static_cast<double>(steps)) + " Consecutive Values Shown");
        return g;
    }
};

TEST(DistributionView, AnswerNSaysSorryWithItsToneAndReturns) {
    TestRig rig;
    prepare(rig.session, smallModulusKeys(16));
    rig.type("x1n");  // keys other than Y and N are ignored
    EXPECT_THROW(runDistributionView(rig.session), ScriptExhausted);
    EXPECT_EQ("    Do You Have An Ega Or Vga System [ Y / N ] ?", rig.trimmedRow(5));
    EXPECT_EQ("", rig.trimmedRow(6));
    EXPECT_EQ("    Sorry, But You Will Not Be Able To View A Distribution. ", rig.row(7).substr(0, 60));
    EXPECT_EQ("    Suggest That You Examine A File Output. ", rig.row(8).substr(0, 44));
    EXPECT_EQ("", rig.trimmedRow(9));
    EXPECT_EQ("    {Press Any Key To Return}", rig.trimmedRow(10));
    ASSERT_EQ(1u, rig.speaker.tones.size());
    EXPECT_EQ(200, rig.speaker.tones[0].hertz);
    EXPECT_DOUBLE_EQ(5 / 18.2, rig.speaker.tones[0].seconds);

    TestRig again;
    prepare(again.session, smallModulusKeys(16));
    again.type("Nq");
    runDistributionView(again.session);
    EXPECT_EQ(0u, again.terminal.pending()) << "any key returns";
    EXPECT_EQ("", again.terminal.graphicsLog) << "no graphics after N";
}

TEST(DistributionView, SectionMenuAdmitsOnlyItsKeys) {
    TestRig rig;
    prepare(rig.session, smallModulusKeys(16));
    rig.type("y");
    rig.type("4a");
    rig.typeKey(kF1);
    EXPECT_THROW(runDistributionView(rig.session), ScriptExhausted);
    const char* rows[] = {"",
                          "    Select Section To View",
                          "",
                          "         Section              1",
                          "         Section              2",
                          "         Section              3",
                          "",
                          "     {Press 0 To Return}",
                          ""};
    for (int r = 1; r <= 9; ++r) EXPECT_EQ(rows[r - 1], rig.trimmedRow(r)) << "row " << r;
    EXPECT_EQ(9, rig.console.row());
    EXPECT_TRUE(rig.speaker.tones.empty());
    EXPECT_EQ("", rig.terminal.graphicsLog);

    TestRig leave;
    prepare(leave.session, smallModulusKeys(16));
    leave.type("Y70");
    runDistributionView(leave.session);
    EXPECT_EQ(0u, leave.terminal.pending());
    for (int r = 1; r <= 24; ++r) EXPECT_EQ("", leave.trimmedRow(r)) << "0 clears the screen";
}

TEST(DistributionView, ChoosingASectionTonesAndAsksForAKey) {
    TestRig rig;
    prepare(rig.session, smallModulusKeys(16));
    rig.type("Y3");
    EXPECT_THROW(runDistributionView(rig.session), ScriptExhausted);
    EXPECT_EQ("    Press Any Key To Begin, And Any Key To End", rig.trimmedRow(11));
    EXPECT_EQ("", rig.trimmedRow(9));
    EXPECT_EQ("", rig.trimmedRow(10));
    ASSERT_EQ(1u, rig.speaker.tones.size());
    EXPECT_EQ(1000, rig.speaker.tones[0].hertz);
    EXPECT_DOUBLE_EQ(0.25 / 18.2, rig.speaker.tones[0].seconds);
    EXPECT_EQ("", rig.terminal.graphicsLog) << "the graphics start only after that key";
}

TEST(DistributionView, SectionsDrawTheirStepsAndShowTheCount) {
    struct Case {
        const char* name;
        int section;
        double blockSize;
        std::size_t pollsBeforeKey;  // the steps drawn are one more
    };
    const Case cases[] = {
        {"section 1", 1, 16, 40},
        {"section 2", 2, 16, 300},
        {"section 3", 3, 16, 40},
        {"section 1, Block Size 1000", 1, 1000, 2000},
        {"a key right after the start still draws one step", 1, 16, 0},
        {"section 3, Block Size between 16 and 17", 3, 16.5, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRig rig;
        const ColourScheme colours{14, 1, 15};
        prepare(rig.session, smallModulusKeys(c.blockSize), colours);
        GeneratorState copy = rig.session.generator;
        rig.type("Y");
        rig.type(std::string(1, static_cast<char>('0' + c.section)));
        rig.type(" ");                                // begin
        rig.terminal.typeAfterPolls(c.pollsBeforeKey, "k");  // end the histogram
        rig.type("e");                                // leave the count
        EXPECT_THROW(runDistributionView(rig.session), ScriptExhausted);  // back at the section menu

        Expected expected;
        const GraphicsScreen picture =
            expected.section(c.section, copy, static_cast<int>(c.pollsBeforeKey) + 1, c.blockSize, colours);
        // Entered, the empty screen, the picture with the count, left; no text drawn meanwhile.
        EXPECT_EQ("EFFL", rig.terminal.graphicsLog);
        ASSERT_EQ(2u, rig.terminal.frames.size());
        GraphicsScreen empty = picture;
        clearGraphics(empty);
        EXPECT_TRUE(samePicture(empty, rig.terminal.frames.front())) << "the first frame is the cleared screen";
        EXPECT_TRUE(samePicture(picture, lastFrame(rig.terminal))) << "the last frame is not the expected picture";
        EXPECT_EQ(1, rig.terminal.invalidations) << "the text screen is drawn whole after the graphics";
        EXPECT_EQ(14, rig.console.foreground());
        EXPECT_EQ(1, rig.console.background());
        EXPECT_EQ("    Select Section To View", rig.trimmedRow(2));
        EXPECT_EQ(0u, rig.terminal.pending());
        // The generator ran on by exactly the steps drawn.
        EXPECT_EQ(copy.X, rig.session.generator.X);
        EXPECT_EQ(copy.Y, rig.session.generator.Y);
        EXPECT_EQ(copy.Z, rig.session.generator.Z);
    }
}

TEST(DistributionView, CountsLastTheVisitWhileTheShownCounterRestarts) {
    TestRig rig;
    const ColourScheme colours{1, 0, 1};
    prepare(rig.session, smallModulusKeys(16), colours);
    GeneratorState copy = rig.session.generator;
    rig.type("Y1 ");
    rig.terminal.typeAfterPolls(299, "k");
    rig.type("e3 ");
    rig.terminal.typeAfterPolls(99, "k");
    rig.type("e1 ");
    rig.terminal.typeAfterPolls(199, "k");
    rig.type("e0");
    runDistributionView(rig.session);

    Expected expected;
    expected.section(1, copy, 300, 16, colours);
    expected.section(3, copy, 100, 16, colours);
    const GraphicsScreen second = expected.section(1, copy, 200, 16, colours);
    EXPECT_EQ(" 200  Consecutive Values Shown", graphicsRowText(second, 1).substr(24, 30));
    EXPECT_TRUE(samePicture(second, lastFrame(rig.terminal))) << "the second run of section 1 goes on from the first one's counts";
    EXPECT_EQ("EFFLEFFLEFFL", rig.terminal.graphicsLog);
    EXPECT_EQ(3, rig.terminal.invalidations);
    EXPECT_EQ(0u, rig.terminal.pending());
}

TEST(DistributionView, CountsStartFromZeroOnEveryVisit) {
    TestRig rig;
    const ColourScheme colours{14, 1, 15};
    prepare(rig.session, smallModulusKeys(16), colours);
    rig.type("Y1 ");
    rig.terminal.typeAfterPolls(99, "k");
    rig.type("e0");
    runDistributionView(rig.session);
    prepare(rig.session, smallModulusKeys(16), colours);  // the menu prepares the generator again
    GeneratorState copy = rig.session.generator;
    rig.terminal.frames.clear();
    rig.type("Y1 ");
    rig.terminal.typeAfterPolls(99, "k");
    rig.type("e0");
    runDistributionView(rig.session);
    Expected expected;
    EXPECT_TRUE(samePicture(expected.section(1, copy, 100, 16, colours), lastFrame(rig.terminal)));
}

// A clock that moves 10 ms every time it is read, so the loop sees time pass.
struct RunningClock : FakeClock {
    double monotonicSeconds() override {
        advance(0.01);
        return FakeClock::monotonicSeconds();
    }
};

TEST(DistributionView, FramesAreRedrawnAtASteadyRateNotPerStep) {
    TestRigWith<FakeTerminal, FakeSpeaker, FakeDrives, RunningClock> rig;
    prepare(rig.session, smallModulusKeys(16));
    rig.console.clearScreen();
    rig.terminal.type("Y2 ");
    const std::size_t steps = 100 * 1024;
    rig.terminal.typeAfterPolls(steps - 1, "k");
    rig.terminal.type("e");
    EXPECT_THROW(runDistributionView(rig.session), ScriptExhausted);
    // 100 clock reads 10 ms apart over the loop: a frame every 0.1 s is about ten frames,
    // plus the first and the last.
    const std::size_t frames = rig.terminal.frames.size();
    EXPECT_GE(frames, 2u + 8u);
    EXPECT_LE(frames, 2u + 12u);
}

TEST(DistributionView, StepFailureIsReportedOnceAndEndsTheSection) {
    TestRig rig;
    KeySet keys = smallModulusKeys(16);
    prepare(rig.session, keys);
    rig.session.generator.M = 0;  // every step divides by zero
    armFailureTrap(rig.session.trap);
    rig.terminal.idlePollLimit = 1000;  // a loop that spins on the failure would hit this
    rig.type("Y1 e");
    EXPECT_THROW(runDistributionView(rig.session), ScriptExhausted);  // back at the section menu
    EXPECT_EQ(1, rig.terminal.bells);
    GraphicsScreen picture;
    startSection(picture, 1, 16, 15, 1);
    printGraphics(picture, "No Files Found");
    locateGraphics(picture, 1, 25);
    printLineGraphics(picture, " 0  Consecutive Values Shown");
    EXPECT_TRUE(samePicture(picture, lastFrame(rig.terminal)));
    EXPECT_EQ("EFFL", rig.terminal.graphicsLog);
    EXPECT_EQ("    Select Section To View", rig.trimmedRow(2));
}

TEST(DistributionView, StepFailureAfterSomeStepsKeepsTheirHitsAndReportsOnce) {
    TestRig rig;
    const ColourScheme colours{14, 1, 15};
    // Values that grow until an increment overflows: the warm-up's one step and ten more go
    // through, the eleventh fails.
    KeySet keys = smallModulusKeys(16);
    keys.M = 1e300;
    keys.D = 0.05;
    keys.X = 1;
    keys.Y = 2;
    keys.Z = 3;
    keys.Begin = -100;
    prepare(rig.session, keys, colours);
    GeneratorState copy = rig.session.generator;
    armFailureTrap(rig.session.trap);
    rig.type("Y1 ");
    rig.terminal.typeAfterPolls(1000, "e");  // no key while the section runs; it leaves the count
    EXPECT_THROW(runDistributionView(rig.session), ScriptExhausted);  // back at the section menu
    EXPECT_EQ(1, rig.terminal.bells);
    Expected expected;
    const GraphicsScreen picture = expected.section(1, copy, 10, 16, colours, "No Files Found");
    EXPECT_TRUE(samePicture(picture, lastFrame(rig.terminal)));
    // The failed step left the state after the ten.
    EXPECT_EQ(copy.X, rig.session.generator.X);
    EXPECT_EQ(copy.Y, rig.session.generator.Y);
    EXPECT_EQ(copy.Z, rig.session.generator.Z);
}

TEST(DistributionView, StepFailureBeforeTheTrapLeavesTheGraphicsOnItsWayOut) {
    TestRig rig;
    prepare(rig.session, smallModulusKeys(16));
    rig.session.generator.M = 0;
    rig.type("Y1 ");
    EXPECT_THROW(runDistributionView(rig.session), RuntimeFailure);
    EXPECT_EQ("EFL", rig.terminal.graphicsLog);
    EXPECT_EQ(1, rig.terminal.invalidations);
}

}  // namespace
}  // namespace qv
