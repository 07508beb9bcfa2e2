// Wires the real devices to the console and runs the program.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/RuntimeFailure.hpp"
#include "platform/sound/AlsaSpeaker.hpp"
#include "platform/files/DiskDrives.hpp"
#include "platform/signals/ExitCleanup.hpp"
#include "platform/terminal/RealTerminal.hpp"
#include "platform/files/StandardOutput.hpp"
#include "platform/time/SystemClock.hpp"
#include "ui/Console.hpp"
#include "ui/FailureTrap.hpp"
#include "ui/MainMenu.hpp"
#include "ui/Session.hpp"

namespace {

constexpr const char* kUsage =
    "usage: quenvarlith             start the program (in a terminal of at least 80 x 25)\n"
    "       quenvarlith --help      show this help\n"
    "       quenvarlith --version   show the version\n"
    "Menu-driven file encryption with a chaotic keystream, kept for its files and for\n"
    "study, not for secrets: see SECURITY in quenvarlith(1).\n"
    "\n"
    "Leave through menu item 7 (Exit To System), or press Ctrl+C at any time: the run\n"
    "ends with *Break* and exit status 130. Ctrl+Z stops it; fg brings it back.\n"
    "Key sets are typed at menu item 1 and may be saved there as key files; a key file\n"
    "is also made from a script by qvtool keyfile (see qvtool(1)).\n"
    "\n"
    "Environment:\n"
    "  QUENVARLITH_GRAPHICS  kitty, sixel, halfblocks or braille: how the distribution\n"
    "                        view is drawn, in place of what the terminal's answers say\n"
    "  QUENVARLITH_COLOURS   exact (the PC's own colours as RGB) or terminal (the\n"
    "                        terminal's palette), in place of what COLORTERM says\n"
    "  COLORTERM             truecolor or 24bit: the terminal shows exact colours\n"
    "  TERM                  linux: the Linux console (the picture in half blocks)\n"
    "  LANG                  (LC_CTYPE and LC_ALL before it) the locale, whose character\n"
    "                        set the screen is written in\n";

// The program itself takes no arguments. --help and --version are answered before the
// terminal is opened, so they work from scripts and package tools; anything else is a
// mistake reported with the usage, and the program does not start.
std::optional<int> answerArguments(const std::vector<std::string_view>& args) {
    if (args.empty()) return std::nullopt;
    const std::string_view first = args.front();
    const bool known = first == "--help" || first == "-h" || first == "--version";
    if (known && args.size() == 1)
        return qv::writeStandardOutput("quenvarlith",
                                       first == "--version" ? "quenvarlith " QUENVARLITH_VERSION "\n" : kUsage);
    const std::string_view wrong = known ? args[1] : first;
    const bool option = !known && wrong.size() > 1 && wrong.front() == '-';
    std::fprintf(stderr, "quenvarlith: %s '%.*s'\n%s", option ? "unknown option" : "unexpected argument",
                 static_cast<int>(wrong.size()), wrong.data(), kUsage);
    return 2;
}

std::string startDirectory() {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? std::string("/") : here.string();
}

}  // namespace

int main(int argc, char** argv) {
    // A write past the file size limit then fails like a full disk, through the failure trap,
    // instead of killing the program with the terminal raw and a temporary file left.
    qv::ignoreFileSizeSignal();
    if (const auto status = answerArguments(std::vector<std::string_view>(argv + 1, argv + argc))) return *status;
    std::string error;
    auto terminal = qv::openRealTerminal(error);
    if (!terminal) {
        std::fprintf(stderr, "quenvarlith: %s\n", error.c_str());
        return 2;
    }
    auto speaker = qv::openSpeaker();
    qv::SystemClock clock;
    qv::DiskDrives drives("/", startDirectory());
    qv::Console console(*terminal, *speaker, clock);
    qv::Session session(console, drives, clock);
    int status = 1;
    try {
        status = qv::runQuenvarlith(session);
    } catch (const std::exception& failure) {
        // A failure before the trap is armed ends the run: its message stays on the screen
        // after the terminal is given back.
        qv::reportFatalFailure(console, failure);
        qv::restoreRealTerminal();
        qv::removeTemporaryFiles();
        return 1;
    }
    console.flush();
    qv::restoreRealTerminal();
    return status;
}
