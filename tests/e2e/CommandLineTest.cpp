// The command-line options of both programs, run as the built binaries without a terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "support/terminal/Tmux.hpp"

namespace qv::e2e {
namespace {

const std::string kQuenvarlith = programPath();
const std::string kQvtool = QV_BINARY_DIR "/qvtool";

enum class Stream { Out, Err };
// What follows the first line: nothing, the program's usage (as --help prints it), the row's
// text, or text this table does not check; or the whole text is that usage.
enum class Rest { Nothing, Usage, Text, Unchecked, WholeIsUsage };

struct Case {
    const char* name;
    std::vector<std::string> argv;
    int status;
    Stream stream;  // where the text goes; the other stream stays empty
    std::string firstLine;
    Rest rest;
    std::string text = "";  // for Rest::Text
};

const std::string kQuenvarlithUsage = "usage: quenvarlith             start the program (in a terminal of at least 80 x 25)";
const std::string kQvtoolUsage = "usage: qvtool stream M O R B D X Y Z BEGIN BLOCKSIZE COUNT [--long-warm-up]";
const std::string kStreamSecondForm = "       qvtool stream KEYFILE COUNT [--long-warm-up]\n";
const std::string kKeyfileUsage =
    "usage: qvtool keyfile OUT M O R B D X Y Z BEGIN BLOCKSIZE Y|N [--comment TEXT] [--force] [--inexact]\n";

const Case kCases[] = {
    {"quenvarlith --help", {kQuenvarlith, "--help"}, 0, Stream::Out, kQuenvarlithUsage, Rest::Unchecked},
    {"quenvarlith -h", {kQuenvarlith, "-h"}, 0, Stream::Out, kQuenvarlithUsage, Rest::WholeIsUsage},
    {"quenvarlith --version", {kQuenvarlith, "--version"}, 0, Stream::Out, "quenvarlith 2.1", Rest::Nothing},
    {"quenvarlith alone names itself once", {kQuenvarlith}, 2, Stream::Err,
     "quenvarlith: standard input and output must both be a terminal", Rest::Nothing},
    {"quenvarlith unknown long option", {kQuenvarlith, "--colour"}, 2, Stream::Err,
     "quenvarlith: unknown option '--colour'", Rest::Usage},
    {"quenvarlith unknown short option", {kQuenvarlith, "-v"}, 2, Stream::Err, "quenvarlith: unknown option '-v'",
     Rest::Usage},
    {"quenvarlith a file name", {kQuenvarlith, "letter.txt"}, 2, Stream::Err,
     "quenvarlith: unexpected argument 'letter.txt'", Rest::Usage},
    {"quenvarlith a lone dash", {kQuenvarlith, "-"}, 2, Stream::Err, "quenvarlith: unexpected argument '-'",
     Rest::Usage},
    {"quenvarlith --help with more", {kQuenvarlith, "--help", "extra"}, 2, Stream::Err,
     "quenvarlith: unexpected argument 'extra'", Rest::Usage},
    {"quenvarlith --version with --help", {kQuenvarlith, "--version", "--help"}, 2, Stream::Err,
     "quenvarlith: unexpected argument '--help'", Rest::Usage},

    {"qvtool --help", {kQvtool, "--help"}, 0, Stream::Out, kQvtoolUsage, Rest::Unchecked},
    {"qvtool -h", {kQvtool, "-h"}, 0, Stream::Out, kQvtoolUsage, Rest::WholeIsUsage},
    {"qvtool --version", {kQvtool, "--version"}, 0, Stream::Out, "qvtool (Quenvarlith) 2.1", Rest::Nothing},
    {"qvtool alone", {kQvtool}, 2, Stream::Err, "qvtool: no subcommand given", Rest::Usage},
    {"qvtool unknown option", {kQvtool, "--keys"}, 2, Stream::Err, "qvtool: unknown option '--keys'", Rest::Usage},
    {"qvtool unknown subcommand", {kQvtool, "streams"}, 2, Stream::Err, "qvtool: unknown subcommand 'streams'",
     Rest::Usage},
    // Help asked for anywhere is given.
    {"qvtool --help before a subcommand", {kQvtool, "--help", "stream"}, 0, Stream::Out, kQvtoolUsage, Rest::WholeIsUsage},
    {"qvtool --version with help", {kQvtool, "--version", "-h"}, 0, Stream::Out, kQvtoolUsage, Rest::WholeIsUsage},
    {"qvtool --version with more", {kQvtool, "--version", "x"}, 2, Stream::Err, "qvtool: unexpected argument 'x'",
     Rest::Usage},
    {"qvtool stream --help: both forms", {kQvtool, "stream", "--help"}, 0, Stream::Out, kQvtoolUsage, Rest::Text,
     kStreamSecondForm},
    {"qvtool keyfile -h", {kQvtool, "keyfile", "-h"}, 0, Stream::Out, kKeyfileUsage.substr(0, kKeyfileUsage.size() - 1),
     Rest::Nothing},
    {"qvtool keys --help", {kQvtool, "keys", "--help"}, 0, Stream::Out, "usage: qvtool keys KEYFILE", Rest::Nothing},
    // Wrong usage of a subcommand: what is wrong, then that subcommand's usage alone.
    {"qvtool stream without arguments", {kQvtool, "stream"}, 2, Stream::Err,
     "qvtool: expected the ten keys or a key file, and COUNT", Rest::Text, kQvtoolUsage + "\n" + kStreamSecondForm},
    {"qvtool keyfile unknown option", {kQvtool, "keyfile", "--comments", "x"}, 2, Stream::Err,
     "qvtool: unknown option --comments", Rest::Text, kKeyfileUsage},
    {"qvtool keyfile without its comment", {kQvtool, "keyfile", "--comment"}, 2, Stream::Err,
     "qvtool: --comment needs a text", Rest::Text, kKeyfileUsage},
    {"qvtool keys with two files", {kQvtool, "keys", "a.key", "b.key"}, 2, Stream::Err, "qvtool: expected KEYFILE",
     Rest::Text, "usage: qvtool keys KEYFILE\n"},
    {"qvtool encrypt a lone dash too many", {kQvtool, "encrypt", "k.key", "-", "-", "-"}, 2, Stream::Err,
     "qvtool: expected KEYFILE SOURCE DEST", Rest::Text,
     "usage: qvtool encrypt KEYFILE SOURCE DEST [--message TEXT] [--pad] [--long-warm-up]\n"},
    {"qvtool encrypt -h", {kQvtool, "encrypt", "-h"}, 0, Stream::Out,
     "usage: qvtool encrypt KEYFILE SOURCE DEST [--message TEXT] [--pad] [--long-warm-up]", Rest::Nothing},
    {"qvtool decrypt --help", {kQvtool, "decrypt", "--help"}, 0, Stream::Out,
     "usage: qvtool decrypt KEYFILE SOURCE DEST [--anyway] [--long-warm-up]", Rest::Nothing},
    {"qvtool decrypt --help after the names", {kQvtool, "decrypt", "k.key", "s", "d", "--help"}, 0, Stream::Out,
     "usage: qvtool decrypt KEYFILE SOURCE DEST [--anyway] [--long-warm-up]", Rest::Nothing},
};

std::string helpText(const std::string& program) {
    static std::map<std::string, std::string> texts;
    auto found = texts.find(program);
    if (found == texts.end()) found = texts.emplace(program, runPiped({program, "--help"}).out).first;
    return found->second;
}

TEST(CommandLine, OptionsOfBothPrograms) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const PipedRun run = runPiped(c.argv);
        EXPECT_EQ(c.status, run.status);
        const std::string& text = c.stream == Stream::Out ? run.out : run.err;
        const std::string& other = c.stream == Stream::Out ? run.err : run.out;
        EXPECT_EQ("", other);
        const std::size_t end = text.find('\n');
        ASSERT_NE(std::string::npos, end) << text;
        EXPECT_EQ(c.firstLine, text.substr(0, end));
        const std::string rest = text.substr(end + 1);
        switch (c.rest) {
            case Rest::Nothing: EXPECT_EQ("", rest); break;
            case Rest::Usage: EXPECT_EQ(helpText(c.argv.front()), rest); break;
            case Rest::Text: EXPECT_EQ(c.text, rest); break;
            case Rest::Unchecked: break;
            case Rest::WholeIsUsage: EXPECT_EQ(helpText(c.argv.front()), text); break;
        }
    }
}

// A script that asks for help into a full disk must not be told it succeeded.
TEST(CommandLine, HelpThatCannotBeWrittenFails) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    for (const auto& [program, name] : {std::pair{kQuenvarlith, "quenvarlith"}, std::pair{kQvtool, "qvtool"}}) {
        for (const char* option : {"--help", "--version"}) {
            SCOPED_TRACE(std::string(name) + " " + option);
            const PipedRun run = runPiped({"/bin/sh", "-c", "exec \"$0\" \"$1\" >/dev/full", program, option});
            EXPECT_EQ(1, run.status);
            EXPECT_EQ(std::string(name) + ": cannot write to standard output: Disk full: No space left on device\n", run.err);
        }
    }
}

}  // namespace
}  // namespace qv::e2e
