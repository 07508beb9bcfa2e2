#include "ui/WarmUpSign.hpp"

#include <cmath>
#include <string>

namespace qv {

namespace {

constexpr int kNoteRow = 23;
constexpr int kHintRow = 25;
// About a quarter of a second of steps between two updates of the sign.
constexpr std::uint64_t kStepsBetweenSigns = std::uint64_t{1} << 22;

// "about 3 hours" as the program writes its texts: "About 3 Hours".
std::string titleCase(std::string text) {
    bool start = true;
    for (char& c : text) {
        if (start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        start = c == ' ';
    }
    return text;
}

}  // namespace

void showWarmUpNote(Console& console, const WarmUpWait& wait) {
    if (!isLongWarmUp(wait)) return;
    const int row = console.row(), column = console.column();
    console.locate(kNoteRow, 1);
    if (wait.endless) {
        console.printLine(" Note: With This Begin The Warm-Up Before Each Command Never Ends,");
        console.print(" So No Command Can Start.");
    } else {
        WarmUpWait twice = wait;
        twice.seconds *= 2;
        console.printLine(" Note: This Begin Makes Each Command Wait " + titleCase(waitWords(wait)) + " First");
        console.print(" (The Number Stream Output " + titleCase(waitWords(twice)) + ").");
    }
    console.locate(row, column);
}

void refuseEndlessWarmUp(Console& console) {
    printHint(console, "{With This Begin No Command Can Start: Press Any Key}");
    console.waitKey();
}

void warmUpShowingWork(Console& console, GeneratorState& generator, const WarmUpWait& wait) {
    if (!isLongWarmUp(wait) || !(wait.steps > 0)) {
        warmUp(generator);
        return;
    }
    if (wait.endless) {
        // Nothing to count down: the review said so, and the row says it again while the
        // program waits, so that the machine is not taken for a hung one.
        printHint(console, "{Warming Up: With This Begin It Never Ends}");
        console.flush();
        // Shown again now and then, though nothing changes: a terminal that runs on the
        // program's own thread (the web page's) takes its keys, Ctrl+C among them, only then.
        warmUp(generator, [&](double) { console.flush(); }, kStepsBetweenSigns);
        return;
    }
    const std::string hint = console.rowText(kHintRow);
    const int row = console.row(), column = console.column();
    const auto sign = [&](double made) {
        const double done = made / wait.steps;
        WarmUpWait left = wait;
        left.seconds = wait.seconds * (1 - done);
        printHint(console, "{Warming Up: " + std::to_string(static_cast<int>(std::floor(100 * done))) + "% Done, " +
                               titleCase(waitWords(left)) + " Left}");
        console.flush();
    };
    sign(0);
    warmUp(generator, sign, kStepsBetweenSigns);
    std::string kept = hint;
    while (!kept.empty() && kept.back() == ' ') kept.pop_back();
    printHint(console, kept);
    console.locate(row, column);
    console.flush();
}

}  // namespace qv
