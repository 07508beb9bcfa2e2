// Menu item 3: an encrypted file read whole, its header checked, and every complete block of
// its body decrypted into the destination, with each block's progress and the time it took.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "crypt/CryptPipeline.hpp"
#include "formats/EncryptedFile.hpp"
#include "formats/NumberText.hpp"
#include "platform/files/Drives.hpp"
#include "ui/Commands.hpp"
#include "ui/CryptScreens.hpp"

namespace qv {
namespace {

// The source is read whole: nothing in the format needs a limit.
constexpr std::size_t kWholeFile = std::numeric_limits<std::size_t>::max();

// A drive question as both of this command's drive steps ask it: the question at row 5,
// column 5 and an empty line, the hint, and one key taken whatever it is. Returns the key
// followed by ":".
std::string askDrive(Console& console, std::string_view question) {
    console.clearScreen();
    console.locate(5, 5);
    console.printLine(question);
    console.printLine("");
    printHint(console, "{Press A, B, C,....}");
    return console.waitKey() + ":";
}

// Steps 1 to 4.
Choice chooseFiles(Session& session) {
    Choice choice;
    const std::string sourceDrive = askDrive(session.console, "On What Drive Is The File You Wish To Decrypt ?");
    choice.source = askFileName(session, sourceDrive, "    What File To Decrypt [file.Nam]       ");
    const std::string destinationDrive =
        askDrive(session.console, "What Drive Do You Wish To Send The Decrypted File To ?");
    choice.destination = askFileName(session, destinationDrive, "    What File To Store Decrypted Data In [file.Nam] ");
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
    if (blockSizeRefused(console, session.keys)) return;
    const bool printable = isPrintable(session.keys);

    Choice choice;
    float start = 0;
    for (;;) {
        choice = chooseFiles(session);
        start = console.secondsSinceMidnight();
        if (readChosenSource(session, choice, kWholeFile)) break;
    }
    const std::string& source = choice.bytes;

    // The destination is written beside its final place and takes that place only at the
    // end, so an existing file keeps its contents until then, and for good when the user
    // stops at the warning.
    std::unique_ptr<OutputFile> destination = createDestination(session, choice.destination);
    if (!destination) return;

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
        printHint(console, "{Press Y Or N }         ");
        if (waitKeyFor(console, "YN") == "N") {
            destination.reset();
            console.clearScreen();
            return;
        }
        S = startAnyway(printable);
    }

    // The first failure (a write, a generator step, the commit) ends the scan: every later
    // step would fail the same way, and the file is not committed.
    DecryptEvents events;
    long blockNumber = 0;
    events.blockStarts = [&](const DecryptBlock& block) {
        blockNumber = block.number;
        console.clearScreen();
        console.locate(5, 5);
        console.print("Block File - ");
        console.print(printedNumber(static_cast<std::int32_t>(L - block.position + S)));
        console.print(" Bytes Left To Do       ");
    };
    // The block is done on the screen once its plain bytes are stored: "Storing File Block
    // To Disk" stands while they are written.
    events.stage = [&](Stage stage) { showStage(console, kDecryptProgress, stage, blockNumber); };
    writeThenShowElapsed(session, destination, start, [&] {
        decryptFile(session.keys, {session.generator, session.patterns, session.triplets}, source, S,
                    [&](std::string_view plain) { destination->write(plain); }, events);
        destination->commit();
    });
}

}  // namespace qv
