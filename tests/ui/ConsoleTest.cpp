#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/RuntimeFailure.hpp"
#include "platform/terminal/Keys.hpp"
#include "support/fakes/FakeClock.hpp"
#include "support/fakes/FakeSpeaker.hpp"
#include "support/fakes/FakeTerminal.hpp"
#include "support/rigs/TestRig.hpp"
#include "ui/Console.hpp"

namespace qv {
namespace {

std::string repeat(char ch, int n) { return std::string(static_cast<std::size_t>(n), ch); }

// Fills rows 1 to 24 with "row 1" ... "row 24" so scrolling shows which rows moved.
void numberRows(Console& c) {
    for (int r = 1; r <= 24; ++r) {
        c.locate(r, 1);
        c.print("row " + std::to_string(r));
    }
}

TEST(ConsoleScreen, StartsBlankInLightGreyOnBlackWithTheCursorHome) {
    TestRig rig;
    EXPECT_EQ(1, rig.console.row());
    EXPECT_EQ(1, rig.console.column());
    EXPECT_EQ(7, rig.console.foreground());
    EXPECT_EQ(0, rig.console.background());
    EXPECT_EQ(repeat(' ', 80), rig.row(1));
    EXPECT_EQ((Cell{' ', 7, 0}), rig.console.screen().at(25, 80));
}

TEST(ConsoleFitRule, PlacesEachItemByWhatIsLeftOfTheRow) {
    struct Case {
        const char* name;
        int row, column, length;
        int startRow, startColumn;  // where the first character lands
        int endRow, endColumn;      // the cursor after print (no line end)
    } const cases[] = {
        {"fits exactly into the rest of the row", 3, 71, 10, 3, 71, 3, 80},
        {"one longer than the rest moves to the next row", 3, 72, 10, 4, 1, 4, 11},
        {"longer than a row at column 1 wraps in place", 3, 1, 85, 3, 1, 4, 6},
        {"longer than a row elsewhere starts a row, then wraps", 3, 5, 90, 4, 1, 5, 11},
        {"empty text at column 80 writes nothing", 3, 80, 0, 3, 80, 3, 80},
        {"a 67-character item at (22, 50)", 22, 50, 67, 23, 1, 23, 68},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRig rig;
        rig.console.locate(c.row, c.column);
        std::string text;
        for (int i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
        rig.console.print(text);
        if (c.length > 0) {
            EXPECT_EQ('a', rig.console.screen().at(c.startRow, c.startColumn).ch);
        }
        EXPECT_EQ(c.endRow, rig.console.row());
        EXPECT_EQ(c.endColumn, rig.console.column());
        if (c.startRow != c.row) {
            EXPECT_EQ(repeat(' ', 80), rig.row(c.row));
        }
    }
}

TEST(ConsoleFitRule, NoticeLineAt22_50IsWrittenOnRow23AndEndsThere) {
    TestRig rig;
    const std::string notice(67, 'n');
    rig.console.locate(22, 50);
    rig.console.printLine(notice);
    EXPECT_EQ(repeat(' ', 80), rig.row(22));
    EXPECT_EQ(notice, TestRig::trimmed(rig.row(23)));
    EXPECT_EQ(24, rig.console.row());
    EXPECT_EQ(1, rig.console.column());
}

TEST(ConsoleFitRule, AFullRowThenALineEndLeavesNoEmptyRow) {
    TestRig rig;
    rig.console.printLine(repeat('x', 80));
    rig.console.printLine("next");
    EXPECT_EQ(repeat('x', 80), rig.row(1));
    EXPECT_EQ("next", rig.trimmedRow(2));
    EXPECT_EQ(3, rig.console.row());
}

TEST(ConsoleFitRule, ACharacterAfterColumn80GoesToTheNextRow) {
    TestRig rig;
    rig.console.print(repeat('x', 80));
    EXPECT_TRUE(rig.console.pastEnd());
    EXPECT_EQ(1, rig.console.row());
    rig.console.printRaw("y");
    EXPECT_EQ("y", rig.trimmedRow(2));
    EXPECT_EQ(2, rig.console.column());
}

TEST(ConsoleFitRule, RawTextIgnoresTheFitRule) {
    TestRig rig;
    rig.console.locate(5, 75);
    rig.console.printRaw("Prompt? ");
    EXPECT_EQ("Prompt", rig.row(5).substr(74));
    EXPECT_EQ("? ", rig.row(6).substr(0, 2));
    EXPECT_EQ(6, rig.console.row());
    EXPECT_EQ(3, rig.console.column());
}

TEST(ConsoleScrolling, LineEndOnRow24ScrollsRows1To24AndKeepsRow25) {
    TestRig rig;
    numberRows(rig.console);
    rig.console.locate(25, 1);
    rig.console.print("{hint}");
    rig.console.locate(24, 10);
    rig.console.printLine("end");
    EXPECT_EQ("row 2", rig.trimmedRow(1));
    EXPECT_EQ("row 24   end", rig.trimmedRow(23));
    EXPECT_EQ("", rig.trimmedRow(24));
    EXPECT_EQ("{hint}", rig.trimmedRow(25));
    EXPECT_EQ(24, rig.console.row());
    EXPECT_EQ(1, rig.console.column());
    EXPECT_EQ(1, rig.console.scrollCount());
}

TEST(ConsoleScrolling, NewBottomRowTakesTheCurrentBackground) {
    TestRig rig;
    rig.console.setColours(14, 1);
    rig.console.locate(24, 1);
    rig.console.lineEnd();
    EXPECT_EQ((Cell{' ', 14, 1}), rig.console.screen().at(24, 40));
    EXPECT_EQ((Cell{' ', 7, 0}), rig.console.screen().at(23, 40));
}

TEST(ConsoleScrolling, WrapPastRow24ScrollsOnlyWhenTheNextCharacterComes) {
    TestRig rig;
    numberRows(rig.console);
    rig.console.locate(24, 1);
    rig.console.print(repeat('z', 80));
    EXPECT_EQ(0, rig.console.scrollCount());
    rig.console.printRaw("!");
    EXPECT_EQ(1, rig.console.scrollCount());
    EXPECT_EQ(repeat('z', 80), rig.row(23));
    EXPECT_EQ("!", rig.trimmedRow(24));
}

TEST(ConsoleStatusRow, PrintLineOnRow25KeepsItsTextScrollsAndMovesToRow24) {
    TestRig rig;
    numberRows(rig.console);
    rig.console.locate(25, 1);
    rig.console.printLine("status");
    EXPECT_EQ("status", rig.trimmedRow(25));
    EXPECT_EQ("row 2", rig.trimmedRow(1));
    EXPECT_EQ("", rig.trimmedRow(24));
    EXPECT_EQ(24, rig.console.row());
    EXPECT_EQ(1, rig.console.column());
}

TEST(ConsoleStatusRow, HintSurvivesClearAndAShorterHintReplacesItInFull) {
    TestRig rig;
    rig.console.locate(25, 1);
    rig.console.print("{Press Any Key When Ready}");
    rig.console.clearScreen();
    EXPECT_EQ("{Press Any Key When Ready}", rig.trimmedRow(25));
    rig.console.locate(25, 1);
    rig.console.print("{Press 1 Or 7}");
    EXPECT_EQ("{Press 1 Or 7}", rig.trimmedRow(25));
}

TEST(ConsoleStatusRow, BlanksInTheCurrentColoursOnlyForAWriteFromColumn1) {
    TestRig rig;
    rig.console.locate(25, 1);
    rig.console.print("0123456789");
    rig.console.locate(25, 5);
    rig.console.print("ab");
    EXPECT_EQ("0123ab6789", rig.trimmedRow(25));
    rig.console.setColours(14, 1);
    rig.console.locate(25, 1);
    rig.console.print("");
    EXPECT_EQ("", rig.trimmedRow(25));
    EXPECT_EQ((Cell{' ', 14, 1}), rig.console.screen().at(25, 80));
}

TEST(ConsoleClear, BlanksRows1To24InTheCurrentColoursAndHomesTheCursor) {
    TestRig rig;
    rig.console.locate(12, 40);
    rig.console.print("old");
    rig.console.setColours(14, 1);
    rig.console.clearScreen();
    EXPECT_EQ(1, rig.console.row());
    EXPECT_EQ(1, rig.console.column());
    EXPECT_EQ("", rig.trimmedRow(12));
    EXPECT_EQ((Cell{' ', 14, 1}), rig.console.screen().at(24, 80));
    EXPECT_EQ((Cell{' ', 7, 0}), rig.console.screen().at(25, 80));
}

TEST(ConsoleColours, NewTextTakesTheCurrentColoursAndOldTextKeepsItsOwn) {
    TestRig rig;
    rig.console.print("A");
    rig.console.setColours(14, 1);
    rig.console.print("B");
    EXPECT_EQ((Cell{'A', 7, 0}), rig.console.screen().at(1, 1));
    EXPECT_EQ((Cell{'B', 14, 1}), rig.console.screen().at(1, 2));
}

TEST(ConsoleKeys, WaitKeyFoldsLettersOnlyAndKeepsSpecialKeysApart) {
    struct Case {
        std::string typed, expected;
    } const cases[] = {
        {"y", "Y"}, {"Y", "Y"}, {"n", "N"}, {"z", "Z"}, {"1", "1"}, {"{", "{"}, {"\r", "\r"}, {kF1, kF1}, {kDel, kDel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TestRig rig;
        rig.typeKey(c.typed);
        const std::string key = rig.console.waitKey();
        EXPECT_EQ(c.expected, key);
    }
    TestRig rig;
    rig.typeKey(kF1);
    const std::string f1 = rig.console.waitKey();
    EXPECT_EQ(2u, f1.size());
    EXPECT_NE("Y", f1);
    EXPECT_NE(";", f1);  // F1's scan code 59 is the character ";"
}

TEST(ConsoleKeys, PollKeyReturnsKeysInOrderUnfoldedThenEmpty) {
    TestRig rig;
    rig.type("ab");
    rig.typeKey(kUp);
    EXPECT_EQ("a", rig.console.pollKey());
    EXPECT_EQ("b", rig.console.pollKey());
    EXPECT_EQ(kUp, rig.console.pollKey());
    EXPECT_EQ("", rig.console.pollKey());
}

// Outside a line being edited a paste is no key: dropped with the bell, the next real key
// is the one a question gets.
TEST(ConsoleKeys, APasteIsNoKeyForWaitKeyOrPollKey) {
    TestRig rig;
    rig.typeKey(pasteKey("7y"));
    rig.type("n");
    EXPECT_EQ("N", rig.console.waitKey());
    EXPECT_EQ(1, rig.terminal.bells);
    rig.typeKey(pasteKey("y"));
    rig.type("y");
    EXPECT_EQ("Y", waitKeyFor(rig.console, "YN"));
    EXPECT_EQ(2, rig.terminal.bells);
    rig.typeKey(pasteKey("x"));
    EXPECT_EQ("", rig.console.pollKey());
    EXPECT_EQ(3, rig.terminal.bells);
    EXPECT_EQ(0u, rig.terminal.pending());
}

TEST(ConsoleKeys, WaitKeyPresentsTheScreenFirstAndAnEmptyScriptEndsTheTest) {
    TestRig rig;
    rig.console.print("question");
    EXPECT_THROW(rig.console.waitKey(), ScriptExhausted);
    EXPECT_EQ(rig.console.screen(), rig.terminal.shown);
}

TEST(ConsoleRendering, PrintsAreDrawnAtMostEvery20Milliseconds) {
    TestRig rig;
    rig.console.flush();
    const int before = rig.terminal.presents;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20000; ++i) rig.console.print("x");
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LE(rig.terminal.presents - before, 1 + static_cast<int>(ms / 20.0));
}

// Text written while the graphics are shown (the trap's report) must not land on the
// picture: every way the console draws holds it back until the graphics are left.
TEST(ConsoleGraphics, TextWrittenOverThePictureIsDrawnOnlyAfterLeaving) {
    TestRig rig;
    rig.console.print("menu");
    rig.console.enterGraphics();
    EXPECT_EQ("menu", rig.shownRow(1)) << "the text screen is drawn as it stands before it is hidden";
    GraphicsScreen picture;
    rig.console.showGraphics(picture);
    rig.console.print("No Files Found");
    rig.console.beep();
    rig.console.flush();
    rig.type("k");
    EXPECT_EQ("K", rig.console.waitKey());
    EXPECT_EQ("EF", rig.terminal.graphicsLog) << "P: a text frame drawn over the picture";
    EXPECT_EQ(1, rig.terminal.bells);

    rig.console.leaveGraphics();
    rig.console.leaveGraphics();  // once left, nothing more happens
    EXPECT_EQ("EFL", rig.terminal.graphicsLog);
    EXPECT_EQ(1, rig.terminal.invalidations);
    EXPECT_EQ(rig.console.screen(), rig.terminal.shown) << "the text screen is drawn whole after leaving";
    EXPECT_EQ("menuNo Files Found", rig.shownRow(1));
}

TEST(ConsoleSound, BeepRingsTheBellWithTheScreenShown) {
    TestRig rig;
    rig.console.print("No Files Found");
    rig.console.beep();
    EXPECT_EQ(1, rig.terminal.bells);
    EXPECT_EQ("No Files Found", rig.trimmedRow(1));
    EXPECT_EQ(rig.console.screen(), rig.terminal.shown);
    EXPECT_TRUE(rig.speaker.tones.empty());
}

TEST(ConsoleSound, ToneWaitsForTheSoundingToneAndReturnsAtOnce) {
    TestRig rig;
    const double t0 = rig.clock.monotonicSeconds();
    rig.console.print("Getting Scramble Data ");
    rig.console.tone(1000, 18.2);  // one second
    EXPECT_EQ(t0, rig.clock.monotonicSeconds());  // returns without waiting
    EXPECT_EQ(rig.console.screen(), rig.terminal.shown);
    rig.console.tone(1500, 9.1);  // waits for the first to end
    EXPECT_DOUBLE_EQ(t0 + 1.0, rig.clock.monotonicSeconds());
    rig.clock.advance(2.0);  // the second has ended long ago: no wait
    rig.console.tone(2000, 0.25);
    EXPECT_EQ(1, rig.clock.sleeps);
    ASSERT_EQ(3u, rig.speaker.tones.size());
    EXPECT_EQ(1000, rig.speaker.tones[0].hertz);
    EXPECT_DOUBLE_EQ(1.0, rig.speaker.tones[0].seconds);
    EXPECT_DOUBLE_EQ(0.5, rig.speaker.tones[1].seconds);
    EXPECT_DOUBLE_EQ(t0 + 1.0, rig.speaker.tones[1].startedAt);
    EXPECT_DOUBLE_EQ(0.25 / 18.2, rig.speaker.tones[2].seconds);
    EXPECT_DOUBLE_EQ(t0 + 3.0, rig.speaker.tones[2].startedAt);
}

// Drives whose answers a test sets directly, so the listing's layout and its failure points
// can be shown exactly.
struct ListingDrives : Drives {
    std::string current;
    std::vector<DirEntry> entries;
    std::uint64_t free = 0;
    bool failCurrent = false, failList = false;
    std::string currentDirectory(const std::string&) override {
        if (failCurrent) throw RuntimeFailure("Device unavailable");
        return current;
    }
    std::vector<DirEntry> listDirectory(const std::string&) override {
        if (failList) throw RuntimeFailure("Device unavailable");
        return entries;
    }
    std::uint64_t freeBytes(const std::string&) override { return free; }
    bool fileExists(const std::string&) override { return false; }
    bool sameFile(const std::string&, const std::string&) override { return false; }
    std::string readFile(const std::string&, std::size_t) override { throw RuntimeFailure("File not found"); }
    std::unique_ptr<OutputFile> createFile(const std::string&, bool) override { throw RuntimeFailure("Disk full"); }
    std::optional<std::string> changedSinceListing(const std::string&) override { return std::nullopt; }
};

using ListingRig = TestRigWith<FakeTerminal, FakeSpeaker, ListingDrives>;

TEST(ConsoleListing, FourEntriesARowThenAnExtraLineEndAndTheFreeBytes) {
    ListingRig rig;
    rig.drives.current = "WORK\\KEYS";
    rig.drives.entries = {{".", "", true},         {"..", "", true},       {"SECRET", "KEY", false},
                          {"README", "", false},  {"A", "B", false}};
    rig.drives.free = 1234567;
    rig.console.listDirectory(rig.drives, "C:");
    EXPECT_EQ("C:\\WORK\\KEYS", rig.trimmedRow(1));
    EXPECT_EQ(".           <DIR> ..          <DIR> SECRET  .KEY      README", rig.trimmedRow(2));
    EXPECT_EQ(std::string(".           <DIR> ..          <DIR> SECRET  .KEY      README            "),
              rig.console.rowText(2).substr(0, 72));
    EXPECT_EQ("A       .B", rig.trimmedRow(3));
    EXPECT_EQ(" 1234567 Bytes free", rig.trimmedRow(4));
    EXPECT_EQ(5, rig.console.row());
}

TEST(ConsoleListing, ExactlyFourEntriesLeaveAnEmptyRowBeforeTheFreeBytes) {
    ListingRig rig;
    rig.drives.entries = {{"A", "", false}, {"B", "", false}, {"C", "", false}, {"D", "", false}};
    rig.console.listDirectory(rig.drives, "C:");
    EXPECT_EQ("C:\\", rig.trimmedRow(1));
    EXPECT_EQ("A                 B                 C                 D", rig.trimmedRow(2));
    EXPECT_EQ("", rig.trimmedRow(3));
    EXPECT_EQ(" 0 Bytes free", rig.trimmedRow(4));
}

TEST(ConsoleListing, FailsBeforeWritingWithoutADirectoryAndAfterThePathOtherwise) {
    {
        SCOPED_TRACE("no current directory");
        ListingRig rig;
        rig.drives.failCurrent = true;
        EXPECT_THROW(rig.console.listDirectory(rig.drives, "A:"), RuntimeFailure);
        EXPECT_EQ("", rig.trimmedRow(1));
        EXPECT_EQ(1, rig.console.row());
    }
    {
        SCOPED_TRACE("listing fails");
        ListingRig rig;
        rig.drives.failList = true;
        EXPECT_THROW(rig.console.listDirectory(rig.drives, "A:"), RuntimeFailure);
        EXPECT_EQ("A:\\", rig.trimmedRow(1));
        EXPECT_EQ(2, rig.console.row());
        EXPECT_EQ(1, rig.console.column());
    }
    {
        SCOPED_TRACE("no entry at all");
        ListingRig rig;
        EXPECT_THROW(rig.console.listDirectory(rig.drives, "C:"), RuntimeFailure);
        EXPECT_EQ("C:\\", rig.trimmedRow(1));
        EXPECT_EQ("", rig.trimmedRow(2));
    }
}

TEST(ConsoleListing, ListsTheFakeDrivesTemporaryDirectory) {
    TestRig rig;
    rig.drives.putFile("KEYS.TXT", "x");
    rig.console.listDirectory(rig.drives, "C:");
    EXPECT_EQ("C:\\", rig.trimmedRow(1));
    EXPECT_EQ("KEYS    .TXT", rig.trimmedRow(2));
    const std::string free = rig.trimmedRow(3);
    ASSERT_GE(free.size(), 13u);
    EXPECT_EQ(' ', free[0]);
    EXPECT_EQ(free.size() - 11, free.find_first_not_of("0123456789", 1));
    EXPECT_EQ(" Bytes free", free.substr(free.size() - 11));
}

TEST(ConsoleClockTexts, TimeRoundsToTheNearestSecondWithCarry) {
    struct Case {
        int h, m, s, hundredths;
        const char* expected;
    } const cases[] = {
        {9, 5, 17, 0, "09:05:17"},   {9, 5, 17, 49, "09:05:17"}, {9, 5, 17, 50, "09:05:18"},
        {9, 5, 59, 50, "09:06:00"},  {9, 59, 59, 99, "10:00:00"}, {0, 0, 0, 0, "00:00:00"},
        {23, 59, 59, 49, "23:59:59"}, {23, 59, 59, 50, "00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        TestRig rig;
        rig.clock.setTime(c.h, c.m, c.s, c.hundredths);
        EXPECT_EQ(c.expected, rig.console.timeText());
    }
}

TEST(ConsoleClockTexts, SecondsSinceMidnightIsSinglePrecisionWithHundredths) {
    TestRig rig;
    rig.clock.setTime(13, 14, 15, 16);
    EXPECT_EQ(static_cast<float>(47655.16), rig.console.secondsSinceMidnight());
    rig.clock.setTime(23, 59, 59, 99);
    rig.clock.advance(0.02);
    EXPECT_EQ(0.01f, rig.console.secondsSinceMidnight());
}

TEST(ConsoleClockTexts, DateIsMonthDayYear) {
    TestRig rig;
    rig.clock.setDate(1992, 12, 21);
    EXPECT_EQ("12-21-1992", rig.console.dateText());
    rig.clock.setDate(2026, 1, 2);
    EXPECT_EQ("01-02-2026", rig.console.dateText());
}

}  // namespace
}  // namespace qv
