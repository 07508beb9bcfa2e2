#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "base/RuntimeFailure.hpp"
#include "engine/Generator.hpp"
#include "support/fakes/BellSnapshots.hpp"
#include "support/rigs/TestRig.hpp"
#include "support/vectors/TripletVectors.hpp"
#include "ui/Commands.hpp"

namespace qv {
namespace {

using testing::readTripletVector;
using testing::TripletVector;

int errorsIn(const TripletVector& v, std::size_t steps) {
    int errors = 0;
    for (std::size_t i = 0; i < steps; ++i) {
        const testing::VectorLine& t = v.lines.at(i);
        if (t.first < 1 || t.second < 0 || t.third < 1) ++errors;
    }
    return errors;
}

const std::string kNote1 = "        Note: Negative Stream Errors Are Forced Positive During Use,";
const std::string kNote2 = "        And Less Than About 0.25% Should Not Be Considered Serious.";
const std::string kNote3 = "        If There Are An Excessive Number, Change One, Or More, Key Values.";

// The menu's preparation, then the check stopped by a key pressed after `steps` steps. The
// script then runs out at the final key wait, so the result screen stays to be read.
void runStoppedAfter(TestRig& rig, const KeySet& keys, std::size_t steps) {
    rig.session.keys = keys;
    loadKeys(rig.session.generator, keys);
    warmUp(rig.session.generator);
    rig.terminal.typeAfterPolls(steps, "x");
    EXPECT_THROW(runNegativeStreamCheck(rig.session), ScriptExhausted);
}

TEST(NegativeStreamCheck, VectorFilesReadAsExpected) {
    // The counts below rest on these files; their index says so independently.
    EXPECT_EQ(2000u, readTripletVector("t1_divergence").lines.size());
    EXPECT_EQ(0, errorsIn(readTripletVector("t1_divergence"), 2000));
    EXPECT_EQ(12, errorsIn(readTripletVector("t2_negative_errors"), 2000));
}

// The result screen after the check was stopped by a key after a number of steps. The
// counts come from the vector files (t2: 2 errors up to step 250, 11 up to 1900, 12 up to
// 1999) or, for the two made-up key sets, from what those keys are known to do.
TEST(NegativeStreamCheck, ResultScreens) {
    const KeySet t1 = readTripletVector("t1_divergence").keys;
    const TripletVector v2 = readTripletVector("t2_negative_errors");
    ASSERT_EQ(2, errorsIn(v2, 250));
    ASSERT_EQ(11, errorsIn(v2, 1900));
    ASSERT_EQ(12, errorsIn(v2, 1999));
    KeySet thirtySeven = v2.keys;  // t2 with X moved by 1E9: 37 errors in its first 10000 steps
    thirtySeven.X = 41000001000000000.0;
    KeySet negativeBlockSize = t1;  // only a key file can bring this: every step an error
    negativeBlockSize.BlockSize = -16;
    KeySet oneIn30000 = v2.keys;  // t2 with D = 0.1: one error in its first 30000 steps
    oneIn30000.D = 0.1;
    KeySet oneIn3Million = v2.keys;  // t2 with M = 1E16, D = 0.005: one error in 3000000 steps
    oneIn3Million.M = 1e16;
    oneIn3Million.D = 0.005;

    struct Case {
        const char* name;
        KeySet keys;
        std::size_t steps;
        const char* iterationsRow;
        const char* errorsRow;
        const char* resultRow;
    };
    const Case cases[] = {
        {"no errors", t1, 700, "         Iterations =  700", "         Errors     =  0",
         "         There Were No Errors In 700  Iterations"},
        {"12 in 2000", v2.keys, 2000, "         Iterations =  2000", "         Errors     =  12",
         "         There Were 12  In 2000  Iterations, Or 0.6000%"},
        {"37 in 10000", thirtySeven, 10000, "         Iterations =  10000", "         Errors     =  37",
         "         There Were 37  In 10000  Iterations, Or 0.3700%"},
        {"every step an error", negativeBlockSize, 300, "         Iterations =  300",
         "         Errors     =  300", "         There Were 300  In 300  Iterations, Or%100.0000%"},
        // A rare error still shows in the counts; the percentage rounds to four places.
        {"one in 30000", oneIn30000, 30000, "         Iterations =  30000", "         Errors     =  1",
         "         There Were 1  In 30000  Iterations, Or 0.0033%"},
        {"one in three million", oneIn3Million, 3000000, "         Iterations =  3000000",
         "         Errors     =  1", "         There Were 1  In 3000000  Iterations, Or 0.0000%"},
        // Stopped between two hundredth steps: rows 10 and 12 keep the counts of the last one.
        {"stopped at 250", v2.keys, 250, "         Iterations =  200", "         Errors     =  2",
         "         There Were 2  In 250  Iterations, Or 0.8000%"},
        {"stopped at 1999", v2.keys, 1999, "         Iterations =  1900", "         Errors     =  11",
         "         There Were 12  In 1999  Iterations, Or 0.6003%"},
        {"stopped before the first hundredth", v2.keys, 99, "", "",
         "         There Were 2  In 99  Iterations, Or 2.0202%"},
        {"stopped at 100", v2.keys, 100, "         Iterations =  100", "         Errors     =  2",
         "         There Were 2  In 100  Iterations, Or 2.0000%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRig rig;
        runStoppedAfter(rig, c.keys, c.steps);
        EXPECT_EQ("    Now Checking For Negative Stream Errors", rig.trimmedRow(5));
        EXPECT_EQ(c.iterationsRow, rig.trimmedRow(10));
        EXPECT_EQ(c.errorsRow, rig.trimmedRow(12));
        EXPECT_EQ(c.resultRow, rig.trimmedRow(17));
        const bool errors = std::string(c.resultRow).find("No Errors") == std::string::npos;
        EXPECT_EQ("", rig.trimmedRow(18));
        EXPECT_EQ("", rig.trimmedRow(19));
        EXPECT_EQ(errors ? kNote1 : "", rig.trimmedRow(20));
        EXPECT_EQ(errors ? kNote2 : "", rig.trimmedRow(21));
        EXPECT_EQ(errors ? kNote3 : "", rig.trimmedRow(22));
        EXPECT_EQ("{Press Any Key To Return}", rig.trimmedRow(25));
    }
}

TEST(NegativeStreamCheck, KeyTypedAheadEndsTheLoopBeforeTheFirstStep) {
    TestRig rig;
    const KeySet keys = readTripletVector("t1_divergence").keys;
    rig.session.keys = keys;
    loadKeys(rig.session.generator, keys);
    warmUp(rig.session.generator);
    const GeneratorState before = rig.session.generator;
    rig.type("7");
    // The key that ends the loop is used up, so the final key wait finds no key.
    EXPECT_THROW(runNegativeStreamCheck(rig.session), ScriptExhausted);
    EXPECT_EQ("         There Were No Errors In 0  Iterations", rig.trimmedRow(17));
    EXPECT_EQ("", rig.trimmedRow(10));
    EXPECT_EQ(before.X, rig.session.generator.X);
    EXPECT_EQ(before.Y, rig.session.generator.Y);
    EXPECT_EQ(before.Z, rig.session.generator.Z);
}

TEST(NegativeStreamCheck, ReturnsAfterAFurtherKeyWithTheScreenCleared) {
    TestRig rig;
    const KeySet keys = readTripletVector("t2_negative_errors").keys;
    loadKeys(rig.session.generator, keys);
    warmUp(rig.session.generator);
    rig.terminal.typeAfterPolls(500, "x");
    rig.type("y");
    runNegativeStreamCheck(rig.session);
    EXPECT_EQ(0u, rig.terminal.pending());
    for (int row = 1; row <= 24; ++row) EXPECT_EQ("", rig.trimmedRow(row)) << "row " << row;
}

TEST(NegativeStreamCheck, TwoRunsFromAFreshCopyGiveTheSameCounts) {
    const KeySet keys = readTripletVector("t2_negative_errors").keys;
    std::vector<std::string> rows[2];
    for (auto& seen : rows) {
        TestRig rig;
        runStoppedAfter(rig, keys, 12345);
        for (int row : {10, 12, 17}) seen.push_back(rig.trimmedRow(row));
    }
    EXPECT_EQ(rows[0], rows[1]);
    EXPECT_EQ("         Iterations =  12300", rows[0][0]);
}

TEST(NegativeStreamCheck, FailingStepIsReportedOnceAndEndsTheCount) {
    TestRigWith<BellSnapshots> rig;
    armFailureTrap(rig.session.trap);
    KeySet keys = readTripletVector("t1_divergence").keys;
    keys.M = 0;
    loadKeys(rig.session.generator, keys);
    // No key comes: a loop that kept failing would run the script out while polling, before
    // writing its result; this one stops and runs it out at the final key wait.
    rig.terminal.idlePollLimit = 10000;
    EXPECT_THROW(runNegativeStreamCheck(rig.session), ScriptExhausted);
    ASSERT_EQ(1u, rig.terminal.atBell.size());
    std::string hint;
    for (int c = 1; c <= 22; ++c) hint += static_cast<char>(rig.terminal.atBell[0].at(25, c).ch);
    EXPECT_EQ("{Press Any Key To End}", hint);
    // The failure is named, with the counts of the steps before it, and no success claimed.
    EXPECT_EQ("         The Check Stopped: Division by zero", rig.trimmedRow(17));
    EXPECT_EQ("         After 0  Iterations, With 0  Errors", rig.trimmedRow(18));
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(std::string::npos, rig.console.rowText(row).find("No Errors")) << row;
    EXPECT_EQ("{Press Any Key To Return}", rig.trimmedRow(25));
}

TEST(NegativeStreamCheck, FailingStepWithoutTheTrapEndsTheProgram) {
    TestRig rig;
    KeySet keys = readTripletVector("t1_divergence").keys;
    keys.M = 0;
    loadKeys(rig.session.generator, keys);
    rig.terminal.typeAfterPolls(1000, "x");
    try {
        runNegativeStreamCheck(rig.session);
        ADD_FAILURE() << "the failure did not propagate";
    } catch (const RuntimeFailure& failure) {
        EXPECT_STREQ("Division by zero", failure.what());
    }
    EXPECT_EQ(0, rig.terminal.bells);
}

}  // namespace
}  // namespace qv
