// Wires the real devices to the console and runs the program.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/RuntimeFailure.hpp"
#include "platform/AlsaSpeaker.hpp"
#include "platform/DiskDrives.hpp"
#include "platform/ExitCleanup.hpp"
#include "platform/RealTerminal.hpp"
#include "platform/SystemClock.hpp"
#include "ui/Console.hpp"
#include "ui/FailureTrap.hpp"
#include "ui/MainMenu.hpp"
#include "ui/Session.hpp"

namespace {

std::string startDirectory() {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? std::string("/") : here.string();
}

}  // namespace

int main() {
    std::string error;
    auto terminal = qv::openRealTerminal(error);
    if (!terminal) {
        std::fprintf(stderr, "quenvarlith: %s\n", error.c_str());
        return 2;
    }
    auto speaker = qv::openSpeaker();
    qv::SystemClock clock;
    qv::DiskDrives drives("/", startDirectory());
    qv::Console console(*terminal, *speaker, clock, drives);
    qv::Session session(console);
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
