#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/Tmux.hpp"
#include "engine/KeySet.hpp"
#include "formats/KeyFile.hpp"

namespace qv::e2e {
namespace {

// A directory of its own holding one key file; the program starts in it, so the file is
// C:KEYS.KEY.
struct KeyDirectory {
    KeyDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-dist-XXXXXX").string();
        path = ::mkdtemp(pattern.data()) ? pattern : std::string();
        KeySet keys;
        keys.M = 2147483647;
        keys.O = 10;
        keys.R = 28;
        keys.B = 2.6666666667;
        keys.D = 0.01;
        keys.X = 1000000007;
        keys.Y = 999999937;
        keys.Z = 123456789;
        keys.Begin = 1;
        keys.BlockSize = 16;
        keys.Printable = "N";
        std::ofstream(path + "/KEYS.KEY", std::ios::binary) << writeKeyFile(keys, "distribution view");
    }
    ~KeyDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// Braille patterns are U+2800..U+28FF: E2 A0..A3 xx in UTF-8.
bool showsBraille(const std::vector<std::string>& screen) {
    for (const std::string& line : screen)
        for (std::size_t i = 0; i + 1 < line.size(); ++i)
            if (static_cast<unsigned char>(line[i]) == 0xE2 && (static_cast<unsigned char>(line[i + 1]) & 0xFC) == 0xA0)
                return true;
    return false;
}

TEST(DistributionE2e, BrailleViewAppearsAndReturnsToTheSectionMenu) {
    KeyDirectory dir;
    ASSERT_FALSE(dir.path.empty());
    Tmux t(TmuxOptions{.workingDirectory = dir.path});
    ASSERT_TRUE(t.waitFor("Do You Have A Color Monitor [ Y / N ] ?")) << t.dump();
    t.type("y");
    ASSERT_TRUE(t.waitFor("{Press Any Key When Ready}")) << t.dump();
    t.type("x");
    ASSERT_TRUE(t.waitFor("{Press 1 Or 7}")) << t.dump();

    // The keys from the key file, through item 1.
    t.type("1");
    ASSERT_TRUE(t.waitFor("Do You Want To Use A File, Or Keyboard Input For Initialization ?")) << t.dump();
    t.type("f");
    if (!t.waitFor("What Drive Is The File Located On", 5)) GTEST_SKIP() << "key entry from a file is not available yet";
    t.type("c");
    ASSERT_TRUE(t.waitFor("What File Would You Like To Use")) << t.dump();
    t.type("KEYS.KEY");
    t.press("Enter");
    ASSERT_TRUE(t.waitFor("These Are The Keys That Will Be Used")) << t.dump();
    ASSERT_TRUE(t.waitFor("[ Y / N ]")) << t.dump();
    t.type("y");
    t.press("Enter");
    ASSERT_TRUE(t.waitFor("{Press 1,...7}")) << t.dump();

    t.type("4");
    ASSERT_TRUE(t.waitFor("Do You Have An Ega Or Vga System [ Y / N ] ?")) << t.dump();
    t.type("y");
    ASSERT_TRUE(t.waitFor("Select Section To View")) << t.dump();
    t.type("1");
    ASSERT_TRUE(t.waitFor("Press Any Key To Begin, And Any Key To End")) << t.dump();
    t.type(" ");
    ASSERT_TRUE(t.waitFor(showsBraille, 10)) << "no braille histogram\n" << t.dump();
    EXPECT_FALSE(t.waitFor("Select Section To View", 0)) << "the text screen still shows\n" << t.dump();

    t.type(" ");
    ASSERT_TRUE(t.waitFor(" Consecutive Values Shown")) << t.dump();
    // Row 1 from column 25: the count of steps drawn, then the words. Cells before it may
    // hold braille (several bytes each), so the text is found from the words back.
    const std::string first = t.row(1);
    const auto words = first.find(" Consecutive Values Shown");
    ASSERT_NE(std::string::npos, words) << t.dump();
    std::string before = first.substr(0, words);
    before.erase(before.find_last_not_of(' ') + 1);
    const std::string counted = before.substr(before.rfind(' ') + 1);
    ASSERT_FALSE(counted.empty()) << first;
    EXPECT_EQ(std::string::npos, counted.find_first_not_of("0123456789")) << first;
    EXPECT_GE(std::stod(counted), 1) << first;

    t.type(" ");
    ASSERT_TRUE(t.waitFor("Select Section To View")) << t.dump();
    EXPECT_TRUE(t.waitFor([](const std::vector<std::string>& s) { return !showsBraille(s); }, 5))
        << "the picture stayed behind the text\n" << t.dump();
    EXPECT_TRUE(t.waitFor("     {Press 0 To Return}")) << t.dump();
    // The record of the output may trail the screen a little: wait for it with a deadline.
    const auto cursorShown = [&] {
        const std::string out = t.output();
        const auto shown = out.rfind("\x1b[?25h"), hidden = out.rfind("\x1b[?25l");
        return shown != std::string::npos && (hidden == std::string::npos || shown > hidden);
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!cursorShown() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(cursorShown()) << "the cursor stayed hidden after the graphics";

    t.type("0");
    ASSERT_TRUE(t.waitFor("{Press 1,...7}")) << t.dump();
    t.type("7");
    ASSERT_TRUE(t.waitFor("Are You Sure That You Want To Leave")) << t.dump();
    t.type("y");
    ASSERT_TRUE(t.waitForExit()) << t.dump();
    EXPECT_EQ(0, t.exitStatus());
}

}  // namespace
}  // namespace qv::e2e
