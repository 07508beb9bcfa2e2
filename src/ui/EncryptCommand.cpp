// Menu item 2: a source file of at most 10000 bytes encrypted block by block into an
// encrypted file, with each block's progress on the screen and the time it all took.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "crypt/CryptPipeline.hpp"
#include "crypt/InputRules.hpp"
#include "formats/EncryptedFile.hpp"
#include "formats/NumberText.hpp"
#include "platform/files/Drives.hpp"
#include "ui/Commands.hpp"
#include "ui/CryptScreens.hpp"
#include "ui/PromptedInput.hpp"

namespace qv {
namespace {

// Steps 1 to 8 once. Returns false when the dialogue must start again.
bool chooseFiles(Session& session, Choice& choice) {
    Console& console = session.console;

    console.clearScreen();
    console.locate(5, 5);
    console.printLine("On What Drive Is The File You Wish To Encrypt ?");
    console.printLine("");
    printHint(console, std::string(50, ' '));
    printHint(console, "{Press A, B, C,...Z}");
    const std::string sourceDrive = waitKeyFor(console, "ABCDEFGHIJKLMNOPQRSTUVWXYZ") + ":";

    choice.source = askFileName(session, sourceDrive, "    What File To Encrypt [file.Nam]       ");

    console.clearScreen();
    console.locate(5, 1);
    console.printLine("    Do You Wish To Pad The File [ Y / N ] ?");
    printHint(console, "{Press Y Or N}          ");
    choice.pad = waitKeyFor(console, "YN") == "Y";

    // Neither drive question is the decrypt command's: the source's admits only letters and
    // blanks its hint row first, the destination's stands at column 1 with its blanks and has
    // no empty line after it.
    console.clearScreen();
    console.locate(5, 1);
    console.printLine("    What Drive Do You Wish To Send The Encrypted File To ?");
    printHint(console, "{Press A, B, C,....}");
    const std::string destinationDrive = console.waitKey() + ":";

    choice.destination = askFileName(session, destinationDrive, "    What File To Store Encrypted Data In [file.Nam] ");

    console.clearScreen();
    console.locate(5, 1);
    console.print("    Will Input And Convert The File. [ ");
    console.print(choice.source);
    console.printLine(" ]");
    console.printLine("");
    console.print("             And Store The Output As [ ");
    console.print(choice.destination);
    console.printLine(" ]");
    console.locate(15, 1);
    console.printLine("         Press [ Y ] To Confirm, [ N ] To Enter New File Names.");
    if (waitKeyFor(console, "YN") == "N") {
        console.tone(200, 0.5);
        return false;
    }

    // The source is read here, where its size is checked.
    if (!readChosenSource(session, choice, kSourceReadLimit)) return false;
    if (!sourceFits(choice.bytes)) {
        console.beep();
        choice.bytes.clear();
        refuseChoice(console, "The File That You Have Selected Is Too Large. This Program",
                     "Will Only Handle A File Of 10000 Bytes Maximum.");
        return false;
    }
    return true;
}

// The message, cut to 78 characters. One that holds the header's marker or the product name
// would make a file that neither program recognises (the header check takes the first of
// each for the header's), so it is refused where it is typed and asked for again.
std::string askMessage(Console& console) {
    for (;;) {
        FittedMessage message = fitMessage(inputLine(console));
        if (message.headerWord.empty()) return message.text;
        console.print("The Message May Not Hold ");
        console.print(message.headerWord);
        console.printLine(", Which Marks The Header. Enter It Again:");
    }
}

// The header, each block and the trailer go to the file as they are done, each block while
// its storing text stands.
void encryptInto(Session& session, const Choice& choice, const std::string& message, OutputFile& file) {
    Console& console = session.console;
    EncryptEvents events;
    // The header has been written when its tone sounds.
    events.headerStored = [&] { console.tone(1000, 0.25); };
    events.blockStarts = [&](const EncryptBlock& block) {
        console.clearScreen();
        console.locate(5, 5);
        if (block.last) {
            console.print("Working On Last Block");
        } else {
            console.print("Working On Block ");
            console.printLine(printedNumber(static_cast<std::int32_t>(block.wholeBlocks - block.number + 2)));
        }
    };
    events.stage = [&](Stage stage) {
        showStage(console, kEncryptProgress, stage, 0);
        // The storing text goes to the terminal before the write: its tone sounds before the
        // text, and the frame pacing alone would leave the terminal showing the row blank.
        if (stage == Stage::ReadBack) console.flush();
    };
    const PlainSource source{choice.bytes, choice.pad, message, [&] { return double{console.secondsSinceMidnight()}; }};
    encryptFile(session.keys, {session.generator, session.patterns, session.triplets}, source,
                [&](std::string_view bytes) { file.write(bytes); }, events);
    file.commit();
}

}  // namespace

void runEncryptCommand(Session& session) {
    Console& console = session.console;
    if (blockSizeRefused(console, session.keys)) return;

    Choice choice;
    while (!chooseFiles(session, choice)) {
    }

    // A destination that cannot be created, or a write, a generator step or the commit that
    // fails, ends the command: the trap has reported it, nothing was committed, and the
    // timing screen must not claim the work was done.
    std::unique_ptr<OutputFile> file = createDestination(session, choice.destination);
    if (!file) return;

    console.clearScreen();
    console.locate(5, 5);
    console.printLine("If You Wish, You May Now Enter A One Line Message Of 78 Characters ");
    console.printLine("     Which Will Appear, Unencrypted, At The Top Of The Encrypted File.");
    console.printLine("");
    const std::string message = askMessage(console);

    const float start = console.secondsSinceMidnight();
    writeThenShowElapsed(session, file, start, [&] { encryptInto(session, choice, message, *file); });
}

}  // namespace qv
