// The habits of terminals today, in a real one: a paste, a suspend, the locale.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/terminal/Steps.hpp"
#include "support/terminal/Tmux.hpp"

namespace qv::e2e {
namespace {

// The process's state letter in /proc ('T' stopped, 'S' sleeping, ...), or 0.
char processState(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

bool waitForState(int pid, char state, double seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (processState(pid) == state) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

const std::string kOncePastedAtTheMenu = "see https://example.org/doc 7 years ago";

// The line that once chose Exit with its 7 and confirmed it with the y of "years": at the menu
// it does nothing, and the program goes on; in a line being edited it is typed.
TEST(Paste, AtTheMenuItDoesNothingAndInALineItIsTyped) {
    Tmux t;
    startToTheShortMenu(t);
    EXPECT_TRUE(t.waitForOutput("\x1b[?2004h")) << "bracketed paste not asked for";
    const auto menu = t.screen();
    const int bellsBefore = t.bells();
    t.paste(kOncePastedAtTheMenu);
    ASSERT_TRUE(t.waitForBells(bellsBefore + 1)) << t.dump();
    EXPECT_FALSE(t.exited()) << t.dump();
    EXPECT_EQ(menu, t.screen()) << t.dump();

    startKeyEntry(t, "k");
    ASSERT_TRUE(t.waitFor("Key   M     = ?")) << t.dump();
    t.paste("2147483647\n");
    ASSERT_TRUE(t.waitFor("Key   M     = ? 2147483647")) << t.dump();
    // The line end in the paste pressed no Enter: the next prompt comes only with a key.
    EXPECT_EQ(std::string::npos, t.dump().find("Key   O")) << t.dump();
    t.press("Enter");
    ASSERT_TRUE(t.waitFor("Key   O     = ?")) << t.dump();
    EXPECT_FALSE(t.exited());
    t.press("C-c");
    ASSERT_TRUE(t.waitForExit()) << t.dump();
    EXPECT_EQ(130, t.exitStatus());
    EXPECT_TRUE(t.waitForOutput("*Break*", "\x1b[?2004l")) << "bracketed paste left on";
}

// The window says the program's name while it runs, and the title it had is given back at
// the end, whichever way the run ends.
TEST(WindowTitle, IsTheProgramsNameWhileItRunsAndTheOldOneAfter) {
    for (const std::string way : {"menu 7", "Ctrl+C"}) {
        SCOPED_TRACE(way);
        Tmux t;
        ASSERT_TRUE(t.waitFor("Do You Have A Color Monitor [ Y / N ] ?")) << t.dump();
        EXPECT_EQ("quenvarlith", t.title());
        EXPECT_TRUE(t.waitForOutput("\x1b[22;0t")) << "the old title not kept";
        startToTheShortMenu(t);
        if (way == "Ctrl+C") {
            t.press("C-c");
        } else {
            t.type("7");
            ASSERT_TRUE(t.waitFor("Are You Sure That You Want To Leave")) << t.dump();
            t.type("y");
        }
        ASSERT_TRUE(t.waitForExit()) << t.dump();
        EXPECT_TRUE(t.waitForOutput("\x1b[23;0t")) << "the old title not given back";
        EXPECT_NE("quenvarlith", t.title());
    }
}

// The menu's text as the colour answer and the terminal have it: the PC's own yellow on blue
// where the terminal has direct colour, its palette entries otherwise, and on a monochrome
// display underlined normal text in place of blue on black.
TEST(Colours, TheMenuInEachForm) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> environment;
        const char* answer;
        std::string pen, notPen;
    };
    const Case cases[] = {
        {"direct colour", {{"COLORTERM", "truecolor"}}, "y", "38;2;255;255;85;48;2;0;0;170m", "\x1b[93;44m"},
        {"chosen exact", {{"QUENVARLITH_COLOURS", "exact"}}, "y", "38;2;255;255;85;48;2;0;0;170m", "\x1b[93;44m"},
        {"palette", {{"COLORTERM", "truecolor"}, {"QUENVARLITH_COLOURS", "terminal"}}, "y", "\x1b[93;44m", "38;2;"},
        {"monochrome", {}, "n", "\x1b[0;4;37;40m", "\x1b[34;40m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TmuxOptions options;
        options.environment = c.environment;
        Tmux t(options);
        ASSERT_TRUE(t.waitFor("Do You Have A Color Monitor [ Y / N ] ?")) << t.dump();
        t.type(c.answer);
        ASSERT_TRUE(t.waitFor("{Press Any Key When Ready}")) << t.dump();
        t.type(" ");
        ASSERT_TRUE(t.waitForRow(25, "{Press 1 Or 7}")) << t.dump();
        const std::string out = t.output();
        const std::size_t menu = out.rfind("Please Select");
        ASSERT_NE(std::string::npos, menu);
        EXPECT_NE(std::string::npos, out.find(c.pen)) << out.substr(menu > 200 ? menu - 200 : 0, 400);
        EXPECT_EQ(std::string::npos, out.find(c.notPen, out.find("Press Any Key When Ready")));
        t.press("C-c");
        ASSERT_TRUE(t.waitForExit()) << t.dump();
    }
}

// A Latin-1 locale of the test's own (localedef into a directory LOCPATH names), so nothing of
// the system's changes; "" when it cannot be made.
std::string latin1Locales(const std::string& directory) {
    const PipedRun made = runPiped({"localedef", "-i", "en_US", "-f", "ISO-8859-1", directory + "/en_US.ISO-8859-1"}, 60);
    return made.status == 0 ? directory : "";
}

// Outside a UTF-8 locale every cell is one character of the locale's set: under LANG=C the
// accented name is plain ASCII in its column and nothing beyond ASCII is written; under
// Latin-1 the é is Latin-1's own byte. Lines go through the line-drawing set either way.
TEST(Locale, TheListingInTheLocalesCharacterSet) {
    WorkDirectory dir;
    ASSERT_FALSE(dir.path.empty());
    dir.put("caf\xc3\xa9.key", "not keys");
    const std::string locales = latin1Locales(dir.path);
    ASSERT_FALSE(locales.empty()) << "localedef cannot make en_US.ISO-8859-1 (tools/install-deps test installs locales)";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> environment;
        std::string shown;  // the name as the output has it
    };
    const Case cases[] = {
        {"LANG=C", {{"LC_ALL", ""}, {"LC_CTYPE", ""}, {"LANG", "C"}}, "cafe    .key"},
        {"LC_ALL=C", {{"LC_ALL", "C"}, {"LANG", "C.UTF-8"}}, "cafe    .key"},
        {"Latin-1", {{"LC_ALL", "en_US.ISO-8859-1"}, {"LOCPATH", locales}}, "caf\xe9    .key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TmuxOptions options = inDirectory(dir.path);
        options.environment = c.environment;
        Tmux t(options);
        startToTheShortMenu(t);
        askForAKeyFileOnC(t);
        ASSERT_TRUE(t.waitForOutput(c.shown)) << t.dump();
        const std::string out = t.output();
        EXPECT_EQ(std::string::npos, out.find("caf\xc3\xa9")) << "UTF-8 written to a terminal that is not";
        if (c.shown.find('\xe9') == std::string::npos) {
            EXPECT_TRUE(std::none_of(out.begin(), out.end(), [](char b) { return static_cast<unsigned char>(b) >= 0x80; }))
                << "beyond ASCII under the C locale";
            // In ASCII the name keeps its column: the listing row as any 8.3 name's.
            EXPECT_TRUE(t.waitFor(".           <DIR> ..          <DIR> cafe    .key")) << t.dump();
        }
        t.press("C-c");
        ASSERT_TRUE(t.waitForExit()) << t.dump();
    }
}

// Stopped (as Ctrl+Z or kill -TSTP stops it) the program gives the terminal back; going on in
// the background it waits, stopped, without touching the terminal; brought to the foreground
// it takes the terminal back, draws the whole screen again and reads keys as before.
TEST(Suspend, GivesTheTerminalBackAndOnFgDrawsTheWholeScreenAgain) {
    TmuxOptions options;
    options.jobControl = true;
    Tmux t(options);
    startToTheShortMenu(t);
    const auto menu = t.screen();
    ASSERT_EQ(0, ::kill(t.pid(), SIGTSTP));
    ASSERT_TRUE(waitForState(t.pid(), 'T')) << "not stopped";
    EXPECT_TRUE(t.waitForOutput("{Press 1 Or 7}", "\x1b[?2004l\x1b[23;0t\x1b[0m\x1b[?25h")) << "terminal not given back";
    // The shell would use the terminal meanwhile: a reset leaves it blank.
    t.resetTerminal();
    ASSERT_TRUE(t.waitFor([](const std::vector<std::string>& rows) {
        for (const auto& r : rows)
            if (r.find_first_not_of(' ') != std::string::npos) return false;
        return true;
    })) << t.dump();

    // Going on in the background, it stops again before it writes anything.
    const std::size_t before = t.output().size();
    ASSERT_EQ(0, ::kill(t.pid(), SIGCONT));
    ASSERT_TRUE(waitForState(t.pid(), 'T')) << "went on in the background";
    EXPECT_EQ(before, t.output().size()) << t.output().substr(before);

    t.foreground();
    ASSERT_TRUE(t.waitFor([&](const std::vector<std::string>& rows) { return rows == menu; })) << t.dump();
    EXPECT_TRUE(t.waitForOutput("\x1b[?2004l", "\x1b[?2004h")) << "bracketed paste not taken back";
    t.type("7");
    ASSERT_TRUE(t.waitFor("Are You Sure That You Want To Leave")) << t.dump();
    t.type("y");
    ASSERT_TRUE(t.waitForExit()) << t.dump();
    EXPECT_EQ(0, t.exitStatus());
    EXPECT_TRUE(cookedModes(t.modesAfterExit())) << t.modesAfterExit();
}

// Work under way goes on where it stood: the negative check, stopped and brought back, is drawn
// again with its count where it was and counts on (never from the start again).
TEST(Suspend, TheCheckLoopGoesOnWhereItStood) {
    TmuxOptions options;
    options.jobControl = true;
    Tmux t(options);
    startToTheShortMenu(t);
    enterKeysAtTheKeyboard(t, kEverydayKeys);
    const auto iterations = [&] {
        const std::string row = t.row(10), lead = "         Iterations = ";
        if (row.compare(0, lead.size(), lead) != 0) return -1.0;
        try {
            return std::stod(row.substr(lead.size()));
        } catch (...) {
            return -1.0;
        }
    };
    t.type("6");
    ASSERT_TRUE(t.waitFor([&](const std::vector<std::string>&) { return iterations() > 0; })) << t.dump();
    ASSERT_EQ(0, ::kill(t.pid(), SIGTSTP));
    ASSERT_TRUE(waitForState(t.pid(), 'T')) << "not stopped";
    const double stoppedAt = iterations();
    t.resetTerminal();
    ASSERT_TRUE(t.waitFor([&](const std::vector<std::string>&) { return iterations() < 0; })) << t.dump();
    t.foreground();
    ASSERT_TRUE(t.waitForRow(5, "    Now Checking For Negative Stream Errors")) << t.dump();
    ASSERT_TRUE(t.waitForRow(25, "{Press Any Key To End}")) << t.dump();
    ASSERT_TRUE(t.waitFor([&](const std::vector<std::string>&) { return iterations() >= 0; })) << t.dump();
    EXPECT_GE(iterations(), stoppedAt) << "counted from the start again";
    ASSERT_TRUE(t.waitFor([&](const std::vector<std::string>&) { return iterations() > stoppedAt; })) << t.dump();
    t.type("x");
    ASSERT_TRUE(t.waitForRow(25, "{Press Any Key To Return}")) << t.dump();
    t.press("C-c");
    ASSERT_TRUE(t.waitForExit()) << t.dump();
    EXPECT_EQ(130, t.exitStatus());
}

// Started in the background, it waits, stopped, without a byte to the terminal (no question,
// no mode changed) until fg brings it to the foreground; then it starts as ever.
TEST(Suspend, StartedInTheBackgroundItWaitsForTheForeground) {
    TmuxOptions options;
    options.jobControl = true;
    options.inTheBackground = true;
    Tmux t(options);
    ASSERT_TRUE(waitForState(t.pid(), 'T')) << "not stopped in the background";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(std::string::npos, t.output().find("\x1b[")) << "wrote to the terminal from the background";
    EXPECT_EQ('T', processState(t.pid()));
    t.foreground();
    startToTheShortMenu(t);
    t.press("C-c");
    ASSERT_TRUE(t.waitForExit()) << t.dump();
    EXPECT_EQ(130, t.exitStatus());
    EXPECT_TRUE(cookedModes(t.modesAfterExit())) << t.modesAfterExit();
}

// Ctrl+Z typed stops it the same way.
TEST(Suspend, CtrlZStopsItAndFgBringsItBack) {
    TmuxOptions options;
    options.jobControl = true;
    Tmux t(options);
    startToTheShortMenu(t);
    t.press("C-z");
    ASSERT_TRUE(waitForState(t.pid(), 'T')) << "not stopped";
    t.foreground();
    ASSERT_TRUE(waitForState(t.pid(), 'S')) << "not going on";
    t.type("7");
    ASSERT_TRUE(t.waitFor("Are You Sure That You Want To Leave")) << t.dump();
    t.press("C-c");
    ASSERT_TRUE(t.waitForExit()) << t.dump();
    EXPECT_EQ(130, t.exitStatus());
}

}  // namespace
}  // namespace qv::e2e
