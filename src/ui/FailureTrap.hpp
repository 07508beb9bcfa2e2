#pragma once
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "base/RuntimeFailure.hpp"
#include "platform/files/SafeFile.hpp"
#include "ui/Console.hpp"

namespace qv {

// Armed at the first directory listing and never disarmed. lastFailure is the reason of the
// latest failure it caught, for a dialogue that says why its work was not done.
struct FailureTrap {
    bool armed = false;
    std::string lastFailure;
};

inline void armFailureTrap(FailureTrap& trap) { trap.armed = true; }

// The trap's only words for a failure it caught, whatever the failure was.
inline constexpr std::string_view kCaughtFailureText = "No Files Found";

// The report of a caught failure: a beep and kCaughtFailureText at the cursor, no line end.
inline void reportCaughtFailure(Console& console) {
    console.beep();
    console.print(kCaughtFailureText);
}

// Runs one fallible step of a dialogue. Returns true when it succeeded. A RuntimeFailure
// while the trap is armed is reported (reportCaughtFailure) and returns false, so the
// dialogue goes on with its next step; while it is not armed the failure propagates and ends
// the program with its message.
template <class Step>
bool attempt(Console& console, FailureTrap& trap, Step&& step) {
    try {
        std::forward<Step>(step)();
        return true;
    } catch (const RuntimeFailure& failure) {
        if (!trap.armed) throw;
        trap.lastFailure = reasonOf(failure);
        reportCaughtFailure(console);
        return false;
    }
}

// The report of a failure that ends the program (one the unarmed trap let through, or
// anything else that escapes, such as exhausted memory): its message on a row of its own,
// with no line end after it, so that nothing scrolls away, and the screen drawn so it stays
// visible after the program has ended. It waits for no key; the caller exits non-zero.
inline void reportFatalFailure(Console& console, const std::exception& failure) {
    if (console.column() != 1 || console.pastEnd()) console.lineEnd();
    console.print(failure.what());
    console.flush();
}

// The reason of a failure on a line of its own ("Reason: a FIFO, not a regular file"), where
// one is known.
inline void printReason(Console& console, const std::string& reason) {
    if (!reason.empty()) console.printLine("Reason: " + reason);
}

// After a file was written: what it could not keep of the file it replaced (an ACL), or that
// its disk keeps no permissions, on a reason line of its own. Returns whether there was any.
inline bool printAccessNotice(Console& console, const OutputFile& file) {
    const std::string notice = file.accessNotice();
    printReason(console, notice);
    return !notice.empty();
}

// After the trap's report of a failed write: says plainly that the output file was not
// written, and why, and waits for a key. Output files are committed only when complete, so no
// partial file exists and an earlier file of that name stays as it was.
inline void reportUnwritten(Console& console, const FailureTrap& trap) {
    console.lineEnd();
    console.printLine("The Output File Could Not Be Written.");
    printReason(console, trap.lastFailure);
    printHint(console, "{Press Any Key To Return}");
    console.waitKey();
}

}  // namespace qv
