// How a run ends other than by the exit screen: a failure outside the trap, and Ctrl+C
// while the program is busy computing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/checks/Eventually.hpp"
#include "support/terminal/Steps.hpp"
#include "support/terminal/Tmux.hpp"

namespace qv::e2e {
namespace {

double cpuSeconds(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long ticks = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stol(field);
    return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

TEST(Ending, FailureBeforeTheTrapIsArmedEndsWithItsMessage) {
    Tmux t;
    // M = 0: the warm-up before the command divides by it; no listing has armed the trap.
    startToTheShortMenu(t);
    enterKeysAtTheKeyboard(t, {"0", "10", "28", "2.5", "0.01", "1000", "500", "-100", "1", "16"});
    t.type("6");
    ASSERT_TRUE(t.waitForExit()) << t.dump();
    EXPECT_EQ(1, t.exitStatus());
    EXPECT_TRUE(t.waitFor([](const std::vector<std::string>& rows) {
        for (const auto& r : rows)
            if (r.rfind("Division by zero ", 0) == 0 && r.find_first_not_of(' ', 16) == std::string::npos) return true;
        return false;
    })) << t.dump();
    EXPECT_TRUE(t.waitForOutput("Division", "\x1b[0m\x1b[?25h")) << "terminal not restored";
}

TEST(Ending, CtrlCBreaksOffALongComputation) {
    Tmux t;
    // A warm-up of 10^12 steps: the program computes for hours unless broken off.
    startToTheShortMenu(t);
    enterKeysAtTheKeyboard(t, {"1000003", "10", "28", "3", "0.001", "500", "300", "100", "1E12", "16"});
    t.type("6");
    const int pid = t.pid();
    ASSERT_GT(pid, 0);
    const double before = cpuSeconds(pid);
    // Busy for a noticeable while: its processor time grows.
    ASSERT_TRUE(test::eventually([&] { return cpuSeconds(pid) >= before + 0.3; }, 10)) << "the program is not computing";
    ASSERT_FALSE(t.exited());
    t.press("C-c");
    ASSERT_TRUE(t.waitForExit()) << t.dump();
    EXPECT_EQ(130, t.exitStatus());
    EXPECT_TRUE(t.waitFor("*Break*")) << t.dump();
}

}  // namespace
}  // namespace qv::e2e
