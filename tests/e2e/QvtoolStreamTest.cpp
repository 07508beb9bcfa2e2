#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/files/FileBytes.hpp"

namespace {

struct ToolRun {
    int status = -1;
    std::string out, err;
};

ToolRun qvtool(const std::string& arguments) {
    // ctest runs the tests of this program side by side: one file per process.
    const std::string errPath = ::testing::TempDir() + "qvtool_stream_err_" + std::to_string(::getpid()) + ".txt";
    ToolRun run;
    const std::string command = std::string(QV_BINARY_DIR) + "/qvtool " + arguments + " 2>" + errPath;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = qv::test::fileBytes(errPath);
    std::remove(errPath.c_str());
    return run;
}

// Both forms: the ten numbers, and a key file that qvtool keyfile made of them (the keys of
// these vectors have at most 15 digits, so the file holds them exactly).
TEST(QvtoolStream, PrintsTheLinesOfEveryTripletVectorFromNumbersAndFromAKeyFile) {
    const std::string keyFile = ::testing::TempDir() + "qvtool_stream_keys_" + std::to_string(::getpid()) + ".key";
    for (const char* name : {"t1_divergence", "t2_negative_errors", "t3_small_modulus",
                             "t4_above_M_fractional_begin"}) {
        SCOPED_TRACE(name);
        std::istringstream file(qv::test::fileBytes(std::string(QV_TEST_DATA) + "/triplets/" + name + ".txt"));
        std::string line, decimal, expected;
        while (std::getline(file, line)) {
            if (line.rfind("# decimal: ", 0) == 0) decimal = line.substr(11);
            else if (!line.empty() && line[0] != '#' && line.rfind("keys", 0) != 0 && line.rfind("warmup", 0) != 0)
                expected += line + "\n";
        }
        ASSERT_FALSE(decimal.empty());
        std::remove(keyFile.c_str());
        const ToolRun made = qvtool("keyfile " + keyFile + " " + decimal + " N");
        ASSERT_EQ(0, made.status) << made.err;
        for (const std::string& keys : {decimal, keyFile}) {
            SCOPED_TRACE(keys);
            const ToolRun run = qvtool("stream " + keys + " 2000");
            EXPECT_EQ(0, run.status);
            EXPECT_EQ("", run.err);
            EXPECT_EQ(expected, run.out);
        }
    }
    std::remove(keyFile.c_str());
}

TEST(QvtoolStream, CountZeroPrintsNothing) {
    const ToolRun run = qvtool("stream 1009 10 28 2.6666666667 0.01 500 300 100 5 100 0");
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.out);
}

