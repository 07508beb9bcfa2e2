// Menu item 1: the key set from the keyboard or from a key file, its review and confirmation,
// and the offer to save a typed key set with a comment.
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/RuntimeFailure.hpp"
#include "engine/BlockTransform.hpp"
#include "formats/KeyFile.hpp"
#include "formats/KeyReview.hpp"
#include "formats/NumberText.hpp"
#include "formats/TextFileReader.hpp"
#include "platform/files/Drives.hpp"
#include "ui/Commands.hpp"
#include "ui/FailureTrap.hpp"
#include "ui/PromptedInput.hpp"
#include "ui/WarmUpSign.hpp"

namespace qv {
namespace {

// The keyboard entry labels from row 11, in the keys' order; Block Size has its own loop
// below them.
constexpr std::array<std::string_view, 9> kTypedKeyLabels{
    "     Key   M     = ", "     Key   O     = ", "     Key   R     = ", "     Key   B     = ", "     Key   D     = ",
    "     Key   X     = ", "     Key   Y     = ", "     Key   Z     = ", "     Begin       = ",
};
static_assert(labelsFollowKeys(kTypedKeyLabels));

// ASCII only, unlike the code page's upperCase for names: the answer is only compared with Y.
std::string asciiUpperCase(std::string text) {
    for (char& ch : text)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return text;
}

void reviewScreen(Console& console, Clock& clock, const KeySet& keys, const std::string* comment) {
    console.clearScreen();
    console.printLine("");
    console.printLine("     These Are The Keys That Will Be Used ");
    console.printLine("");
    if (comment) console.printLine(*comment);
    for (std::size_t i = 0; i < kKeyFields.size(); ++i) {
        console.print(kKeyReviewLabels[i]);
        console.printLine(printedNumber(keys.*kKeyFields[i].field));
    }
    console.print(kPrintableReviewLabel);
    console.printLine(keys.Printable);
    showWarmUpNote(console, warmUpWait(keys, clock));
}

// A failing step of saving is always reported the way the armed trap reports it, and never
// ends the program: losing a typed key set for a bad file name would be worse than useless.
// The reason of the first failure is kept for the report at the end.
template <class Step>
bool saveStep(Console& console, std::string& firstFailure, Step&& step) {
    try {
        step();
        return true;
    } catch (const RuntimeFailure& failure) {
        if (firstFailure.empty()) firstFailure = reasonOf(failure);
        reportCaughtFailure(console);
        return false;
    }
}

// The key file's lines one by one, each with its CR LF, so that each write is one step.
std::vector<std::string> keyFileLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find("\r\n", start);
        end = end == std::string::npos ? bytes.size() : end + 2;
        lines.push_back(bytes.substr(start, end - start));
        start = end;
    }
    return lines;
}

// The file is created before the comment is asked for and written and committed after it.
// When any step fails the destination keeps whatever it held, the user is told that nothing
// was saved and may try another name; the typed keys stay in use either way.
void saveKeys(Session& session) {
    Console& console = session.console;
    for (;;) {
        console.printLine("");
        const std::string name = inputText(console, "   What File Name Would You Like [ D:Filenam.Ext ] ");
        std::unique_ptr<OutputFile> file;
        std::string failure;
        bool saved = saveStep(console, failure, [&] { file = session.drives.createFile(name, /*secret=*/true); });
        console.printLine("You May Now Enter A One Line Comment If You Wish");
        session.comment = inputLine(console);
        for (const std::string& line : keyFileLines(writeKeyFile(session.keys, session.comment))) {
            // A file that failed once stays failed: its later lines fail in their turn.
            if (!saveStep(console, failure, [&] {
                    if (!file) throw RuntimeFailure("File not open");
                    file->write(line);
                })) {
                file.reset();
                saved = false;
            }
        }
        if (file && !saveStep(console, failure, [&] { file->commit(); })) saved = false;
        if (saved) {
            // A key file keeps no ACL; what is left to say is a disk that keeps no permissions.
            if (printAccessNotice(console, *file)) {
                printHint(console, "{Press Any Key To Return}");
                console.waitKey();
            }
            return;
        }
        file.reset();
        if (console.column() != 1) console.lineEnd();
        console.printLine("The Key File Was Not Saved.");
        printReason(console, failure);
        console.printLine("Do You Want To Try Another File Name [ Y / N ] ?");
        if (waitKeyFor(console, "YN") == "N") return;
    }
}

