// qvtool's bash completion as bash runs it: the completion file sourced, the words of a
// command line given, what it offers read back. Its subcommands and options come from the
// built qvtool's --help, so a new option is offered without a change to the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/terminal/Tmux.hpp"

namespace qv {
namespace {

const std::string kTool = std::string(QV_BINARY_DIR) + "/qvtool";
const std::string kCompletion = std::string(QV_SOURCE_DIR) + "/packaging/bash-completion/qvtool";

// What completing the last of `words` (after the tool's path) offers, one a line, sorted.
std::string offered(const std::vector<std::string>& words, const std::string& inDirectory) {
    std::vector<std::string> argv{"bash", "--norc", "--noprofile", "-c",
                                  "cd \"$1\" && source \"$2\" && shift 2 && COMP_WORDS=(\"$@\") && "
                                  "COMP_CWORD=$(($# - 1)) && _qvtool && printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort",
                                  "bash", inDirectory, kCompletion, kTool};
    argv.insert(argv.end(), words.begin(), words.end());
    const e2e::PipedRun run = e2e::runPiped(argv);
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("", run.err);
    return run.out;
}

TEST(QvtoolCompletion, OffersSubcommandsOptionsAndFiles) {
    if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash here";
    char pattern[] = "/tmp/qvtool-completion-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(pattern));
    const std::string dir = pattern;
    for (const char* name : {"keys.key", "letter.enc"}) std::ofstream(dir + "/" + name) << "";
    struct Case {
        std::vector<std::string> words;
        const char* offers;
    };
    const Case cases[] = {
        {{""}, "--help\n--version\ndecrypt\nencrypt\nkeyfile\nkeys\nstream\n"},
        {{"key"}, "keyfile\nkeys\n"},
        {{"decrypt", "--"}, "--anyway\n--help\n--long-warm-up\n"},
        {{"encrypt", "keys.key", "--"}, "--help\n--long-warm-up\n--message\n--pad\n"},
        {{"keyfile", "--f"}, "--force\n"},
        {{"stream", "--"}, "--help\n--long-warm-up\n"},
        {{"decrypt", "k"}, "keys.key\n"},
        {{"decrypt", "keys.key", "l"}, "letter.enc\n"},
        // Free text after an option that takes one; names only after "--".
        {{"encrypt", "--message", ""}, "\n"},
        {{"decrypt", "--", "--"}, "\n"},
        {{"unknown", ""}, "\n"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& w : c.words) line += " '" + w + "'";
        SCOPED_TRACE(line);
        EXPECT_EQ(c.offers, offered(c.words, dir));
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qv
