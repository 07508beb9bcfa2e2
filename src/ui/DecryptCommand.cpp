// Menu item 3: an encrypted file read whole, its header checked, and every complete block of
// its body decrypted into the destination, with each block's progress and the time it took.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "engine/BlockTransform.hpp"
#include "engine/RuntimeFailure.hpp"
#include "formats/EncryptedFile.hpp"
#include "formats/NumberText.hpp"
#include "platform/Drives.hpp"
#include "ui/Commands.hpp"
#include "ui/CryptScreens.hpp"
#include "ui/FailureTrap.hpp"
#include "ui/PromptedInput.hpp"

namespace qv {
namespace {

struct Choice {
    std::string source;       // drive and name
    std::string destination;  // drive and name
};

void refuseChoice(Console& console, std::string_view reason, std::string_view why = {}) {
    console.printLine(reason);
    if (!why.empty()) console.printLine(why);
    console.printLine("");
    console.printLine("Press Any Key To Continue.");
    console.waitKey();
}

// Steps 1 to 4.
Choice chooseFiles(Session& session) {
    Console& console = session.console;
    Choice choice;

    console.clearScreen();
    console.locate(5, 5);
    console.printLine("On What Drive Is The File You Wish To Decrypt ?");
    console.printLine("");
    console.locate(25, 1);
    console.print("{Press A, B, C,....}");
    const std::string sourceDrive = console.waitKey() + ":";

    console.clearScreen();
    armFailureTrap(session.trap);
    choice.source = askFileName(console, session.trap, sourceDrive, "    What File To Decrypt [file.Nam]       ");

    console.clearScreen();
    console.locate(5, 5);
    console.printLine("What Drive Do You Wish To Send The Decrypted File To ?");
    console.printLine("");
    console.locate(25, 1);
    console.print("{Press A, B, C,....}");
    const std::string destinationDrive = console.waitKey() + ":";

    console.clearScreen();
    armFailureTrap(session.trap);
    choice.destination = askFileName(console, session.trap, destinationDrive, "    What File To Store Decrypted Data In [file.Nam] ");
    return choice;
}

// The length as the in-memory text of old held it, a 16-bit integer; a longer file is read
// all the same (nothing in the format needs the limit) and its length shown in full.
std::string lengthText(std::size_t L) {
    if (L <= static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max()))
        return printedNumber(static_cast<std::int16_t>(L));
    return printedNumber(static_cast<std::int32_t>(L));
}

}  // namespace

void runDecryptCommand(Session& session) {
    Console& console = session.console;
    if (!blockSizeUsable(session.keys.BlockSize)) {
        refuseBlockSize(console);
        return;
    }
    const auto blockSize = static_cast<std::size_t>(session.keys.BlockSize);
    const bool printable = isPrintable(session.keys);

    Choice choice;
    std::string source;
    std::unique_ptr<OutputFile> destination;
    float start = 0;
    for (;;) {
        choice = chooseFiles(session);
        // Writing the destination over the source would destroy the file being read.
        if (console.drives().sameFile(choice.source, choice.destination)) {
            console.beep();
            refuseChoice(console, "The Destination Is The Same File As The Source.");
            continue;
        }
        start = console.secondsSinceMidnight();
        // A name that finds nothing would only lead to the warning over an empty file, and
        // create an empty destination: say so and ask again, creating nothing.
        if (!attempt(console, session.trap, [&] { source = console.drives().readFile(choice.source); })) {
            console.lineEnd();
            if (console.drives().fileExists(choice.source)) {
                refuseChoice(console, "The File Could Not Be Read.", "Reason: " + session.trap.lastFailure);
            } else {
                refuseChoice(console, "The File Was Not Found.");
            }
            continue;
        }
        break;
    }

    // The destination is written beside its final place and takes that place only at the
    // end, so an existing file keeps its contents until then, and for good when the user
    // stops at the warning.
    if (!attempt(console, session.trap, [&] { destination = console.drives().createFile(choice.destination, false); })) {
        reportUnwritten(console, session.trap);
        return;
    }

    const auto L = static_cast<long>(source.size());
    console.clearScreen();
    console.locate(5, 5);
    console.print("Block File Input Of  ");
    console.print(lengthText(source.size()));
    console.print(" Bytes");

    const HeaderCheck header = checkHeader(source);
    long S = header.start;
    if (!header.valid) {
        console.clearScreen();
        console.tone(50, 20);
        console.printLine("This File Is Probably Not A Virgin Quenvarlith File");
        console.locate(15, 10);
        console.print("Do You Want To Process It Any Way [ Y / N ] ?");
        console.locate(25, 1);
        console.print("{Press Y Or N }         ");
        if (waitKeyFor(console, "YN") == "N") {
            destination.reset();
            console.clearScreen();
            return;
        }
        S = startAnyway(printable);
    }

    // The first failure (a write, a generator step, the commit) ends the scan: every later
    // step would fail the same way, and the file is not committed.
    long blockNumber = 0;
    // The block is done on the screen once its plain bytes are stored, not when the transform
    // has read them back: "Storing File Block To Disk" stands while they are written.
    const auto progress = [&](Stage stage) {
        if (stage != Stage::Done) showStage(console, kDecryptProgress, stage, blockNumber);
    };
    const bool written = attempt(console, session.trap, [&] {
        scanBlocks(source, S, printable, blockSize, [&](std::string_view block, long j) {
            blockNumber += 1;
            console.clearScreen();
            console.locate(5, 5);
            console.print("Block File - ");
            console.print(printedNumber(static_cast<std::int32_t>(L - j + S)));
            console.print(" Bytes Left To Do       ");
            destination->write(decryptBlock(block, session.generator, session.patterns, session.triplets, progress));
            showStage(console, kDecryptProgress, Stage::Done, blockNumber);
        });
        destination->commit();
    });
    if (!written) {
        destination.reset();
        reportUnwritten(console, session.trap);
        return;
    }
    const float end = console.secondsSinceMidnight();
    showElapsed(console, elapsedSeconds(start, end));
}

}  // namespace qv
