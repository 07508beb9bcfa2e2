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

}  // namespace
