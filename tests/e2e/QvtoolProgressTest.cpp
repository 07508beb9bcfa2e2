// qvtool on a terminal: a warm-up or a decryption that lasts shows how far it has come on
// standard error, one line rewritten in place and taken away at the end; where standard
// error is not a terminal, nothing of it is written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/KeySet.hpp"
#include "formats/KeyFile.hpp"
#include "support/terminal/PseudoTerminal.hpp"
#include "support/terminal/Tmux.hpp"
#include "support/vectors/SampleKeys.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
const std::string kTool = std::string(QV_BINARY_DIR) + "/qvtool";

// qvtool with standard error on the terminal and standard output thrown away; its exit
// status (-1 when it had to be killed after a minute).
int runOnTerminal(const std::vector<std::string>& args, int errorFd) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(errorFd, STDERR_FILENO);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        std::vector<char*> argv{const_cast<char*>(kTool.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(kTool.c_str(), argv.data());
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return e2e::decodeStatus(status);
}

// Each piece of work is first made long enough here (two seconds and more, with standard
// error a file, which must stay empty), then run with standard error on a terminal.
TEST(QvtoolProgress, ALongWarmUpAndALongDecryptionShowHowFarTheyHaveCome) {
    char pattern[] = "/tmp/qvtool-progress-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(pattern));
    const std::string dir = pattern;
    std::ofstream(dir + "/quick.key") << writeKeyFile(sampleKeys(16, "Y"), "quick");
    struct Case {
        const char* name;
        std::function<std::vector<std::string>(double scale)> made;
        std::string starts, shows;
    };
    const Case cases[] = {
        {"a warm-up",
         [&](double scale) {
             KeySet slow = sampleKeys(16, "Y");
             slow.Begin = std::floor(1e7 * scale);
             std::ofstream(dir + "/slow.key") << writeKeyFile(slow, "slow");
             return std::vector<std::string>{"stream", dir + "/slow.key", "1"};
         },
         "\rqvtool: warming up: ", "% done, about "},
        {"a decryption of digits processed anyway",
         [&](double scale) {
             std::ofstream out(dir + "/digits.txt");
             for (long i = 0; i < static_cast<long>(scale * (1 << 16)); ++i) out << "0123456789ABCDEF";
             return std::vector<std::string>{"decrypt", dir + "/quick.key", dir + "/digits.txt", "-", "--anyway"};
         },
         "\rqvtool: decrypting: ", " MiB read of "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args;
        const std::string log = dir + "/errors.log";
        for (double scale = 1, seconds = 0; seconds < 2 && scale < 1e4; scale *= std::max(2.0, 2.5 / seconds)) {
            args = c.made(scale);
            const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ASSERT_GE(logFd, 0);
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(0, runOnTerminal(args, logFd));
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ::close(logFd);
            // Standard error a file: nothing but errors, and there are none.
            EXPECT_EQ(0u, fs::file_size(log));
        }
        PseudoTerminal terminal;
        EXPECT_EQ(0, runOnTerminal(args, terminal.slave));
        EXPECT_TRUE(terminal.waitForOutput("\r\033[K"));
        const std::string shown = terminal.output();
        EXPECT_EQ(0u, shown.find(c.starts)) << shown;
        EXPECT_NE(std::string::npos, shown.find(c.shows)) << shown;
        // Taken away at the end: the line's last state is cleared.
        EXPECT_EQ(shown.size() - 4, shown.rfind("\r\033[K")) << shown;
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qv
