// The screens the encrypt and decrypt commands share: the block progress display, the
// elapsed time, the file name questions, the refusal of an unusable Block Size and of the
// chosen files, and the reading of the source.
#include "ui/CryptScreens.hpp"

#include <cmath>
#include <cstdint>

#include "crypt/InputRules.hpp"
#include "formats/NumberText.hpp"
#include "platform/files/Drives.hpp"
#include "ui/PromptedInput.hpp"

namespace qv {

namespace {
constexpr double kProgressTicks = 0.25;
constexpr double kSecondsPerDay = 86400;
const std::string kRowBlanks(72, ' ');
}  // namespace

// clang-format off
const ProgressTable kEncryptProgress = {{
    //  stage                 blank     text row / text                                                 number lineEnd  Hz    tone first
    {Stage::SpellOut,       {0, 0},   0, "",                                                          false, false, 1000, true},
    {Stage::Draw,           {12, 0}, 12, "Getting Scramble Data ",                                    false, true,  1500, false},
    {Stage::FirstScramble,  {14, 0}, 14, "Now Processing The File - First Block Scramble",            false, true,  2000, false},
    {Stage::AlterBits,      {14, 0}, 14, "Now Processing The File - Altering Bit Values ",            false, true,  1500, false},
    {Stage::SecondScramble, {14, 0}, 14, "Now Processing The File - Second Block Scramble",           false, true,  1000, false},
    {Stage::ReadBack,       {16, 0}, 16, "Now Storing File",                                          false, false, 500,  true},
    {Stage::Done,           {16, 0},  0, "",                                                          false, false, 0,    false},
}};

const ProgressTable kDecryptProgress = {{
    {Stage::Draw,           {10, 0}, 10, "Getting Data For File Block - ",                            true,  true,  1000, false},
    {Stage::SpellOut,       {0, 0},   0, "",                                                          false, false, 1750, false},
    {Stage::FirstScramble,  {12, 0}, 12, "Now Processing File Block - First Inverse Scramble",        false, true,  2000, false},
    {Stage::AlterBits,      {12, 0}, 12, "Now Processing File Block - Restoring Bit Values",          false, true,  2250, false},
    {Stage::SecondScramble, {12, 0}, 12, "Now Processing File Block - Second Inverse Scramble",       false, true,  2500, false},
    {Stage::ReadBack,       {14, 0}, 14, "Storing File Block To Disk",                                false, false, 500,  false},
    {Stage::Done,           {12, 14}, 0, "",                                                          false, false, 0,    false},
}};
// clang-format on

// Counts are whole numbers far inside the 32-bit range; their printed form is the same as a
// real's, and much cheaper to make once per block.
void showStage(Console& console, const ProgressTable& table, Stage stage, long blockNumber) {
    for (const ProgressRow& row : table) {
        if (row.stage != stage) continue;
        if (row.hertz > 0 && row.toneFirst) console.tone(row.hertz, kProgressTicks);
        for (int blank : row.blankRows) {
            if (blank == 0) continue;
            console.locate(blank, 5);
            console.print(kRowBlanks);
        }
        if (row.textRow > 0) {
            console.locate(row.textRow, 5);
            console.print(row.text);
            if (row.withBlockNumber) console.print(printedNumber(static_cast<std::int32_t>(blockNumber)));
            if (row.lineEnd) console.lineEnd();
        }
        if (row.hertz > 0 && !row.toneFirst) console.tone(row.hertz, kProgressTicks);
        return;
    }
}

long elapsedSeconds(float start, float end) {
    // Both readings are singles, so their difference is exact in a double. The clock starts
    // again from 0 at midnight; a run that crossed it has ended on the next day.
    double difference = static_cast<double>(end) - static_cast<double>(start);
    if (difference < 0) difference += kSecondsPerDay;
    return static_cast<long>(std::floor(difference));
}

void showElapsed(Console& console, long seconds, const OutputFile* written) {
    const auto E = static_cast<std::int32_t>(seconds);
    console.clearScreen();
    console.locate(10, 10);
    console.print("That Only Took ");
    console.print(printedNumber(static_cast<std::int32_t>(E / 60)));
    console.print(" Min. And ");
    console.print(printedNumber(static_cast<std::int32_t>(E % 60)));
    console.print(" Seconds");
    if (written != nullptr) {
        console.locate(12, 1);
        printAccessNotice(console, *written);
    }
    console.locate(15, 10);
    console.print("{Press Any Key To Return}");
    console.waitKey();
}

bool blockSizeRefused(Console& console, const KeySet& keys) {
    // A key file brings its Block Size unchecked; the transforms need a whole number of bytes
    // per block and size their tables for at most 1000.
    if (blockSizeFits(keys)) return false;
    console.clearScreen();
    console.locate(5, 5);
    console.printLine("The Block Size Must Be A Whole Number From 1 To 1000.");
    printHint(console, "{Press Any Key To Return}");
    console.waitKey();
    return true;
}

std::string askFileName(Session& session, const std::string& drive, std::string_view prompt) {
    Console& console = session.console;
    for (;;) {
        showListing(session, drive);
        console.printLine("");
        console.printLine("{Above Is For Your Information Only}");
        console.printLine("");
        const std::string path = drive + inputText(console, prompt);
        if (!listingChanged(session, path)) return path;
    }
}

void refuseChoice(Console& console, std::string_view first, std::string_view second) {
    console.printLine(first);
    if (!second.empty()) console.printLine(second);
    console.printLine("");
    console.printLine("Press Any Key To Continue.");
    console.waitKey();
}

bool readChosenSource(Session& session, Choice& choice, std::size_t atMost) {
    Console& console = session.console;
    Drives& drives = session.drives;
    // The destination is replaced only at the end, but writing it over the file being read
    // would still destroy the source: refused before anything is read.
    if (drives.sameFile(choice.source, choice.destination)) {
        console.beep();
        refuseChoice(console, "The Destination Is The Same File As The Source.");
        return false;
    }
    // A name that finds nothing would only encrypt an empty file, or lead to the warning over
    // one, under the user's nose: say so and ask again, creating nothing.
    if (!attempt(console, session.trap, [&] { choice.bytes = drives.readFile(choice.source, atMost); })) {
        console.lineEnd();
        if (drives.fileExists(choice.source)) {
            refuseChoice(console, "The File Could Not Be Read.", "Reason: " + session.trap.lastFailure);
        } else {
            refuseChoice(console, "The File Was Not Found.");
        }
        return false;
    }
    return true;
}

std::unique_ptr<OutputFile> createDestination(Session& session, const std::string& path) {
    std::unique_ptr<OutputFile> file;
    if (!attempt(session.console, session.trap, [&] { file = session.drives.createFile(path, false); }))
        reportUnwritten(session.console, session.trap);
    return file;
}

}  // namespace qv
