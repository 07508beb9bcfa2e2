// The habits of terminals today, in a real one: a paste, a suspend, the locale.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "support/terminal/Steps.hpp"
#include "support/terminal/Tmux.hpp"

namespace qv::e2e {
namespace {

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

}  // namespace
}  // namespace qv::e2e
