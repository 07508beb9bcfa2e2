/*
 * Runs the program inside tmux and drives it as a user would, checking the screen, the bells, the
 * exit status and the raw output. The tests follow one path as far as they need it: colour
 * question, introduction, short menu, question on leaving. The program draws in its own time, so a
 * key that moves it on is sent only after a wait has seen the screen that takes it, and the screen
 * is read directly only after such a wait. Sizes below 80 x 25, signals and a start without a
 * terminal are covered too.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>

#include "support/terminal/Steps.hpp"
#include "support/terminal/Tmux.hpp"

namespace qv::e2e {
namespace {

// Kept without its indent, because some tests look for it anywhere on the screen and others add
// the nine blanks to check the whole row.
const std::string kColourQuestion = "Do You Have A Color Monitor [ Y / N ] ?";
const std::string kItem1 = "    Initialize  - Enter Keys     -----------------       1";
const std::string kItem7 = "    Exit To System     ---------------------------       7";

const std::string kLeaveQuestion = "Are You Sure That You Want To Leave - Quenvarlith -  [ Y / N ] ?";

// Starts the program and takes it to the short main menu.
void reachMenu(Tmux& t) {
    // A failed ASSERT_ returns from the function it stands in, which must therefore be void; the
    // dump shows the screen on which the walk stopped.
    ASSERT_TRUE(t.waitForRow(10, "         " + kColourQuestion)) << t.dump();
    t.type("y");
    ASSERT_TRUE(t.waitFor("Welcome To The - Quenvarlith - Program")) << t.dump();
    ASSERT_TRUE(t.waitForRow(25, " {Press Any Key When Ready}")) << t.dump();
    t.type("x");
    ASSERT_TRUE(t.waitForRow(25, "{Press 1 Or 7}")) << t.dump();
}

TEST(Startup, ColourQuestionIntroductionAndTheShortMenu) {
    Tmux t;
    ASSERT_TRUE(t.waitForRow(10, "         " + kColourQuestion)) << t.dump();
    EXPECT_TRUE(t.waitForRow(25, "{Press Y Or N}")) << t.dump();
    // Keys the question does not admit are ignored.
    t.type("q");
    // These keys are sent without a wait between them: the introduction that Y brings shows that
    // both were passed over, and the bell count at the end that they were passed over silently.
    t.press("F1");
    t.type("Y");
    ASSERT_TRUE(t.waitFor("Welcome To The - Quenvarlith - Program")) << t.dump();
    const std::string welcome = "                   Welcome To The - Quenvarlith - Program ";
    EXPECT_EQ(welcome, t.row(2).substr(0, welcome.size()));
    EXPECT_TRUE(t.waitForRow(21, " Carroll, Verhagen, And Wong. (Cryptologia Xvi #1 1992)")) << t.dump();
    EXPECT_TRUE(t.waitForRow(25, " {Press Any Key When Ready}")) << t.dump();
    // The colour answer shows: yellow (bright 93) on blue (44). tmux writes a colour where
    // it changes, so look at the whole screen.
    std::string coloured;
    // The lines are joined because a colour set on one line can carry over to later ones without
    // being written again.
    for (const auto& line : t.colouredScreen()) coloured += line + "\n";
    // Only the end of the escape sequence is looked for, so other attributes may stand before the
    // colour in the same sequence.
    EXPECT_NE(std::string::npos, coloured.find("93m")) << testing::PrintToString(coloured.substr(0, 200));
    EXPECT_NE(std::string::npos, coloured.find("44m")) << testing::PrintToString(coloured.substr(0, 200));

    t.press("Enter");
    ASSERT_TRUE(t.waitForRow(25, "{Press 1 Or 7}")) << t.dump();
    EXPECT_EQ("    Please Select: ", t.row(2).substr(0, 19));
    EXPECT_TRUE(t.waitForRow(4, kItem1)) << t.dump();
    EXPECT_TRUE(t.waitForRow(5, kItem7)) << t.dump();
    // An empty row 6 shows that the menu ends after its two items.
    EXPECT_TRUE(t.waitForRow(6, "")) << t.dump();
    EXPECT_EQ(0, t.bells());
    EXPECT_FALSE(t.exited());
}

TEST(Startup, MenuIgnoresOtherKeysAndLeavesWithSevenThenY) {
    Tmux t;
    reachMenu(t);
    // Taken before the stray keys, to be compared with the screen after them. 1 is left out of
    // those keys because the menu accepts it.
    const std::vector<std::string> menu = t.screen();
    for (const char* k : {"2", "3", "4", "5", "6", "0", "8", "a"}) t.type(k);
    for (const char* k : {"F1", "F10", "Escape", "Up", "DC"}) t.press(k);
    // The question that 7 brings proves every key before it was read and let go.
    t.type("7");
    ASSERT_TRUE(t.waitFor(kLeaveQuestion)) << t.dump();
    std::vector<std::string> now = t.screen();
    // Rows count from 1 and the vector from 0, so row 25 is now[24]. The comparison stops at row
    // 19 because the question itself appears on row 20.
    for (int row = 1; row <= 19; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(menu[row - 1], now[row - 1]);
    }
    EXPECT_EQ("{Press Y Or N}", now[24].substr(0, 14));
    // N goes back to the menu, which clears the question.
    t.type("n");
    ASSERT_TRUE(t.waitForRow(25, "{Press 1 Or 7}")) << t.dump();
    // The old question has to be gone before 7 is typed again, or the next wait could find it
    // instead of the new one.
    EXPECT_TRUE(t.waitForRow(20, "")) << t.dump();
    t.type("7");
    ASSERT_TRUE(t.waitFor(kLeaveQuestion)) << t.dump();
    t.type("Y");
    ASSERT_TRUE(t.waitForExit()) << t.dump();
    EXPECT_EQ(0, t.exitStatus());
    // The exit screen stays, one row higher: the cursor went below it for the shell.
    const auto last = t.screen();
    // Index 1 is the second row of the screen as it stands after the exit, already moved up by
    // one.
    EXPECT_EQ("     Thanks For Using Quenvarlith - Hope It Was Useful", last[1].substr(0, 54)) << t.dump();
    EXPECT_EQ("     Comments, Suggestions, And (Even) Complaints Are Encouraged.               ", last[7]) << t.dump();
    EXPECT_EQ("               {Freewill Gifts Are Greatly Appreciated}", last[8].substr(0, 55)) << t.dump();
    // The terminal is handed back with colours reset and the cursor shown.
    EXPECT_TRUE(t.waitForOutput("Appreciated}", "\x1b[0m\x1b[?25h")) << "terminal not restored";
    EXPECT_TRUE(cookedModes(t.modesAfterExit())) << t.modesAfterExit();
    // This sequence switches to the alternate screen, whose contents a terminal drops on return;
    // the closing text would then not stay for the user to read.
    EXPECT_EQ(std::string::npos, t.output().find("\x1b[?1049h")) << "alternate screen used";
}

TEST(Startup, CtrlCBreaksOffWhereverItIsPressed) {
    // menuSteps counts the screens passed before the break: 0 stays at the question, 1 answers it,
    // 2 also leaves the introduction.
    struct Case { const char* name; int menuSteps; };
    const Case cases[] = {{"at the colour question", 0}, {"at the introduction", 1}, {"at the menu", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tmux t;
        ASSERT_TRUE(t.waitFor(kColourQuestion)) << t.dump();
        if (c.menuSteps >= 1) {
            t.type("n");
            ASSERT_TRUE(t.waitFor("{Press Any Key When Ready}")) << t.dump();
        }
        if (c.menuSteps >= 2) {
            t.type(" ");
            ASSERT_TRUE(t.waitFor("{Press 1 Or 7}")) << t.dump();
        }
        t.press("C-c");
        ASSERT_TRUE(t.waitForExit()) << t.dump();
        // The shell convention for an end by SIGINT: 128 + 2.
        EXPECT_EQ(130, t.exitStatus());
        EXPECT_TRUE(t.waitFor("*Break*")) << t.dump();
        EXPECT_TRUE(t.waitForOutput("*Break*", "\x1b[0m\x1b[?25h")) << "terminal not restored after the break";
        EXPECT_TRUE(cookedModes(t.modesAfterExit())) << t.modesAfterExit();
    }
}

TEST(Startup, TerminationSignalRestoresTheTerminal) {
    Tmux t;
    ASSERT_TRUE(t.waitFor(kColourQuestion)) << t.dump();
    // The signal goes straight to the process, not through the keyboard as Ctrl-C does, so this is
    // a separate way out that must restore the terminal as well.
    ASSERT_EQ(0, ::kill(t.pid(), SIGTERM));
    ASSERT_TRUE(t.waitForExit()) << t.dump();
    // SIGTERM is 15, which makes the status 143.
    EXPECT_EQ(128 + SIGTERM, t.exitStatus());
    EXPECT_TRUE(t.waitForOutput("\x1b[0m\x1b[?25h")) << "terminal not restored";
    EXPECT_TRUE(cookedModes(t.modesAfterExit())) << t.modesAfterExit();
    // The question must still be readable after the end: restoring the terminal does not clear the
    // screen.
    EXPECT_TRUE(t.waitFor(kColourQuestion)) << "the last screen went away\n" << t.dump();
}

TEST(Startup, TooNarrowTerminalWaitsForTheFullSize) {
    TmuxOptions narrow;
    // One column short of the 80 needed, the nearest width that must be refused.
    narrow.columns = 79;
    Tmux t(narrow);
    ASSERT_TRUE(t.waitFor("at least 80 x 25")) << t.dump();
    EXPECT_FALSE(t.exited());
    t.resize(80, 25);
    ASSERT_TRUE(t.waitForRow(10, "         " + kColourQuestion)) << t.dump();
    EXPECT_TRUE(t.waitForRow(25, "{Press Y Or N}")) << t.dump();
    // The question is drawn by now, so one look with no waiting time is enough to show that the
    // message has gone.
    EXPECT_FALSE(t.waitFor("at least 80 x 25", 0)) << t.dump();
}

TEST(Startup, ShrinkingShowsTheMessageAndGrowingBackRedrawsTheScreen) {
    Tmux t;
    ASSERT_TRUE(t.waitForRow(10, "         " + kColourQuestion)) << t.dump();
    t.resize(70, 20);
    ASSERT_TRUE(t.waitFor("at least 80 x 25")) << t.dump();
    // The message also names the present size, so it must follow the resize.
    EXPECT_TRUE(t.waitFor("70 x 20")) << t.dump();
    t.resize(80, 25);
    ASSERT_TRUE(t.waitForRow(10, "         " + kColourQuestion)) << t.dump();
    EXPECT_TRUE(t.waitForRow(25, "{Press Y Or N}")) << t.dump();
    // The question alone would not prove a full redraw, since remains of the message could stand
    // on rows it does not use.
    EXPECT_TRUE(t.waitForRow(1, "")) << "the message was not cleared\n" << t.dump();
    // The program went on waiting for its answer all along.
    t.type("y");
    EXPECT_TRUE(t.waitFor("Welcome To The - Quenvarlith - Program")) << t.dump();
}

TEST(Startup, CharacterOutsideTheCodePageRingsTheBell) {
    Tmux t;
    ASSERT_TRUE(t.waitFor(kColourQuestion)) << t.dump();
    t.type("\u20ac");  // the euro sign: code page 437 has none
    // Waiting for the bell here ties it to the euro sign, before any other key is sent.
    ASSERT_TRUE(t.waitForBells(1)) << "no bell for a refused character";
    // A character it has (e acute) is a key like any other: the question ignores it quietly.
    t.type("\u00e9");
    t.type("y");
    ASSERT_TRUE(t.waitFor("Welcome To The - Quenvarlith - Program")) << t.dump();
    ASSERT_TRUE(t.waitForOutput("Welcome"));  // the record has caught up with the screen
    // The count is taken after y has been answered, so the e acute before it has been read too; a
    // bell for it would make this 2.
    EXPECT_EQ(1, t.bells());
}

TEST(Startup, WithoutATerminalItSaysSoAndEndsWithStatus2) {
    const PipedRun r = runWithoutTerminal();
    EXPECT_EQ(2, r.status);
    EXPECT_NE(std::string::npos, r.err.find("must both be a terminal")) << r.err;
    // One line end means the reason is given as a single line, with no usage text or second
    // message after it.
    EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
    EXPECT_EQ("", r.out);
}

}  // namespace
}  // namespace qv::e2e
