#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/RuntimeFailure.hpp"
#include "engine/Generator.hpp"
#include "platform/terminal/Keys.hpp"
#include "support/rigs/TestRig.hpp"
#include "ui/MainMenu.hpp"

namespace qv {
namespace {

// A key set the generator runs on without failing.
KeySet workingKeys() {
    return {.M = 1e6, .O = 10, .R = 28, .B = 8.0 / 3.0, .D = 0.01, .X = 1.5, .Y = 2.5, .Z = 3.5, .Begin = 3,
            .BlockSize = 16, .Printable = "Y"};
}

bool sameState(const GeneratorState& a, const GeneratorState& b) {
    return a.M == b.M && a.O == b.O && a.R == b.R && a.B == b.B && a.D == b.D && a.X == b.X && a.Y == b.Y &&
           a.Z == b.Z && a.Begin == b.Begin;
}

// The menu with stand-ins that log their names and the generator state they found.
struct MenuRig : TestRig {
    std::vector<std::string> ran;
    std::vector<GeneratorState> found;
    MenuCommands commands;

    MenuRig() {
        auto logAs = [this](const char* name) {
            return [this, name](Session& s) {
                ran.push_back(name);
                found.push_back(s.generator);
            };
        };
        commands = {logAs("keys"), logAs("encrypt"), logAs("decrypt"), logAs("distribution"),
                    logAs("stream"), logAs("negative")};
    }
    // Runs until the script is used up (the program waits for a key) and says so.
    bool runsOutOfKeys() {
        try {
            runQuenvarlith(session, commands);
        } catch (const ScriptExhausted&) {
            return true;
        }
        return false;
    }
};

TEST(StartUp, AsksForTheMonitorInLightGreyOnBlack) {
    MenuRig rig;
    EXPECT_TRUE(rig.runsOutOfKeys());
    EXPECT_EQ(TestRig::golden("startup_colour_question"), rig.screenText());
    EXPECT_EQ(7, rig.console.foreground());
    EXPECT_EQ(0, rig.console.background());
    EXPECT_EQ(rig.console.screen(), rig.terminal.shown);
}

TEST(StartUp, TheAnswerFixesTheColourSchemeAndOtherKeysAreIgnored) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        ColourScheme expected;
    } const cases[] = {
        {"Y", {"Y"}, {14, 1, 15}},
        {"lower-case y", {"y"}, {14, 1, 15}},
        {"N", {"N"}, {1, 0, 1}},
        {"lower-case n after ignored keys", {"x", "1", kF1, kEnter, "n"}, {1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuRig rig;
        for (const std::string& key : c.keys) rig.typeKey(key);
        EXPECT_TRUE(rig.runsOutOfKeys());
        EXPECT_EQ(c.expected.textForeground, rig.session.colours.textForeground);
        EXPECT_EQ(c.expected.background, rig.session.colours.background);
        EXPECT_EQ(c.expected.graphicsForeground, rig.session.colours.graphicsForeground);
        EXPECT_EQ(c.expected.textForeground, rig.console.foreground());
        EXPECT_EQ(c.expected.background, rig.console.background());
        EXPECT_EQ(" {Press Any Key When Ready}", rig.trimmedRow(25));  // waits on the introduction
        EXPECT_EQ(0u, rig.terminal.pending());
    }
}

TEST(StartUp, IntroductionInTheChosenColoursWithTheNoticeOnRow23AndTheTableBuilt) {
    MenuRig rig;
    rig.type("y");
    EXPECT_TRUE(rig.runsOutOfKeys());
    EXPECT_EQ(TestRig::golden("startup_introduction"), rig.screenText());
    EXPECT_EQ(67u, kNoticeLine.size());
    EXPECT_NE(std::string_view::npos, kNoticeLine.find("The Quenvarlith Developers"));
    EXPECT_EQ(kNoticeLine, rig.trimmedRow(23));
    // The introduction is in the chosen colours, the question's row 25 hint replaced.
    EXPECT_EQ((Cell{'W', 14, 1}), rig.console.screen().at(2, 20));
    EXPECT_EQ(2304u, rig.session.patterns.joined.size());
    EXPECT_EQ("00000001", rig.session.patterns.pattern[1]);
}

TEST(MainMenu, ShortMenuBeforeAnyKeyEntryAdmitsOnly1And7) {
    MenuRig rig;
    rig.type("n");
    rig.type(" ");  // any key leaves the introduction
    rig.type("234560889aZ");
    rig.typeKey(kF1);
    rig.typeKey(kDown);
    EXPECT_TRUE(rig.runsOutOfKeys());
    EXPECT_EQ(TestRig::golden("menu_short"), rig.screenText());
    EXPECT_TRUE(rig.ran.empty());
    EXPECT_EQ(0, rig.terminal.bells);
}

// The paste that once chose Exit with its 7 and confirmed it with the y of "years".
TEST(MainMenu, APasteChoosesNoItemAndAnswersNoQuestion) {
    MenuRig rig;
    rig.type("n ");
    rig.typeKey(pasteKey("see https://example.org/doc 7 years ago"));
    rig.type("7");
    rig.typeKey(pasteKey("y"));
    EXPECT_TRUE(rig.runsOutOfKeys());
    EXPECT_NE(std::string::npos, rig.screenText().find("Are You Sure That You Want To Leave"));
    EXPECT_TRUE(rig.ran.empty());
    EXPECT_EQ(2, rig.terminal.bells);
}

TEST(MainMenu, FullMenuAfterKeyEntryAdmitsOnly1To7) {
    MenuRig rig;
    rig.session.keysEntered = true;
    rig.session.keys = workingKeys();
    rig.type("n ");
    rig.type("089/:aA");
    rig.typeKey(kF1);
    rig.typeKey(kHome);
    rig.typeKey(std::string(1, '\0'));
    EXPECT_TRUE(rig.runsOutOfKeys());
    EXPECT_EQ(TestRig::golden("menu_full"), rig.screenText());
    EXPECT_TRUE(rig.ran.empty());
}

TEST(MainMenu, EachKeyRunsItsCommandAndTheMenuComesBack) {
    struct Case {
        const char* key;
        const char* command;
    } const cases[] = {
        {"1", "keys"}, {"2", "encrypt"}, {"3", "decrypt"}, {"4", "distribution"}, {"5", "stream"}, {"6", "negative"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        MenuRig rig;
        rig.session.keysEntered = true;
        rig.session.keys = workingKeys();
        rig.type("n ");
        rig.type(c.key);
        EXPECT_TRUE(rig.runsOutOfKeys());
        ASSERT_EQ(1u, rig.ran.size());
        EXPECT_EQ(c.command, rig.ran[0]);
        EXPECT_EQ(TestRig::golden("menu_full"), rig.screenText());
    }
}

TEST(MainMenu, KeyEntryOpensTheFullMenuAndItsKeysAreLoadedAfterIt) {
    MenuRig rig;
    rig.commands.keyEntry = [&](Session& s) {
        rig.ran.push_back("keys");
        s.keys = workingKeys();
        s.keysEntered = true;
    };
    rig.type("n 1");
    EXPECT_TRUE(rig.runsOutOfKeys());
    EXPECT_EQ(TestRig::golden("menu_full"), rig.screenText());
    GeneratorState loaded;
    loadKeys(loaded, workingKeys());
    EXPECT_TRUE(sameState(loaded, rig.session.generator));
}

TEST(MainMenu, CommandsStartFromTheSameWarmedUpPositionEveryTime) {
    MenuRig rig;
    rig.session.keysEntered = true;
    rig.session.keys = workingKeys();
    rig.commands.encrypt = [&](Session& s) {
        rig.found.push_back(s.generator);
        step(s.generator);  // a command consumes numbers; the next must not see that
        step(s.generator);
    };
    rig.type("n 226");
    EXPECT_TRUE(rig.runsOutOfKeys());
    GeneratorState expected;
    loadKeys(expected, workingKeys());
    warmUp(expected);
    ASSERT_EQ(3u, rig.found.size());
    for (const GeneratorState& state : rig.found) EXPECT_TRUE(sameState(expected, state));
}

TEST(MainMenu, AGeneratorThatCannotWarmUpEndsTheProgramWhileTheTrapIsUnarmed) {
    MenuRig rig;
    rig.session.keysEntered = true;
    rig.session.keys = workingKeys();
    rig.session.keys.M = 0;
    rig.type("n 2");
    try {
        runQuenvarlith(rig.session, rig.commands);
        ADD_FAILURE() << "the failure did not end the program";
    } catch (const RuntimeFailure& failure) {
        EXPECT_STREQ("Division by zero", failure.what());
    }
    EXPECT_TRUE(rig.ran.empty());
}

TEST(MainMenu, AGeneratorThatCannotWarmUpIsReportedAndTheCommandGoesOnOnceTheTrapIsArmed) {
    MenuRig rig;
    rig.session.keysEntered = true;
    rig.session.keys = workingKeys();
    rig.session.keys.M = 0;
    armFailureTrap(rig.session.trap);
    rig.type("n 2");
    // The command the placeholder stands for returns at once; the menu then waits again.
    EXPECT_TRUE(rig.runsOutOfKeys());
    ASSERT_EQ(1u, rig.ran.size());
    EXPECT_EQ("encrypt", rig.ran[0]);
    EXPECT_EQ(1, rig.terminal.bells);
}

TEST(MainMenu, TheTrapsReportOfAFailedWarmUpStandsAfterTheMenuHint) {
    MenuRig rig;
    rig.session.keysEntered = true;
    rig.session.keys = workingKeys();
    rig.session.keys.M = 0;
    armFailureTrap(rig.session.trap);
    bool seen = false;
    rig.commands.encrypt = [&](Session& s) {
        // The report is written at the cursor, right after the hint on row 25.
        seen = s.console.rowText(25).rfind("{Press 1,...7}No Files Found", 0) == 0;
    };
    rig.type("n 2");
    EXPECT_TRUE(rig.runsOutOfKeys());
    EXPECT_TRUE(seen) << rig.row(25);
}

// A Begin whose warm-up never ends starts no command: the hint says so, and a key brings the
// menu back.
TEST(MainMenu, ABeginThatNeverEndsStartsNoCommand) {
    MenuRig rig;
    rig.session.keysEntered = true;
    rig.session.keys = workingKeys();
    rig.session.keys.Begin = 0x1p53;
    rig.type("n 2");
    EXPECT_TRUE(rig.runsOutOfKeys());
    EXPECT_TRUE(rig.ran.empty());
    EXPECT_EQ("{With This Begin No Command Can Start: Press Any Key}", rig.trimmedRow(25));
    MenuRig after;
    after.session.keysEntered = true;
    after.session.keys = rig.session.keys;
    after.type("n 5x");
    EXPECT_TRUE(after.runsOutOfKeys());
    EXPECT_TRUE(after.ran.empty());
    EXPECT_EQ("{Press 1,...7}", after.trimmedRow(25));
}

TEST(ExitConfirmation, AsksOnTheMenuScreenAndNRedrawsTheMenu) {
    MenuRig rig;
    rig.type("n 7");
    EXPECT_TRUE(rig.runsOutOfKeys());
    EXPECT_EQ(TestRig::golden("menu_exit_confirmation"), rig.screenText());
    EXPECT_EQ("{Press Y Or N}" + std::string(14, ' '), rig.row(25).substr(0, 28));
    // The hint's 14 trailing blanks are written: the cursor waits after them.
    EXPECT_EQ(25, rig.console.row());
    EXPECT_EQ(29, rig.console.column());

    MenuRig again;
    again.type("n 7x1");
    again.typeKey(kF1);
    again.type("n");
    EXPECT_TRUE(again.runsOutOfKeys());
    EXPECT_EQ(TestRig::golden("menu_short"), again.screenText());
    EXPECT_TRUE(again.ran.empty());
}

TEST(ExitConfirmation, YReturnsStatus0WithTheExitScreenAlreadyOnTheTerminal) {
    for (const char* yes : {"Y", "y"}) {
        SCOPED_TRACE(yes);
        MenuRig rig;
        rig.type("n 7");
        rig.type(yes);
        EXPECT_EQ(0, runQuenvarlith(rig.session, rig.commands));
        EXPECT_EQ(TestRig::golden("menu_exit_screen"), rig.screenText());
        EXPECT_EQ(std::string(kContactLines[0]), rig.trimmedRow(4));
        EXPECT_EQ(80u, TestRig::trimmed(rig.row(9)).size() + 15);  // 15 trailing blanks fill the row
        EXPECT_EQ(rig.console.screen(), rig.terminal.shown);
        EXPECT_EQ(0u, rig.terminal.pending());
    }
}

TEST(ExitConfirmation, AfterKeyEntryTheFullMenuComesBackOnN) {
    MenuRig rig;
    rig.session.keysEntered = true;
    rig.type("n 7n");
    EXPECT_TRUE(rig.runsOutOfKeys());
    EXPECT_EQ(TestRig::golden("menu_full"), rig.screenText());
}

}  // namespace
}  // namespace qv
