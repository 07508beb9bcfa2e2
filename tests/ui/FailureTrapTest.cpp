#include <gtest/gtest.h>

#include <string>

#include "base/RuntimeFailure.hpp"
#include "support/rigs/TestRig.hpp"
#include "ui/FailureTrap.hpp"
#include "ui/PromptedInput.hpp"

namespace qv {
namespace {

TEST(FailureTrap, ArmedTrapBeepsReportsAtTheCursorAndLetsTheDialogueGoOn) {
    TestRig rig;
    armFailureTrap(rig.session.trap);
    rig.console.locate(3, 5);
    bool after = false;
    const bool done = attempt(rig.console, rig.session.trap, [&] {
        throw RuntimeFailure("File not found");
        after = true;
    });
    EXPECT_FALSE(done);
    EXPECT_FALSE(after);
    EXPECT_EQ(1, rig.terminal.bells);
    EXPECT_EQ("    No Files Found", rig.trimmedRow(3));
    EXPECT_EQ(3, rig.console.row());  // no line end
    EXPECT_EQ(19, rig.console.column());
}

TEST(FailureTrap, UnarmedTrapLetsTheFailureThroughWithItsMessage) {
    TestRig rig;
    try {
        attempt(rig.console, rig.session.trap, [] { throw RuntimeFailure("Division by zero"); });
        ADD_FAILURE() << "the failure was caught";
    } catch (const RuntimeFailure& failure) {
        EXPECT_STREQ("Division by zero", failure.what());
    }
    EXPECT_EQ(0, rig.terminal.bells);
    EXPECT_EQ("", rig.trimmedRow(1));
}

TEST(FailureTrap, ASucceedingStepRunsOnceAndReportsNothing) {
    TestRig rig;
    for (bool armed : {false, true}) {
        SCOPED_TRACE(armed ? "armed" : "unarmed");
        rig.session.trap.armed = armed;
        int runs = 0;
        EXPECT_TRUE(attempt(rig.console, rig.session.trap, [&] { ++runs; }));
        EXPECT_EQ(1, runs);
    }
    EXPECT_EQ(0, rig.terminal.bells);
    EXPECT_EQ("", rig.trimmedRow(1));
}

TEST(FailureTrap, ArmingTwiceKeepsItArmedAndEveryLaterFailureIsCaught) {
    TestRig rig;
    armFailureTrap(rig.session.trap);
    armFailureTrap(rig.session.trap);
    EXPECT_TRUE(rig.session.trap.armed);
    for (const char* message : {"Input past end of file", "Disk full"})
        EXPECT_FALSE(attempt(rig.console, rig.session.trap, [&] { throw RuntimeFailure(message); }));
    EXPECT_EQ(2, rig.terminal.bells);
    EXPECT_EQ("No Files FoundNo Files Found", rig.trimmedRow(1));
}

TEST(FailureTrap, BreakIsNoFailureAndPassesTheArmedTrap) {
    TestRig rig;
    armFailureTrap(rig.session.trap);
    rig.typeKey(kCtrlC);
    EXPECT_THROW(attempt(rig.console, rig.session.trap, [&] { inputLine(rig.console); }), RunBroken);
    EXPECT_EQ(0, rig.terminal.bells);
    EXPECT_EQ("*Break*", rig.shownRow(1));
}

TEST(FailureTrap, AFatalFailureIsReportedOnARowOfItsOwn) {
    TestRig rig;
    rig.console.print("Working");
    reportFatalFailure(rig.console, RuntimeFailure("Division by zero"));
    EXPECT_EQ("Working", rig.trimmedRow(1));
    EXPECT_EQ("Division by zero", rig.trimmedRow(2));
    EXPECT_EQ(rig.console.screen(), rig.terminal.shown);

    TestRig atStart;
    reportFatalFailure(atStart.console, RuntimeFailure("File not found"));
    EXPECT_EQ("File not found", atStart.trimmedRow(1));
}

}  // namespace
}  // namespace qv