TEST(QvtoolStream, FailuresAndWrongUsage) {
    const std::string dir = ::testing::TempDir() + "qvtool_stream_" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0700);
    const std::string shortKeys = dir + "/short.key";
    {
        std::ofstream out(shortKeys, std::ios::binary);
        out << "cut short\r\n\"Key   M     = \",1009\r\n\"Key   O     = \",10\r\n";
    }
    const std::string usage = "usage: qvtool stream M O R B D X Y Z BEGIN BLOCKSIZE COUNT [--long-warm-up]\n"
                              "       qvtool stream KEYFILE COUNT [--long-warm-up]\n";
    std::string cutShort;
    for (const char* key : {"R", "B", "D", "X", "Y", "Z", "Begin", "Block Size", "Printable"})
        cutShort += "qvtool: " + shortKeys + ": " + key + ": Input past end of file\n";
    struct Case {
        const char* name;
        std::string arguments;
        int status;
        std::string err;
    } const kCases[] = {
        {"M of zero", "stream 0 10 28 2.6666666667 0.01 500 300 100 1 16 5", 1,
         "qvtool: the generator failed during the warm-up: Division by zero\n"},
        {"overflowing keys", "stream 1009 1e10 28 3 1 -1e300 1e300 0 1 16 5", 1,
         "qvtool: the generator failed during the warm-up: Overflow\n"},
        // A warm-up of hours is refused with the wait it would be; one that never ends even
        // with --long-warm-up.
        {"a Begin of hours", "stream 1009 10 28 3 0.01 500 300 100 1D12 16 5", 1, "\1"},
        {"a Begin that never ends", "stream 1009 10 28 3 0.01 500 300 100 1D20 16 5 --long-warm-up", 1,
         "qvtool: Begin 1D+20: the warm-up before the work would never end (its counter stops at 2^53 steps)\n"},
        {"an option given a value", "stream 1009 10 28 3 0.01 500 300 100 1 16 5 --long-warm-up=1", 2,
         "qvtool: --long-warm-up takes no value\n" + usage},
        {"no arguments", "stream", 2, "qvtool: expected the ten keys or a key file, and COUNT\n" + usage},
        {"one key missing", "stream 1009 10 28 3 0.01 500 300 100 1 5", 2,
         "qvtool: expected the ten keys or a key file, and COUNT\n" + usage},
        {"key not a number", "stream 1009 ten 28 3 0.01 500 300 100 1 16 5", 2, "qvtool: O: 'ten' is not a number\n" + usage},
        {"key beyond the range of a number", "stream 1009 10 28 3 0.01 500 300 100 1 1e400 5", 2,
         "qvtool: BLOCKSIZE: '1e400' is beyond the range of a number\n" + usage},
        {"empty key", "stream 1009 10 28 3 0.01 500 300 '' 1 16 5", 2, "qvtool: Z: an empty argument is not a number\n" + usage},
        {"count not whole", "stream 1009 10 28 3 0.01 500 300 100 1 16 2.5", 2,
         "qvtool: COUNT: '2.5' is not a whole number of steps\n" + usage},
        {"count negative", "stream 1009 10 28 3 0.01 500 300 100 1 16 -1", 2,
         "qvtool: COUNT: '-1' is not a whole number of steps\n" + usage},
        {"missing key file", "stream " + dir + "/none.key 5", 1, "qvtool: " + dir + "/none.key: File not found: No such file or directory\n"},
        {"key file cut short", "stream " + shortKeys + " 5", 1, cutShort},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = qvtool(c.arguments);
        EXPECT_EQ(c.status, run.status);
        if (c.err == "\1") {
            EXPECT_EQ(0u, run.err.find("qvtool: Begin 1000000000000: the warm-up before the work would take about ")) << run.err;
            EXPECT_NE(std::string::npos, run.err.find(" here (1000000000101 steps); --long-warm-up waits all the same\n"))
                << run.err;
        } else {
            EXPECT_EQ(c.err, run.err);
        }
        EXPECT_EQ("", run.out);
    }
    std::remove(shortKeys.c_str());
    ::rmdir(dir.c_str());
}

// A generator that fails after some steps: every line before the failing step is written,
// and none after, whether the stream asks for just those steps or for more.
TEST(QvtoolStream, TheLinesBeforeAFailingStepAreWritten) {
    const std::string keys = "stream 1e300 10 28 2.6666666667 0.5 1e5 1e5 1e5 -101 16 ";
    const ToolRun before = qvtool(keys + "3");
    ASSERT_EQ(0, before.status) << before.err;
    ASSERT_EQ(3, std::count(before.out.begin(), before.out.end(), '\n')) << before.out;
    for (const char* count : {"4", "40"}) {
        SCOPED_TRACE(count);
        const ToolRun failed = qvtool(keys + count);
        EXPECT_EQ(1, failed.status);
        EXPECT_EQ(before.out, failed.out);
        EXPECT_EQ("qvtool: the generator failed: Overflow\n", failed.err);
    }
}

// The lines are the same with the options and the end of the options anywhere; a help
// option anywhere gives the usage; a write that fails is said.
TEST(QvtoolStream, OptionsAnywhereAndAFailedWrite) {
    const std::string keys = "1009 10 28 2.6666666667 0.01 500 300 100 5 100";
    const ToolRun plain = qvtool("stream " + keys + " 3");
    ASSERT_EQ(0, plain.status) << plain.err;
    EXPECT_EQ(3, std::count(plain.out.begin(), plain.out.end(), '\n'));
    for (const std::string& form : {"stream --long-warm-up " + keys + " 3", "stream -- " + keys + " 3",
                                    "stream " + keys + " --long-warm-up -- 3"}) {
        SCOPED_TRACE(form);
        const ToolRun run = qvtool(form);
        EXPECT_EQ(0, run.status) << run.err;
        EXPECT_EQ(plain.out, run.out);
    }
    const ToolRun help = qvtool("stream " + keys + " --help");
    EXPECT_EQ(0, help.status);
    EXPECT_EQ(0u, help.out.find("usage: qvtool stream ")) << help.out;
    const ToolRun afterEnd = qvtool("stream -- " + keys + " --help");
    EXPECT_EQ(2, afterEnd.status);
    if (::access("/dev/full", W_OK) == 0) {
        const ToolRun full = qvtool("stream " + keys + " 100000 >/dev/full");
        EXPECT_EQ(1, full.status);
        EXPECT_EQ("qvtool: cannot write to standard output: Disk full: No space left on device\n", full.err);
    }
}

}  // namespace
