// The negative stream check in a real terminal: the counts grow on the screen while the
// loop runs, a key ends it, and a further key returns to the menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/terminal/Steps.hpp"
#include "support/terminal/Tmux.hpp"

namespace qv::e2e {
namespace {

// The count shown after "Iterations = " on row 10, or -1 when the row does not show one.
double shownIterations(Tmux& t) {
    const std::string row = t.row(10);
    const std::string lead = "         Iterations = ";
    if (row.compare(0, lead.size(), lead) != 0) return -1;
    try {
        return std::stod(row.substr(lead.size()));
    } catch (...) {
        return -1;
    }
}

TEST(NegativeCheckE2e, CountsGrowOnScreenUntilAKeyIsPressed) {
    Tmux t;
    startToTheShortMenu(t);
    enterKeysAtTheKeyboard(t, kEverydayKeys);

    t.type("6");
    ASSERT_TRUE(t.waitForRow(5, "    Now Checking For Negative Stream Errors")) << t.dump();
    ASSERT_TRUE(t.waitForRow(25, "{Press Any Key To End}")) << t.dump();
    ASSERT_TRUE(t.waitFor([&](const std::vector<std::string>&) { return shownIterations(t) > 0; })) << t.dump();
    const double first = shownIterations(t);
    // The screen keeps up with the loop: a later look shows a larger count.
    ASSERT_TRUE(t.waitFor([&](const std::vector<std::string>&) { return shownIterations(t) > first; })) << t.dump();
    EXPECT_EQ("         Errors     =  0", t.row(12).substr(0, 24));

    t.type("x");
    ASSERT_TRUE(t.waitForRow(25, "{Press Any Key To Return}")) << t.dump();
    const std::string result = t.row(17);
    EXPECT_EQ("         There Were No Errors In ", result.substr(0, 33)) << t.dump();
    EXPECT_NE(std::string::npos, result.find("  Iterations")) << t.dump();
    // The result is the final count: at least what row 10 showed last.
    EXPECT_GE(std::stod(result.substr(33)), shownIterations(t));

    t.type("y");
    ASSERT_TRUE(t.waitForRow(25, "{Press 1,...7}")) << t.dump();
    leave(t);
    EXPECT_EQ(0, t.bells());
}

}  // namespace
}  // namespace qv::e2e
