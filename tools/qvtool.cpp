// qvtool: the generator, encryption and decryption from the command line, so that streams
// and files can be compared with another implementation from a script.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "Qvtool.hpp"
#include "platform/ExitCleanup.hpp"
#include "platform/StandardOutput.hpp"

namespace {

struct Subcommand {
    std::string_view name;
    std::string_view arguments;  // what follows the name in the usage
    int (*run)(const std::vector<std::string>& args);
};

// Dispatch and the usage both read this table: a new subcommand is one more row.
constexpr Subcommand kSubcommands[] = {
    {"stream", "M O R B D X Y Z BEGIN BLOCKSIZE COUNT", qv::tool::streamCommand},
    {"encrypt", "KEYFILE SOURCE DEST [--message TEXT] [--pad]", qv::tool::encryptCommand},
    {"decrypt", "KEYFILE SOURCE DEST [--anyway]", qv::tool::decryptCommand},
};

std::string usageLine(bool first, const Subcommand& s) {
    return std::string(first ? "usage: " : "       ") + "qvtool " + std::string(s.name) + " " +
           std::string(s.arguments) + "\n";
}

std::string usage() {
    std::string text;
    for (const auto& s : kSubcommands) text += usageLine(text.empty(), s);
    return text +
           "       qvtool --help | --version\n"
           "Quenvarlith's generator, encryption and decryption for scripts; not for secrets:\n"
           "see SECURITY in qvtool(1).\n";
}

int wrongUsage(const std::string& problem) {
    std::fprintf(stderr, "qvtool: %s\n%s", problem.c_str(), usage().c_str());
    return 2;
}

bool asksForHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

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
        if (args.size() > 1) return wrongUsage("unexpected argument '" + args[1] + "'");
        const std::string text = first == "--version" ? "qvtool (Quenvarlith) " QUENVARLITH_VERSION "\n" : usage();
        return qv::writeStandardOutput("qvtool", text);
    }
    for (const auto& s : kSubcommands) {
        if (first != s.name) continue;
        // `qvtool SUBCOMMAND --help` shows that subcommand's line; a help option anywhere
        // else is left to the subcommand, where it may be an argument's value.
        if (args.size() == 2 && asksForHelp(args[1])) return qv::writeStandardOutput("qvtool", usageLine(true, s));
        return s.run(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    if (first.size() > 1 && first.front() == '-') return wrongUsage("unknown option '" + first + "'");
    return wrongUsage("unknown subcommand '" + first + "'");
}
