// qvtool: the generator, encryption and decryption, and key files from the command line, so
// that streams and files can be made and compared with another implementation from a script.
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Command.hpp"
#include "Commands.hpp"
#include "Outputs.hpp"
#include "Quoting.hpp"
#include "platform/signals/ExitCleanup.hpp"

namespace qv::tool {

// Dispatch and the usage both read this table: a new subcommand is one more row.
std::span<const Command> commands() {
    static const Command kAll[] = {kStreamCommand, kEncryptCommand, kDecryptCommand, kKeyfileCommand, kKeysCommand};
    return kAll;
}

}  // namespace qv::tool

namespace {

using namespace qv::tool;

std::string usage() {
    std::string text;
    for (const Command& c : commands()) text += usageLines(c, text.empty());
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

int printed(const std::string& text) {
    try {
        writeToStandardOutput(text);
        return 0;
    } catch (const ToolFailure& failure) {
        return failed(failure.what());
    }
}

bool asksForHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

int runCommand(const Command& c, const std::vector<std::string>& args) {
    try {
        return c.run(splitArguments(args, c));
    } catch (const HelpAsked&) {
        return printed(usageLines(c, true));
    } catch (const UsageError& error) {
        return wrongUsage(error.what(), usageLines(c, true));
    } catch (const ToolFailure& failure) {
        return failed(failure.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    holdClosedStandardStreams();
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
            if (asksForHelp(a)) return printed(usage());
        if (args.size() > 1) return wrongUsage("unexpected argument " + quotedValue(args[1]));
        return printed("qvtool (Quenvarlith) " QUENVARLITH_VERSION "\n");
    }
    for (const Command& c : commands())
        if (first == c.name) return runCommand(c, std::vector<std::string>(args.begin() + 1, args.end()));
    if (first.size() > 1 && first.front() == '-') return wrongUsage("unknown option " + quotedValue(first));
    return wrongUsage("unknown subcommand " + quotedValue(first));
}
