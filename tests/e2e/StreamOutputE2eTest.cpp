// The number stream output in a real terminal: a key set typed in, a continuous report of
// 150 lines written to the start directory, and the file holding exactly the lines the
// generator gives after the menu's warm-up and the command's own.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/Generator.hpp"
#include "engine/KeySet.hpp"
#include "formats/NumberStreamReport.hpp"
#include "support/terminal/Steps.hpp"
#include "support/terminal/Tmux.hpp"
#include "support/vectors/SampleKeys.hpp"

namespace qv::e2e {
namespace {

TEST(StreamOutputE2e, ContinuousReportOfTypedKeysIsWrittenAndTheMenuReturns) {
    WorkDirectory dir;
    ASSERT_FALSE(dir.path.empty());
    Tmux t(inDirectory(dir.path));
    startToTheShortMenu(t);
    enterKeysAtTheKeyboard(t, {"2147483647", "10", "28", "2.6666666667", ".01", "1000000007", "999999937",
                               "123456789", "3", "16"});

    t.type("5");
    ASSERT_TRUE(t.waitFor("On What Drive Do You Wish To Store The Output?")) << t.dump();
    t.type("c");
    ASSERT_TRUE(t.waitFor("What Is The File Name You Wish To Use [name.Ext]  ? ")) << t.dump();
    t.type("report.txt");
    t.press("Enter");
    ASSERT_TRUE(t.waitFor("Do You Wish The File To Be Paginated For Printing [ Y / N ] ?")) << t.dump();
    t.type("n");
    ASSERT_TRUE(t.waitFor("How Many Number Groups Would You Like To Be Able To Examine")) << t.dump();
    t.type("150");
    t.press("Enter");
    // No closing message: the command goes straight back to the menu (row 25 kept its hint
    // all along, so the menu is known by its title).
    ASSERT_TRUE(t.waitForRow(2, "    Please Select: ")) << t.dump();
    EXPECT_EQ("{Press 1,...7}", t.row(25).substr(0, 14)) << t.dump();

    const std::string written = dir.get("report.txt");
    ASSERT_FALSE(written.empty());

    // The expected report from the same keys: the menu's warm-up, the command's own, then
    // one line per step; the time line is the clock's and is compared by shape only.
    KeySet keys = sampleKeys();
    keys.Begin = 3;
    GeneratorState g;
    loadKeys(g, keys);
    warmUp(g);
    warmUp(g);
    std::ostringstream expected;
    writeContinuousTitle(expected, 150, "hh:mm:ss", "mm-dd-yyyy");
    for (int i = 0; i < 150; ++i) {
        step(g);
        writeNumberLine(expected, g.X / g.M, g.Y / g.M, g.Z / g.M);
    }
    const std::string want = expected.str();
    const std::size_t wantSecond = want.find("\r\n") + 2, gotSecond = written.find("\r\n") + 2;
    EXPECT_EQ(want.substr(0, wantSecond), written.substr(0, gotSecond));
    const std::size_t wantThird = want.find("\r\n", wantSecond) + 2;
    const std::size_t gotThird = written.find("\r\n", gotSecond) + 2;
    EXPECT_EQ(want.substr(wantThird), written.substr(gotThird));
    const std::string timeLine = written.substr(gotSecond, gotThird - gotSecond);
    EXPECT_EQ(" At ", timeLine.substr(0, 4));
    EXPECT_EQ(std::string(" At hh:mm:ss On mm-dd-yyyy\r\n").size(), timeLine.size()) << timeLine;

    leave(t);
}

}  // namespace
}  // namespace qv::e2e