// A key file holds 15 significant digits: a key typed with more would come back changed, and
// a file encrypted with the typed keys would then not decrypt with the loaded ones. Says
// which keys and asks whether to save all the same; true to save.
bool saveAnyway(Console& console, const KeySet& keys) {
    const std::vector<std::string> changed = keysChangedBySaving(keys);
    if (changed.empty()) return true;
    console.printLine("");
    console.printLine("   A Key File Keeps 15 Significant Digits, And These Keys Have More:");
    console.printLine("   " + joinedKeyNames(changed));
    console.printLine("   A File Encrypted With These Keys Would Not Decrypt With The Saved File.");
    console.printLine("   Do You Want To Save Them Anyway [ Y / N ] ?");
    const int row = console.row(), column = console.column();
    printHint(console, "{Press Y Or N}");
    const bool save = waitKeyFor(console, "YN") == "Y";
    // The hint goes with the question: the file name prompt has none.
    printHint(console, "");
    console.locate(row, column);
    return save;
}

// Returns false when the user declines the typed keys.
bool keyboardPath(Session& session) {
    Console& console = session.console;
    KeySet& keys = session.keys;
    console.clearScreen();
    console.locate(5, 5);
    console.printLine("     Enter The Set Of Encryption / Decryption Keys");
    console.printLine("");
    console.printLine("     M - Large, Odd, Prime(?), O & R - Small Integers, B - Small Real");
    console.printLine("     D - Small Fractional, X - Large Integer >> Y > Z, Begin - Integer,");
    console.printLine("     Block Size - Integer > 15 And < 1001  (All Keys To Be Positive)");
    console.printLine("");
    for (std::size_t i = 0; i < kTypedKeyLabels.size(); ++i)
        keys.*kKeyFields[i].field = inputNumber(console, kTypedKeyLabels[i]);
    if (keys.Begin < 1) keys.Begin = 1;

    // The tone and the acceptance test differ on purpose: a value between 15 and 16, or
    // between 1000 and 1001, sounds the tone and is still taken.
    do {
        console.locate(20, 1);
        console.print(std::string(60, ' '));
        console.locate(20, 1);
        keys.BlockSize = inputNumber(console, "     Block Size  = ");
        if (keys.BlockSize < 16 || keys.BlockSize > 1000) console.tone(100, 5);
    } while (!(keys.BlockSize > 15 && keys.BlockSize < 1001));

    console.printLine("");
    console.printLine("   Do You Want The Encrypted File To Be Printable [ Y / N ] ?");
    keys.Printable = waitKeyFor(console, "YN");
    console.printLine("");

    reviewScreen(console, session.clock, keys, nullptr);
    console.printLine("");
    console.printLine("Are You Absolutely Sure These Are The Keys You Want To Use [ Y / N ] ?");
    if (waitKeyFor(console, "YN") == "N") return false;

    console.printLine("");
    console.printLine("   Do You Want To Save This Information In A File [ Y / N ] ?");
    if (waitKeyFor(console, "YN") == "Y" && saveAnyway(console, keys)) saveKeys(session);
    return true;
}

// Returns false unless the user confirms the keys with Y.
bool filePath(Session& session) {
    Console& console = session.console;
    console.printLine("");
    console.printLine("    What Drive Is The File Located On [ A...F ] ?");
    const std::string drive = waitKeyFor(console, "ABCDEF") + ":";

    std::string name;
    do {
        showListing(session, drive);
        console.printLine("");
        name = inputText(console, "    What File Would You Like To Use [ Filenam.Ext ] ");
    } while (listingChanged(session, drive + name));

    // Opening and each reading step go through the trap one by one; a file whose open failed
    // stays closed, so every reading step fails in its turn and the keys keep their values.
    std::string bytes;
    const bool opened = attempt(console, session.trap, [&] { bytes = session.drives.readFile(drive + name); });
    TextFileCursor file{bytes, 0};
    for (int step = 0; step < kKeyFileReadSteps; ++step) {
        attempt(console, session.trap, [&] {
            if (!opened) throw RuntimeFailure("File not open");
            readKeyFileStep(file, step, session.keys, session.comment);
        });
    }

    reviewScreen(console, session.clock, session.keys, &session.comment);
    console.printLine("");
    console.printLine("Are You Absolutely Sure These Are The Keys You Want To Use ?");
    console.printLine("");
    printHint(console, std::string(50, ' '));
    printHint(console, "{Press Y Or N Then <Cr>}");
    console.locate(21, 30);
    return asciiUpperCase(inputText(console, "           [ Y / N ]   ")) == "Y";
}

}  // namespace

void runKeyEntry(Session& session) {
    Console& console = session.console;
    for (;;) {
        console.clearScreen();
        console.locate(5, 5);
        console.printLine("Do You Want To Use A File, Or Keyboard Input For Initialization ?");
        console.printLine("                        [ F / K ] ");
        const bool confirmed = waitKeyFor(console, "FK") == "K" ? keyboardPath(session) : filePath(session);
        if (confirmed) break;
    }
    session.keysEntered = true;
    sizeTripletTable(session.triplets, session.keys.BlockSize);
    console.clearScreen();
}

}  // namespace qv
