// qvtool: the generator, encryption and decryption, and key files from the command line, so
// that streams and files can be made and compared with another implementation from a script.
#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "Qvtool.hpp"
#include "platform/signals/ExitCleanup.hpp"
#include "platform/files/StandardOutput.hpp"

namespace {

struct Subcommand {
    std::string_view name;
    std::array<std::string_view, 2> forms;  // what follows the name in the usage; a second form or ""
    int (*run)(const std::vector<std::string>& args);
};

// Dispatch and the usage both read this table: a new subcommand is one more row.
constexpr Subcommand kSubcommands[] = {
    {"stream", {"M O R B D X Y Z BEGIN BLOCKSIZE COUNT [--long-warm-up]", "KEYFILE COUNT [--long-warm-up]"},
     qv::tool::streamCommand},
    {"encrypt", {"KEYFILE SOURCE DEST [--message TEXT] [--pad] [--long-warm-up]", ""}, qv::tool::encryptCommand},
    {"decrypt", {"KEYFILE SOURCE DEST [--anyway] [--long-warm-up]", ""}, qv::tool::decryptCommand},
    {"keyfile", {"OUT M O R B D X Y Z BEGIN BLOCKSIZE Y|N [--comment TEXT] [--force] [--inexact]", ""},
     qv::tool::keyfileCommand},
    {"keys", {"KEYFILE", ""}, qv::tool::keysCommand},
};

// The usage lines of one subcommand, the first of all of them starting with "usage:".
std::string usageLines(const Subcommand& s, bool first) {
    std::string text;
    for (const std::string_view form : s.forms) {
        if (form.empty()) continue;
        text += std::string(first && text.empty() ? "usage: " : "       ") + "qvtool " + std::string(s.name) + " " +
                std::string(form) + "\n";
    }
    return text;
}

std::string usage() {
    std::string text;
    for (const auto& s : kSubcommands) text += usageLines(s, text.empty());
    return text +
           "       qvtool --help | --version\n"
           "KEYFILE and SOURCE may be a file, a FIFO, a character device or - for standard input\n"
           "(one - at most); DEST may be - for standard output. -- ends the options.\n"
           "Quenvarlith's generator, encryption, decryption and key files for scripts; not for\n"
           "secrets: see SECURITY in qvtool(1).\n";
}

int wrongUsage(const std::string& problem, const std::string& lines = usage()) {
    std::fprintf(stderr, "qvtool: %s\n%s", problem.c_str(), lines.c_str());
    return 2;
}

// A failure's message may hold several lines, each a message of its own.
int failed(const std::string& message) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = message.find('\n', start);
        std::fprintf(stderr, "qvtool: %s\n", message.substr(start, end - start).c_str());
        if (end == std::string::npos) return 1;
        start = end + 1;
    }
}

bool asksForHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

int runSubcommand(const Subcommand& s, const std::vector<std::string>& args) {
    try {
        return s.run(args);
    } catch (const qv::tool::HelpAsked&) {
        return qv::writeStandardOutput("qvtool", usageLines(s, true));
    } catch (const qv::tool::UsageError& error) {
        return wrongUsage(error.what(), usageLines(s, true));
    } catch (const qv::tool::ToolFailure& failure) {
        return failed(failure.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A write past the file size limit fails like a full disk, and an interrupted run takes
    // its temporary file with it.
    qv::ignoreFileSizeSignal();
    qv::removeTemporaryFilesOnSignals();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return wrongUsage("no subcommand given");
    const std::string& first = args.front();
    if (asksForHelp(first) || first == "--version") {
        // Help asked for anywhere wins over what else is given.
        for (const std::string& a : args)
            if (asksForHelp(a)) return qv::writeStandardOutput("qvtool", usage());
        if (args.size() > 1) return wrongUsage("unexpected argument " + qv::tool::quotedValue(args[1]));
        return qv::writeStandardOutput("qvtool", "qvtool (Quenvarlith) " QUENVARLITH_VERSION "\n");
    }
    for (const auto& s : kSubcommands)
        if (first == s.name) return runSubcommand(s, std::vector<std::string>(args.begin() + 1, args.end()));
    if (first.size() > 1 && first.front() == '-') return wrongUsage("unknown option " + qv::tool::quotedValue(first));
    return wrongUsage("unknown subcommand " + qv::tool::quotedValue(first));
}
