// The program in the page: the page's devices wired to the console, the menu run. Drive C:
// is the folder /c of the page's memory, which the page fills with the files put in and
// offers every file written there as a download (web/page/page.js).
#include <emscripten.h>
#include <sys/stat.h>

#include <exception>

#include "platform/files/DiskDrives.hpp"
#include "platform/signals/ExitCleanup.hpp"
#include "platform/page/PageDevices.hpp"
#include "ui/Console.hpp"
#include "ui/FailureTrap.hpp"
#include "ui/MainMenu.hpp"
#include "ui/Session.hpp"

int main() {
    // This C library starts a program with a umask of 0777: new files would get no access.
    ::umask(022);
    auto terminal = qv::openPageTerminal();
    auto speaker = qv::openPageSpeaker();
    auto clock = qv::openPageClock();
    qv::DiskDrives drives("/c", "/c");
    qv::Console console(*terminal, *speaker, *clock);
    qv::Session session(console, drives, *clock);
    int status = 1;
    try {
        status = qv::runQuenvarlith(session);
        console.flush();
    } catch (const std::exception& failure) {
        qv::reportFatalFailure(console, failure);
        qv::removeTemporaryFiles();
    }
    // The run's end for the page (its onExit), also when main returns after a wait.
    emscripten_force_exit(status);
}
