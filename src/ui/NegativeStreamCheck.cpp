// Menu item 6: steps the generator until a key is pressed and counts the steps whose outputs
// fall below their range.
#include <cmath>

#include "engine/Generator.hpp"
#include "formats/NumberText.hpp"
#include "ui/Commands.hpp"
#include "ui/FailureTrap.hpp"

namespace qv {

void runNegativeStreamCheck(Session& session) {
    Console& console = session.console;
    console.clearScreen();
    console.locate(5, 5);
    console.printLine("Now Checking For Negative Stream Errors");
    console.locate(25, 1);
    console.print("{Press Any Key To End}");

    double Iterations = 0;
    double Errors = 0;
    for (;;) {
        if (!console.pollKey().empty()) break;
        Iterations = Iterations + 1;
        Triplet t;
        // A step that fails would fail again on every later step (the state is left as it
        // was), so one report is enough and the count ends there.
        if (!attempt(console, session.trap, [&] { t = step(session.generator); })) break;
        if (t.first < 1 || t.second < 0 || t.third < 1) Errors = Errors + 1;
        // The multiple-of-100 test on the double itself: the same as testing the count as a
        // 32-bit integer wherever that is defined, and it keeps working past 2147483647.
        if (std::fmod(Iterations, 100) == 0) {
            console.locate(10, 10);
            console.print("Iterations = ");
            console.print(printedNumber(Iterations));
            console.locate(12, 10);
            console.print("Errors     = ");
            console.print(printedNumber(Errors));
        }
    }

    console.locate(17, 10);
    if (Errors == 0) {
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
    console.locate(25, 1);
    console.print("{Press Any Key To Return}");
    console.waitKey();
    console.clearScreen();
}

}  // namespace qv
