// qvtool(1)'s synopsis says what qvtool --help says: both are read from the same commands, the
// help from qvtool's records and the page by hand, so a changed option shows here.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/files/FileBytes.hpp"
#include "support/terminal/Tmux.hpp"

namespace {

// The page's ".SY" blocks of the subcommands as usage lines ("qvtool keys KEYFILE"): the
// words of .I as they stand, .OP NAME VALUE as [NAME VALUE], .BR Y | N as Y|N.
std::vector<std::string> synopsisLines(const std::string& page) {
    std::vector<std::string> lines;
    std::istringstream in(page.substr(0, page.find(".SH DESCRIPTION")));
    std::string line, usage;
    const auto unescaped = [](std::string text) {
        for (std::size_t at; (at = text.find("\\-")) != std::string::npos;) text.erase(at, 1);
        std::string out;
        for (const char c : text)
            if (c != '"') out += c;
        return out;
    };
    while (std::getline(in, line)) {
        if (line.rfind(".SY ", 0) == 0) {
            usage = unescaped(line.substr(4));
        } else if (line == ".YS") {
            // The forms of qvtool alone (--help, --version) are not a subcommand's.
            if (usage.rfind("qvtool ", 0) == 0) lines.push_back(usage);
            usage.clear();
        } else if (line.rfind(".I ", 0) == 0) {
            usage.append(" ").append(unescaped(line.substr(3)));  // appended: g++ 12's -Wrestrict
        } else if (line.rfind(".OP ", 0) == 0) {
            usage.append(" [").append(unescaped(line.substr(4))).append("]");
        } else if (line.rfind(".BR ", 0) == 0) {
            std::string words = unescaped(line.substr(4));
            std::string joined;
            for (const char c : words)
                if (c != ' ') joined += c;
            usage += " " + joined;
        }
    }
    return lines;
}

std::vector<std::string> helpLines(const std::string& help) {
    std::vector<std::string> lines;
    std::istringstream in(help);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t at = line.find("qvtool ");
        if (at == std::string::npos || line.find("qvtool --help") != std::string::npos) continue;
        if (at != 0 && line.substr(0, at).find_first_not_of(' ') != std::string::npos && line.rfind("usage: ", 0) != 0)
            continue;
        lines.push_back(line.substr(at));
    }
    return lines;
}

TEST(QvtoolSynopsis, ManPageSaysWhatHelpSays) {
    const qv::e2e::PipedRun help = qv::e2e::runPiped({std::string(QV_BINARY_DIR) + "/qvtool", "--help"});
    ASSERT_EQ(0, help.status);
    const std::vector<std::string> fromHelp = helpLines(help.out);
    ASSERT_EQ(6u, fromHelp.size()) << help.out;  // two forms of stream, one of each other
    EXPECT_EQ(fromHelp, synopsisLines(qv::test::fileBytes(std::string(QV_SOURCE_DIR) + "/docs/qvtool.1")));
}

}  // namespace
