#include "ui/MainMenu.hpp"

#include <string>

#include "engine/BitPatternTable.hpp"
#include "engine/Generator.hpp"
#include "engine/KeySet.hpp"
#include "ui/Commands.hpp"
#include "ui/FailureTrap.hpp"
#include "ui/WarmUpSign.hpp"

namespace qv {
namespace {

constexpr std::string_view kIntroduction[] = {
    "",
    "                   Welcome To The - Quenvarlith - Program ",
    "                                    V 2.1",
    "",
    "",
    " This Program Is Used To Encrypt And Decrypt Files For Either Storage Or",
    " Transmission. The Encrypted Files Are In Standard Alphabetic, Or",
    " Binary Format, And May Be Transmitted By Disk, Tape, Recording, Print, ",
    " Modem, Radio, & Etc,",
    " Subject, Of Course, To Any Applicable Laws Or Regulations.",
    "",
    "",
    " This Program Must Not Be Used In Violation Of Any Laws Or Regulations",
    "",
    "",
    " Warning :  You Must Have Access To All Of The Keys, Or It Is Extremely",
    " Improbable That You, Or Anyone Else, Will Ever Be Able To Recover",
    " An Encrypted File!",
    "",
    " This Program Incorporates The Chaotic Pseudorandom Generator Of",
    " Carroll, Verhagen, And Wong. (Cryptologia Xvi #1 1992)",
};

// What the menu does around the dialogue of an item.
enum class Around {
    LoadAfter,        // item 1: the new key set becomes the generator's copy
    PrepareBefore,    // items 2 to 6: a fresh copy, warmed up
    ConfirmExit,      // item 7
};

struct MenuItem {
    std::string_view key;
    std::string_view text;
    std::function<void(Session&)> MenuCommands::*command;  // null for item 7
    Around around;
    bool withoutKeys;  // offered before the first key entry
};

// The menu: drawing, the admitted keys and the dispatch all read this table.
const MenuItem kMenu[] = {
    {"1", "    Initialize  - Enter Keys     -----------------       1", &MenuCommands::keyEntry, Around::LoadAfter, true},
    {"2", "    Encrypt A File     ---------------------------       2", &MenuCommands::encrypt, Around::PrepareBefore, false},
    {"3", "    Decrypt A File     ---------------------------       3", &MenuCommands::decrypt, Around::PrepareBefore, false},
    {"4", "    View An Encryption Number Distribution  {Ega/Vga}    4", &MenuCommands::distributionView, Around::PrepareBefore, false},
    {"5", "    Output An Encryption Number Stream     -------       5", &MenuCommands::streamOutput, Around::PrepareBefore, false},
    {"6", "    Check An Input Key Set For Negative Stream Errors    6", &MenuCommands::negativeCheck, Around::PrepareBefore, false},
    {"7", "    Exit To System     ---------------------------       7", nullptr, Around::ConfirmExit, true},
};

bool offered(const MenuItem& item, const Session& s) { return s.keysEntered || item.withoutKeys; }

void startUp(Session& s) {
    Console& c = s.console;
    c.clearScreen();
    c.locate(10, 10);
    c.printLine("Do You Have A Color Monitor [ Y / N ] ?");
    printHint(c, "{Press Y Or N}");
    const bool colour = waitKeyFor(c, "YN") == "Y";
    if (colour) s.colours = ColourScheme{14, 1, 15};
    c.setColours(s.colours.textForeground, s.colours.background);
    c.setMonochrome(!colour);

    c.clearScreen();
    for (std::string_view row : kIntroduction) c.printLine(row);
    c.locate(22, 50);
    c.printLine(kNoticeLine);
    // Built while the introduction is on the screen, so it is shown first.
    c.flush();
    buildBitPatternTable(s.patterns);
    printHint(c, " {Press Any Key When Ready}");
    c.waitKey();
}

// Draws the menu and returns the item whose key was pressed.
const MenuItem& chooseItem(Session& s) {
    Console& c = s.console;
    c.clearScreen();
    c.printLine("");
    c.printLine("    Please Select: ");
    c.printLine("");
    const MenuItem& last = kMenu[std::size(kMenu) - 1];
    for (const MenuItem& item : kMenu) {
        if (&item == &last || !offered(item, s)) continue;
        c.printLine(item.text);
        if (s.keysEntered) c.printLine("");
    }
    c.printLine(last.text);
    c.printLine("");
    printHint(c, s.keysEntered ? "{Press 1,...7}" : "{Press 1 Or 7}");
    for (;;) {
        const std::string key = c.waitKey();
        for (const MenuItem& item : kMenu)
            if (key == item.key && offered(item, s)) return item;
    }
}

bool confirmExit(Console& c) {
    c.locate(20, 5);
    c.print("Are You Sure That You Want To Leave - Quenvarlith -  [ Y / N ] ?");
    printHint(c, "{Press Y Or N}              ");
    return waitKeyFor(c, "YN") == "Y";
}

void exitScreen(Console& c) {
    c.clearScreen();
    c.printLine("");
    c.printLine("");
    c.printLine("     Thanks For Using Quenvarlith - Hope It Was Useful");
    c.printLine(kContactLines[0]);
    c.printLine("");
    c.printLine(kContactLines[1]);
    c.printLine(kContactLines[2]);
    c.printLine("");
    c.printLine("     Comments, Suggestions, And (Even) Complaints Are Encouraged.               ");
    c.printLine("               {Freewill Gifts Are Greatly Appreciated}");
    c.printLine("");
    c.flush();
}

}  // namespace

MenuCommands realMenuCommands() {
    return {runKeyEntry, runEncryptCommand, runDecryptCommand, runDistributionView, runStreamOutputCommand,
            runNegativeStreamCheck};
}

int runQuenvarlith(Session& session) { return runQuenvarlith(session, realMenuCommands()); }

int runQuenvarlith(Session& s, const MenuCommands& commands) {
    startUp(s);
    for (;;) {
        const MenuItem& item = chooseItem(s);
        switch (item.around) {
            case Around::LoadAfter:
                (commands.*item.command)(s);
                loadKeys(s.generator, s.keys);
                break;
            case Around::PrepareBefore:
                // A warm-up that fails (M of 0) is the trap's like any failure: armed, it is
                // reported and the command goes on, and each command stops at its own first
                // failing step; not armed, it ends the program.
                if (const WarmUpWait wait = warmUpWait(s.keys, s.clock); wait.endless) {
                    // The review said no command can start: none is started, for ever.
                    refuseEndlessWarmUp(s.console);
                    break;
                } else {
                    attempt(s.console, s.trap, [&] {
                        loadKeys(s.generator, s.keys);
                        warmUpShowingWork(s.console, s.generator, wait);
                    });
                }
                (commands.*item.command)(s);
                break;
            case Around::ConfirmExit:
                if (confirmExit(s.console)) {
                    exitScreen(s.console);
                    return 0;
                }
                break;
        }
    }
}

}  // namespace qv
