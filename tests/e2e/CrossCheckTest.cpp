// tools/cross-check's command line: what it refuses it refuses with its usage, before it
// looks for a compiler or builds anything. And its comparisons: a qvtool that differs from
// the native one in nothing but how it exits is caught.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/terminal/Tmux.hpp"

namespace qv::e2e {
namespace {

TEST(CrossCheck, RefusesAnOptionWithoutItsValueOrUnknownWithItsUsage) {
    struct Case {
        std::vector<std::string> arguments;
        std::string reason;
    };
    const Case cases[] = {
        {{"--native"}, "cross-check: --native needs a value\n"},
        {{"--jobs"}, "cross-check: --jobs needs a value\n"},
        {{"--native", "build/qvtool", "--jobs"}, "cross-check: --jobs needs a value\n"},
        {{"--fast"}, "cross-check: unknown option --fast\n"},
        {{"--compare"}, "cross-check: --compare needs a value\n"},
        {{"--compare", "build/qvtool"}, "cross-check: --compare takes NAME=COMMAND\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::vector<std::string> argv = {"/bin/bash", std::string(QV_SOURCE_DIR) + "/tools/cross-check"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const PipedRun r = runPiped(argv);
        EXPECT_EQ(2, r.status) << r.err;
        EXPECT_EQ("", r.out);
        EXPECT_EQ(c.reason + "usage: tools/cross-check [--native QVTOOL] [--jobs N] [--compare NAME=COMMAND] [TARGET...]   (tools/cross-check --help)\n",
                  r.err);
    }
}

// The native qvtool compared with itself under another name, through a script that runs it
// and then exits as the case says: as it did (the check passes), or with 0 whatever happened
// (a division by zero in the warm-up and an overflow end the native run with 1).
TEST(CrossCheck, ASideThatExitsOtherwiseFailsTheCheckThoughItsOutputIsTheSame) {
    struct Case {
        std::string name, exit;
        int status;
        std::string said;
    };
    const Case cases[] = {
        {"same", "exit $?", 0, "== cross check passed: same"},
        {"exits-0", "exit 0", 1, "FAIL: exits-0 stream 0 10 28 2.6666666667 0.01 500 300 100 1 16: exit status 1 against 0"},
    };
    char pattern[] = "/tmp/qv-cross-check-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(pattern));
    const std::string dir = pattern;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = dir + "/" + c.name;
        std::ofstream(script) << "#!/bin/sh\n\"" << QV_BINARY_DIR << "/qvtool\" \"$@\"\n" << c.exit << "\n";
        ASSERT_EQ(0, ::chmod(script.c_str(), 0755));
        const PipedRun r = runPiped({"/usr/bin/env", "STEPS=300", "TMPDIR=" + dir, "/bin/bash",
                                     std::string(QV_SOURCE_DIR) + "/tools/cross-check", "--native",
                                     std::string(QV_BINARY_DIR) + "/qvtool", "--compare", c.name + "=" + script},
                                    120);
        EXPECT_EQ(c.status, r.status) << r.err;
        EXPECT_NE(std::string::npos, (r.out + r.err).find(c.said)) << r.out << r.err;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qv::e2e
