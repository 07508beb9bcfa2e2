#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files/FileBytes.hpp"

namespace {

struct CommandResult {
    int status = -1;
    std::string output;  // standard output and standard error together
};

CommandResult runCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string pagePath(const std::string& name) {
    return std::string(QV_SOURCE_DIR) + "/docs/" + name + ".1";
}

// Each page, its sections and the usage lines it must document.
struct Page {
    const char* name;
    std::vector<std::string> mustHold;
};
const Page kPages[] = {
    {"quenvarlith",
     {".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH OPTIONS", ".SH MENU", ".SH DRIVES", ".SH FILES",
      ".SH \"EXIT STATUS\"", ".SH SECURITY", "0600", ".B 130", "\\-\\-help", "\\-\\-version", ".BR age (1)",
      ".BR gpg (1)"}},
    {"qvtool",
     {".SH NAME", ".SH SYNOPSIS", ".SH OPTIONS", ".SH EXAMPLES", ".SH \"EXIT STATUS\"", ".SH SECURITY",
      ".BR age (1)", ".BR gpg (1)", "\\-\\-version", ".SY \"qvtool stream\"",
      ".SY \"qvtool encrypt\"", ".SY \"qvtool decrypt\"", ".SY \"qvtool keyfile\"", ".SY \"qvtool keys\"", "\\-\\-message", "\\-\\-pad",
      "\\-\\-anyway", "\\-\\-comment", "\\-\\-force", "\\-\\-inexact", "\nqvtool stream ", "\nqvtool encrypt ",
      "\nqvtool decrypt ", "\nqvtool keyfile ", "\nqvtool keys ", "\nqvtool stream keys.key "}},
};

// Both formatters a reader may have: each must take the pages without a single message
// (a date it cannot read, a line too long, an unknown macro).
struct Checker {
    const char* program;
    const char* command;
};
const Checker kCheckers[] = {
    {"groff", "groff -man -ww -z"},
    {"mandoc", "mandoc -Tlint"},
};

TEST(ManPages, FormatWithoutWarnings) {
    for (const auto& checker : kCheckers) {
        SCOPED_TRACE(checker.program);
        if (runCommand(std::string("command -v ") + checker.program).status != 0) {
            ADD_FAILURE() << checker.program << " is not installed (tools/install-deps test installs it)";
            continue;
        }
        for (const auto& page : kPages) {
            SCOPED_TRACE(page.name);
            const CommandResult result = runCommand(std::string(checker.command) + " '" + pagePath(page.name) + "'");
            EXPECT_EQ(0, result.status);
            EXPECT_EQ("", result.output);
        }
    }
}

TEST(ManPages, DocumentTheirSections) {
    for (const auto& page : kPages) {
        SCOPED_TRACE(page.name);
        const std::string text = qv::test::fileBytes(pagePath(page.name));
        ASSERT_FALSE(text.empty());
        for (const auto& piece : page.mustHold) {
            EXPECT_NE(std::string::npos, text.find(piece)) << piece;
        }
    }
}

// The program's help says how to leave, where key files come from and which variables it
// reads; its page documents each of those variables and claims no others.
TEST(ManPages, TheProgramsHelpAndPageAgreeOnItsEnvironment) {
    std::string command = "'";  // appended: g++ 12's -Wrestrict takes "'" + a temporary for an overlap
    command.append(QV_BINARY_DIR).append("/quenvarlith' --help");
    const CommandResult help = runCommand(command);
    ASSERT_EQ(0, help.status);
    for (const char* piece : {"menu item 7", "Ctrl+C", "status 130", "qvtool keyfile", "Environment:"})
        EXPECT_NE(std::string::npos, help.output.find(piece)) << piece;
    const std::string page = qv::test::fileBytes(pagePath("quenvarlith"));
    EXPECT_EQ(std::string::npos, page.find("reads no environment")) << "the page denies the variables it documents";
    const std::size_t section = page.find(".SH ENVIRONMENT");
    ASSERT_NE(std::string::npos, section);
    const std::string environment = page.substr(section, page.find(".SH ", section + 1) - section);
    int named = 0;
    for (std::size_t at = help.output.find("\n  ", help.output.find("Environment:")); at != std::string::npos;
         at = help.output.find("\n  ", at + 1)) {
        const std::size_t start = at + 3;
        if (help.output[start] == ' ') continue;  // a continued description
        const std::string name = help.output.substr(start, help.output.find(' ', start) - start);
        ++named;
        EXPECT_NE(std::string::npos, environment.find(".B " + name + "\n")) << name << " not in ENVIRONMENT";
    }
    EXPECT_GE(named, 2);
}

TEST(Install, PutsProgramsAndPagesInPlace) {
    char pattern[] = "/tmp/qv-install-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(pattern));
    const std::string prefix = pattern;
    const CommandResult result =
        runCommand("cmake --install '" + std::string(QV_BINARY_DIR) + "' --prefix '" + prefix + "'");
    EXPECT_EQ(0, result.status) << result.output;
    namespace fs = std::filesystem;
    for (const char* installed : {"bin/quenvarlith", "bin/qvtool"}) {
        SCOPED_TRACE(installed);
        const fs::path path = fs::path(prefix) / installed;
        EXPECT_TRUE(fs::is_regular_file(path));
        EXPECT_NE(fs::perms::none, fs::status(path).permissions() & fs::perms::owner_exec);
    }
    for (const auto& page : kPages) {
        SCOPED_TRACE(page.name);
        const fs::path path = fs::path(prefix) / "share/man/man1" / (std::string(page.name) + ".1");
        EXPECT_EQ(qv::test::fileBytes(pagePath(page.name)), qv::test::fileBytes(path.string()));
    }
    EXPECT_EQ(qv::test::fileBytes(std::string(QV_SOURCE_DIR) + "/packaging/bash-completion/qvtool"),
              qv::test::fileBytes(prefix + "/share/bash-completion/completions/qvtool"));
    fs::remove_all(prefix);
}

// make run leaves qvtool built beside the program, for the key files its help points to.
TEST(Install, MakeRunBuildsQvtoolToo) {
    const CommandResult dry = runCommand("make -n -C '" + std::string(QV_SOURCE_DIR) + "' run");
    ASSERT_EQ(0, dry.status) << dry.output;
    const std::size_t build = dry.output.find("--target");
    ASSERT_NE(std::string::npos, build) << dry.output;
    const std::string targets = dry.output.substr(build, dry.output.find('\n', build) - build);
    EXPECT_NE(std::string::npos, targets.find("quenvarlith")) << targets;
    EXPECT_NE(std::string::npos, targets.find("qvtool")) << targets;
}

}  // namespace
