// tools/cross-check's command line: what it refuses it refuses with its usage, before it
// looks for a compiler or builds anything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/terminal/Tmux.hpp"

namespace qv::e2e {
namespace {

// Runs the script with faulty options and expects status 2, nothing on standard output, and the
// reason followed by a single usage line on the error stream.
TEST(CrossCheck, RefusesAnOptionWithoutItsValueOrUnknownWithItsUsage) {
    struct Case {
        std::vector<std::string> arguments;
        std::string reason;
    };
    // The third row gives --native its value, so the script must read on and blame --jobs instead.
    const Case cases[] = {
        {{"--native"}, "cross-check: --native needs a value\n"},
        {{"--jobs"}, "cross-check: --jobs needs a value\n"},
        {{"--native", "build/qvtool", "--jobs"}, "cross-check: --jobs needs a value\n"},
        {{"--fast"}, "cross-check: unknown option --fast\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Bash is given the script's path in the source tree, so the file need not be executable.
        std::vector<std::string> argv = {"/bin/bash", std::string(QV_SOURCE_DIR) + "/tools/cross-check"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const PipedRun r = runPiped(argv);
        EXPECT_EQ(2, r.status) << r.err;
        EXPECT_EQ("", r.out);
        EXPECT_EQ(c.reason + "usage: tools/cross-check [--native QVTOOL] [--jobs N] [TARGET...]   (tools/cross-check --help)\n",
                  r.err);
    }
}

}  // namespace
}  // namespace qv::e2e
