// Menu item 6: steps the generator until a key is pressed and counts the steps whose outputs
// fall below their range.
#include <charconv>
#include <cstdint>
#include <string>

#include "engine/Generator.hpp"
#include "formats/NumberText.hpp"
#include "ui/Commands.hpp"
#include "ui/FailureTrap.hpp"

namespace qv {
namespace {

// The printed number form of a count. A whole number below 10^15 has at most 15 digits, so
// its number text is the blank and those digits; making it directly keeps the every-hundredth
// screen update from costing the loop a tenth of its speed. Larger counts take the full rules.
std::string printedCount(double count) {
    if (!(count >= 0 && count < 1e15)) return printedNumber(count);
    char digits[24];
    digits[0] = ' ';
    char* end = std::to_chars(digits + 1, digits + sizeof digits - 1, static_cast<std::uint64_t>(count)).ptr;
    *end++ = ' ';
    return std::string(digits, end);
}

}  // namespace

void runNegativeStreamCheck(Session& session) {
    Console& console = session.console;
    console.clearScreen();
    console.locate(5, 5);
    console.printLine("Now Checking For Negative Stream Errors");
    printHint(console, "{Press Any Key To End}");

    double Iterations = 0;
    double Errors = 0;
    // The counts are shown when Iterations is a multiple of 100, tested on the double itself:
    // the same as testing it as a 32-bit integer wherever that is defined, and it goes on
    // counting correctly past 2147483647 steps (exactly up to 2^53). Comparing with the next
    // multiple costs less than a division on every step.
    double nextShown = 100;
    bool stopped = false;
    for (;;) {
        if (!console.pollKey().empty()) break;
        Iterations = Iterations + 1;
        Triplet t;
        // A step that fails would fail again on every later step (the state is left as it
        // was), so one report is enough and the count ends there.
        if (!attempt(console, session.trap, [&] { t = step(session.generator); })) {
            stopped = true;
            break;
        }
        if (t.first < 1 || t.second < 0 || t.third < 1) Errors = Errors + 1;
        if (Iterations == nextShown) {
            nextShown = nextShown + 100;
            console.locate(10, 10);
            console.print("Iterations = ");
            console.print(printedCount(Iterations));
            console.locate(12, 10);
            console.print("Errors     = ");
            console.print(printedCount(Errors));
        }
    }

    console.locate(17, 10);
    if (stopped) {
        // A check that could not go on has checked nothing past the failed step: its counts
        // are those of the steps made before it, and "No Errors" would claim a clean key set.
        console.print("The Check Stopped: ");
        console.print(session.trap.lastFailure);
        console.locate(18, 10);
        console.print("After");
        console.print(printedNumber(Iterations - 1));
        console.print(" Iterations, With");
        console.print(printedNumber(Errors));
        console.print(" Errors");
    } else if (Errors == 0) {
        console.print("There Were No Errors In");
        console.print(printedNumber(Iterations));
        console.print(" Iterations");
    } else {
        console.print("There Were");
        console.print(printedNumber(Errors));
        console.print(" In");
        console.print(printedNumber(Iterations));
        console.print(" Iterations, Or");
        console.printLine(formattedField("##.####%", (Errors / Iterations) * 100));
        console.printLine("");
        console.printLine("");
        console.printLine("        Note: Negative Stream Errors Are Forced Positive During Use,");
        console.printLine("        And Less Than About 0.25% Should Not Be Considered Serious.");
        console.printLine("        If There Are An Excessive Number, Change One, Or More, Key Values.");
    }
    printHint(console, "{Press Any Key To Return}");
    console.waitKey();
    console.clearScreen();
}

}  // namespace qv
