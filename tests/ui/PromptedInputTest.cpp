/*
 * Feeds typed lines to inputNumber and inputText and checks the value returned and the rows left
 * on the screen. Both write the prompt with "? " and repeat it after a refused line until one is
 * accepted. A test of a refusal therefore has to queue a good line behind the bad one before it
 * makes the call.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/Keys.hpp"
#include "support/rigs/TestRig.hpp"
#include "ui/PromptedInput.hpp"

namespace qv {
namespace {

TEST(PromptedNumber, RefusedLineLeavesAnEmptyRowThenRedoAndThePromptAgain) {
    TestRig rig;
    rig.console.locate(11, 1);
    rig.typeLine("abc");
    rig.typeLine("12.5");
    EXPECT_EQ(12.5, inputNumber(rig.console, "     Key   M     = "));
    EXPECT_EQ("     Key   M     = ? abc", rig.trimmedRow(11));
    EXPECT_EQ("", rig.trimmedRow(12));
    EXPECT_EQ("Redo from start", rig.trimmedRow(13));
    EXPECT_EQ("     Key   M     = ? 12.5", rig.trimmedRow(14));
    // The accepted line's own line end leaves the cursor at the start of the next row.
    EXPECT_EQ(15, rig.console.row());
    EXPECT_EQ(1, rig.console.column());
}

// An empty or blank line is accepted as 0, while a comma or trailing letters refuse the whole
// line, with no leading part taken as the number.
TEST(PromptedNumber, AcceptsOrRefusesLinesByTheTypedNumberRules) {
    struct Case {
        const char* line;
        bool accepted;
        double value;
    } const cases[] = {
        {"", true, 0},        {"  ", true, 0},   {"42", true, 42},   {" -3.5 ", true, -3.5},
        {"1E3", true, 1000},  {"abc", false, 0}, {"1,2", false, 0}, {"12x", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("line [") + c.line + "]");
        TestRig rig;
        rig.typeLine(c.line);
        rig.typeLine("7");  // answers the repeated prompt of a refused line
        // 7 is none of the accepted values, so getting it back proves that the first line was
        // refused.
        EXPECT_EQ(c.accepted ? c.value : 7.0, inputNumber(rig.console, "N"));
        EXPECT_EQ(c.accepted ? "" : "Redo from start", rig.trimmedRow(3));
    }
}

TEST(PromptedNumber, TooLargeANumberWritesOverflowBeforeRedo) {
    TestRig rig;
    // D is read as an exponent letter, and 1E999 is beyond the largest double, about 1.8E308.
    rig.typeLine("1D999");
    rig.typeLine("1");
    EXPECT_EQ(1.0, inputNumber(rig.console, "Count"));
    // The typed line's own line end, then a line end and "Overflow", then the refusal.
    EXPECT_EQ("Count? 1D999", rig.trimmedRow(1));
    EXPECT_EQ("", rig.trimmedRow(2));
    EXPECT_EQ("Overflow", rig.trimmedRow(3));
    EXPECT_EQ("Redo from start", rig.trimmedRow(4));
    EXPECT_EQ("Count? 1", rig.trimmedRow(5));
}

TEST(PromptedNumber, RedoNearTheBottomScrollsTheScreen) {
    TestRig rig;
    rig.console.locate(25, 1);
    rig.console.print("{hint}");
    rig.console.locate(23, 1);
    rig.typeLine("x");
    rig.typeLine("5");
    EXPECT_EQ(5.0, inputNumber(rig.console, "N"));
    // Three of the line ends fall on row 24 and scroll; row 25 keeps its hint.
    EXPECT_EQ(3, rig.console.scrollCount());
    EXPECT_EQ("N? x", rig.trimmedRow(20));
    EXPECT_EQ("", rig.trimmedRow(21));
    EXPECT_EQ("Redo from start", rig.trimmedRow(22));
    EXPECT_EQ("N? 5", rig.trimmedRow(23));
    EXPECT_EQ("", rig.trimmedRow(24));
    EXPECT_EQ("{hint}", rig.trimmedRow(25));
}

TEST(PromptedText, CommaOutsideQuotesIsRefusedAndInsideQuotesReturned) {
    TestRig rig;
    rig.typeLine("Smith, John");
    rig.typeLine("\"Smith, John\"");
    // The quotes are stripped from the value but stay in the echo on row 4.
    EXPECT_EQ("Smith, John", inputText(rig.console, "Name"));
    EXPECT_EQ("Name? Smith, John", rig.trimmedRow(1));
    EXPECT_EQ("", rig.trimmedRow(2));
    EXPECT_EQ("Redo from start", rig.trimmedRow(3));
    EXPECT_EQ("Name? \"Smith, John\"", rig.trimmedRow(4));
}

TEST(PromptedText, PlainTextKeepsItsCaseAndLosesTrailingBlanks) {
    TestRig rig;
    rig.typeLine("  c:keys.txt  ");
    // Leading blanks are dropped too.
    EXPECT_EQ("c:keys.txt", inputText(rig.console, "File"));
}

TEST(PromptedText, PromptIsWrittenWithoutTheFitRule) {
    TestRig rig;
    rig.console.locate(1, 75);
    rig.typeLine("ok");
    EXPECT_EQ("ok", inputText(rig.console, "Name"));
    // "Name? " is 6 characters and fills columns 75 to 80 exactly, so the typed text starts on row
    // 2.
    EXPECT_EQ("Name? ", rig.row(1).substr(74));
    EXPECT_EQ("ok", rig.trimmedRow(2));
    EXPECT_EQ(3, rig.console.row());
}

TEST(PromptedText, CtrlCIsNotARefusalButABreak) {
    TestRig rig;
    rig.type("ab");
    rig.typeKey(kCtrlC);
    // Nothing is queued after Ctrl+C: had it been ignored or refused, the script would run out and
    // a different exception would arrive.
    EXPECT_THROW(inputText(rig.console, "Name"), RunBroken);
    EXPECT_EQ("Name? ab*Break*", rig.shownRow(1));
    EXPECT_EQ("", rig.shownRow(2)) << "no Redo from start";
    EXPECT_EQ(0, rig.terminal.bells);
}

}  // namespace
}  // namespace qv
