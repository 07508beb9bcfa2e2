// Ctrl+C where the screen is busy, on a terminal that shows sixel images (played by the test,
// as tmux shows none and does not report sixel scrolling): the terminal is left as it was
// found, and "*Break*" stands on the text screen where the program's cursor is. And Ctrl+C
// while a line is being typed, with the failure trap armed or not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/terminal/ScriptedTerminal.hpp"
#include "support/terminal/Steps.hpp"

namespace qv::e2e {
namespace {


// The row (from 1) holding the text, or 0.
int rowWith(const std::vector<std::string>& screen, const std::string& text) {
    for (std::size_t r = 0; r < screen.size(); ++r)
        if (screen[r].find(text) != std::string::npos) return static_cast<int>(r) + 1;
    return 0;
}

TEST(BreakE2e, CtrlCOnTheGraphicsScreenLeavesSixelScrollingAsFoundAndBreakOnTheTextScreen) {
    for (const bool setBefore : {false, true}) {
        SCOPED_TRACE(setBefore ? "sixel scrolling found off" : "sixel scrolling found on");
        ScriptedTerminal t({.sixelScrollingSet = setBefore});
        const std::string before = t.sixelScrollingReport();
        startToTheShortMenu(t);
        enterKeysAtTheKeyboard(t, kEverydayKeys);
        startTheHistogram(t, '1');
        // The histogram runs: frames keep coming.
        ASSERT_TRUE(t.waitFor([&](const std::vector<std::string>&) { return t.images() >= 3; })) << t.dump();
        ASSERT_TRUE(t.pictureShown());

        t.press("C-c");
        ASSERT_TRUE(t.waitForExit()) << t.dump();
        EXPECT_EQ(130, t.exitStatus());
        EXPECT_EQ(before, t.sixelScrollingReport()) << "sixel scrolling is not as it was found";
        EXPECT_FALSE(t.pictureShown()) << "the picture stayed over the text";
        // The text screen behind the picture, and the words after its last line, where the
        // cursor stood (the way out moves everything up one row).
        const std::vector<std::string> screen = t.screen();
        const int hint = rowWith(screen, "    Press Any Key To Begin, And Any Key To End");
        ASSERT_GT(hint, 0) << t.dump();
        EXPECT_EQ(hint - 5, rowWith(screen, "         Section              3")) << t.dump();
        ASSERT_LT(hint, 25);
        EXPECT_EQ(0u, screen[hint].find("*Break*")) << t.dump();
    }
}

TEST(BreakE2e, CtrlCInTheNegativeStreamCheckStandsAfterTheCountsNotOverThem) {
    ScriptedTerminal t({});
    startToTheShortMenu(t);
    enterKeysAtTheKeyboard(t, kEverydayKeys);
    t.type("6");
    ASSERT_TRUE(t.waitFor("Iterations =  ")) << t.dump();
    t.press("C-c");
    ASSERT_TRUE(t.waitForExit()) << t.dump();
    EXPECT_EQ(130, t.exitStatus());
    const std::vector<std::string> screen = t.screen();
    const int iterations = rowWith(screen, "         Iterations = ");
    ASSERT_GT(iterations, 0) << t.dump();
    // The count is whole: its digits and blanks, nothing written over it.
    const std::string count = screen[iterations - 1].substr(23);
    const auto digits = count.find_first_not_of("0123456789");
    EXPECT_GT(digits, 0u) << t.dump();
    EXPECT_EQ(std::string(80 - 23 - digits, ' '), count.substr(digits)) << t.dump();
    // The words come after the last thing written: the error count.
    EXPECT_EQ("         Errors     =  0 *Break*", screen[iterations + 1].substr(0, 32)) << t.dump();
    EXPECT_EQ(iterations + 2, rowWith(screen, "*Break*")) << t.dump();
}

TEST(BreakE2e, CtrlCWhileALineIsTypedEndsTheRunWithBreakAfterTheTypedCharacters) {
    struct Case {
        const char* name;
        bool fromFile;  // the file dialogue: its listing arms the failure trap
        std::string prompt;
    };
    const Case cases[] = {
        {"a key value, the trap not armed", false, "Key   M     = ? "},
        {"a file name, after a listing armed the trap", true, "What File Would You Like To Use [ Filenam.Ext ] ? "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkDirectory dir;
        ASSERT_FALSE(dir.path.empty());
        Tmux t(inDirectory(dir.path));
        startToTheShortMenu(t);
        if (c.fromFile) askForAKeyFileOnC(t);
        else startKeyEntry(t, "k");
        ASSERT_TRUE(t.waitFor(c.prompt)) << t.dump();
        t.type("2147");
        ASSERT_TRUE(t.waitFor(c.prompt + "2147")) << t.dump();
        t.press("C-c");
        ASSERT_TRUE(t.waitForExit()) << t.dump();
        EXPECT_EQ(130, t.exitStatus());
        EXPECT_TRUE(t.waitFor(c.prompt + "2147*Break*")) << t.dump();
        EXPECT_EQ(0, rowWith(t.screen(), "Redo from start")) << t.dump();
        EXPECT_TRUE(t.waitForOutput("*Break*", "\x1b[0m\x1b[?25h")) << "terminal not restored after the break";
        EXPECT_TRUE(cookedModes(t.modesAfterExit())) << t.modesAfterExit();
    }
}

}  // namespace
}  // namespace qv::e2e
