/*
 * Runs the command that writes generator triplets to a report file, on fake drives, speaker, clock
 * and terminal, and checks the file's bytes, the screen, the tones and the generator's final
 * state. StreamRig prepares the session as the menu would, and run queues the answers before it
 * starts the command. Afterwards reportLines and numberLines cut the file up for counting, while
 * the speaker's notes of row 12 recover progress numbers that were overwritten since. Tests of a
 * single question queue fewer answers and expect ScriptExhausted there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Generator.hpp"
#include "engine/KeySet.hpp"
#include "platform/terminal/Keys.hpp"
#include "support/fakes/FakeClock.hpp"
#include "support/fakes/FakeDrives.hpp"
#include "support/fakes/FakeSpeaker.hpp"
#include "support/fakes/FakeTerminal.hpp"
#include "support/files/FileBytes.hpp"
#include "support/rigs/TestRig.hpp"
#include "support/vectors/VectorKeys.hpp"
#include "ui/Commands.hpp"
#include "ui/Console.hpp"
#include "ui/Session.hpp"

namespace qv {
namespace {

// Compares as raw bytes, so line ends and form feeds count as part of the expected report.
std::string dataFile(const std::string& name) {
    return test::fileBytes(std::string(QV_TEST_DATA) + "/reports/" + name);
}

// The key set of the report vectors: each field's binary64 bits from the manifest.
KeySet reportKeys() {
    return test::keySetFrom(test::readJsonFile(std::string(QV_TEST_DATA) + "/reports/manifest.json")["key_set"]);
}

// A speaker that also notes row 12 as it stood when each tone began, which shows the
// progress display's order of number and tone.
struct ScreenAtTone : FakeSpeaker {
    using FakeSpeaker::FakeSpeaker;
    // Not owned, and used by play without a check: it must be set before the first tone, which
    // StreamRig's constructor does.
    const Console* console = nullptr;
    // One entry per tone, at the same index as in tones; progressAtTones relies on this.
    std::vector<std::string> row12;
    void play(double hertz, double seconds) override {
        FakeSpeaker::play(hertz, seconds);
        row12.push_back(console->rowText(12));
    }
};

// The menu's preparation for item 5: the report key set, loadKeys and warmUp, and the
// clock of the report vectors.
struct StreamRig : TestRigWith<FakeTerminal, ScreenAtTone> {
    StreamRig() {
        // Points into this same rig, so a StreamRig must not be copied or moved.
        speaker.console = &console;
        clock.setTime(9, 5, 17);
        clock.setDate(1992, 12, 21);
        session.keys = reportKeys();
        session.keysEntered = true;
        // The order matters: warmUp advances the state that loadKeys has just set.
        loadKeys(session.generator, session.keys);
        warmUp(session.generator);
    }

    // Answers the whole dialogue: drive key, file name, layout key, count.
    void run(const std::string& drive, const std::string& name, const std::string& layout,
             const std::string& count) {
        // Drive and layout are single keys without Enter, while name and count are lines ended by
        // "\r". An empty drive types nothing, for a caller that has already answered that
        // question.
        terminal.type(drive);
        terminal.type(name + "\r");
        terminal.type(layout);
        terminal.type(count + "\r");
        runStreamOutputCommand(session);
    }

    std::string file(const std::string& name = "OUT.TXT") const {
        // A missing file gives a readable text, so a comparison fails with a clear message.
        return drives.fileBytes(name).value_or("(no file)");
    }

    // The texts shown at column 30 of row 12 when each progress tone (0.05 ticks) began.
    std::vector<std::string> progressAtTones() const {
        std::vector<std::string> shown;
        for (std::size_t i = 0; i < speaker.tones.size(); ++i) {
            // Separates the two tone lengths: 0.05 / 18.2 is about 0.0027 seconds and passes,
            // while the tone for the count, 0.25 / 18.2 or about 0.0137 seconds, does not.
            if (speaker.tones[i].hertz == 1000 && speaker.tones[i].seconds < 0.005) {
                shown.push_back(progressShown(speaker.row12[i]));
            }
        }
        return shown;
    }

    // The number shown from column 30 of row 12, without its blanks.
    static std::string progressShown(const std::string& row) {
        // Offset 29 is column 30, since string offsets start at 0 and columns at 1.
        std::string text = trimmed(row.substr(29));
        // On a blank field the text is already empty; the search then gives npos and the erase
        // does nothing.
        text.erase(0, text.find_first_not_of(' '));
        return text;
    }
};

// The lines of a report without their CR LF and without form feeds.
std::vector<std::string> reportLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string text = bytes;
    // Done before splitting, since a form feed after the last CR LF would otherwise count as an
    // unfinished line, and one before a heading would become part of it.
    text.erase(std::remove(text.begin(), text.end(), '\f'), text.end());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            // The mark keeps a cut-off line from passing as a whole one; it also makes a number
            // line too long for isNumberLine.
            lines.push_back(text.substr(at) + "(no CR LF)");
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Three columns of 14 characters make 42, with the decimal point at offset 3 of each: 3, 17 and
// 31. The length is tested first, so the offsets that follow exist.
bool isNumberLine(const std::string& line) {
    return line.size() == 42 && line.compare(0, 2, "  ") == 0 && line[3] == '.' &&
           line.compare(14, 2, "  ") == 0 && line[17] == '.' && line[31] == '.';
}

std::vector<std::string> numberLines(const std::string& bytes) {
    std::vector<std::string> lines;
    for (const auto& line : reportLines(bytes)) {
        if (isNumberLine(line)) lines.push_back(line);
    }
    return lines;
}

// The first row that starts with text, or 0.
int rowStarting(const Console& console, const std::string& text) {
    for (int r = 1; r <= 25; ++r) {
        if (console.rowText(r).compare(0, text.size(), text) == 0) return r;
    }
    return 0;
}

// In a paginated report this is the number of pages, because each page, the last included, ends in
// a form feed.
long formFeeds(const std::string& bytes) { return std::count(bytes.begin(), bytes.end(), '\f'); }

// Stops before the page number, because what follows it differs between page 1 and later pages.
const std::string kHeading = "      Raw X         Raw Y         Raw Z     Page #";

TEST(StreamOutputCommand, ReportsEqualTheVectors) {
    struct Case {
        const char* file;
        const char* layout;
        const char* count;
    };
    const Case cases[] = {
        {"paginated_89.txt", "Y", "89"},
        {"continuous_150.txt", "N", "150"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        StreamRig rig;
        rig.run("C", "OUT.TXT", c.layout, c.count);
        const std::string expected = dataFile(c.file);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(expected, rig.file());
        EXPECT_EQ(0u, rig.terminal.pending());
        // A single name on the drive means no working file is left beside the report.
        EXPECT_EQ(std::vector<std::string>{"OUT.TXT"}, rig.drives.hostNames());
    }
}

TEST(StreamOutputCommand, PaginatedPagesLinesAndProgress) {
    struct Case {
        const char* count;
        long pages;
        std::size_t lines;
        std::vector<std::string> progress;  // at each page's tone: the number shown before it
        const char* finalNumber;
    };
    const Case cases[] = {
        {"500", 8, 478, {"", "1", "2", "3", "4", "5", "6", "7"}, "8"},
        {"88", 1, 58, {""}, "1"},
        {"89", 2, 118, {"", "1"}, "2"},
        {"10", 1, 58, {""}, "1"},  // P = 0: the first page is still written in full
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        StreamRig rig;
        rig.run("C", "OUT.TXT", "Y", c.count);
        const std::string file = rig.file();
        EXPECT_EQ(c.pages, formFeeds(file));
        EXPECT_EQ('\f', file.back());
        EXPECT_EQ(c.lines, numberLines(file).size());
        // The tone sounds before the page's number is written, so the first entry is empty and the
        // last number appears only in the final screen.
        EXPECT_EQ(c.progress, rig.progressAtTones());
        EXPECT_EQ("              Page Number", rig.console.rowText(12).substr(0, 25));
        EXPECT_EQ(c.finalNumber, StreamRig::progressShown(rig.console.rowText(12)));
        // Page 1's heading ends in "# 1"; every later one in its number and a blank.
        const std::size_t firstHeading = file.find(kHeading);
        EXPECT_EQ(kHeading + " 1\r\n", file.substr(firstHeading, kHeading.size() + 4));
        if (c.pages > 1) {
            // Page 2 starts directly after the first form feed. The length is 5 because of the
            // blank before CR LF.
            EXPECT_EQ(kHeading + " 2 \r\n",
                      file.substr(file.find('\f') + 1, kHeading.size() + 5));
        } else {
            EXPECT_EQ(std::string::npos, file.find(kHeading, firstHeading + 1));
        }
    }
}

TEST(StreamOutputCommand, PaginatedTitleStatesThePageCount) {
    StreamRig rig;
    rig.run("C", "OUT.TXT", "Y", "10");
    EXPECT_EQ(" Following Are 0 Pages Of Triplet Pseudorandom Numbers ", reportLines(rig.file())[0]);
}

TEST(StreamOutputCommand, ContinuousLinesAndRemainingCount) {
    struct Case {
        const char* count;
        std::size_t lines;
        std::vector<std::string> progress;  // the remaining count shown at each tone
        const char* title;
    };
    // Progress is shown after each hundred lines, so 150 shows 50 once and 99 shows nothing. A
    // fraction is cut off for the lines but kept in the title, and a negative count writes no
    // lines. The minus sign takes the place of the blank before a positive number, hence "Are-5".
    const Case cases[] = {
        {"150", 150, {"50"}, " Following Are 150 Triplet"},
        {"99", 99, {}, " Following Are 99 Triplet"},
        // The shorter count is written over the longer one and leaves its last digit.
        {"200", 200, {"100", "0 0"}, " Following Are 200 Triplet"},
        {"10.5", 10, {}, " Following Are 10.5 Triplet"},
        {"0", 0, {}, " Following Are 0 Triplet"},
        {"-5", 0, {}, " Following Are-5 Triplet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        StreamRig rig;
        rig.run("C", "OUT.TXT", "N", c.count);
        const std::string file = rig.file();
        const auto lines = reportLines(file);
        // Four lines of title and headings stand before the numbers.
        ASSERT_EQ(4 + c.lines, lines.size());
        EXPECT_EQ(c.lines, numberLines(file).size());
        EXPECT_EQ(0, formFeeds(file));
        EXPECT_EQ(c.title, lines[0].substr(0, std::strlen(c.title)));
        EXPECT_EQ(c.progress, rig.progressAtTones());
        EXPECT_EQ("          Numbers To Go =", StreamRig::trimmed(rig.console.rowText(12).substr(0, 29)));
        // Below a hundred lines there is no progress entry, and back() must not be called on an
        // empty vector.
        if (c.progress.empty()) {
            EXPECT_EQ("", StreamRig::progressShown(rig.console.rowText(12)));
        } else {
            // Here the number is written before its tone, the reverse of the paginated layout, so
            // the last tone already saw the final text.
            EXPECT_EQ(c.progress.back(), StreamRig::progressShown(rig.console.rowText(12)));
        }
    }
}

// Far more than one chunk of the report's buffer: every line arrives whole and in order.
TEST(StreamOutputCommand, LongReportArrivesWhole) {
    StreamRig rig, reference;
    rig.run("C", "OUT.TXT", "N", "5000");
    const std::string file = rig.file();
    const auto lines = reportLines(file);
    ASSERT_EQ(5004u, lines.size());
    EXPECT_EQ(5000u, numberLines(file).size());
    // The 8 is four line ends of two bytes, which reportLines has removed.
    const std::size_t headings = lines[0].size() + lines[1].size() + lines[2].size() + lines[3].size() + 8;
    // A number line takes 42 characters plus CR LF, 44 bytes.
    EXPECT_EQ(headings + 5000 * 44, file.size());
    reference.run("C", "OUT.TXT", "N", "150");
    const auto first = numberLines(reference.file());
    // The shorter run must be the beginning of the longer one. The second range has no end given,
    // so it has to hold at least 150 lines, which the count above checks.
    EXPECT_TRUE(std::equal(first.begin(), first.end(), numberLines(file).begin()));
}

TEST(StreamOutputCommand, BothLayoutsCarryTheSameNumberLines) {
    StreamRig paginated, continuous;
    paginated.run("C", "OUT.TXT", "Y", "89");
    // A request for 89 paginated gives 2 pages, 60 * 2 - 2 = 118 lines, so the continuous report
    // has to ask for 118 to match.
    continuous.run("C", "OUT.TXT", "N", "118");
    const auto lines = numberLines(paginated.file());
    ASSERT_EQ(118u, lines.size());
    EXPECT_EQ(lines, numberLines(continuous.file()));
}

TEST(StreamOutputCommand, TheExtraWarmUpAndOneStepPerLine) {
    StreamRig rig;
    // Copied before the run and already warmed up once by the rig; the command warms up a second
    // time before its first line.
    GeneratorState expected = rig.session.generator;
    warmUp(expected);
    for (int i = 0; i < 150; ++i) step(expected);
    rig.run("C", "OUT.TXT", "N", "150");
    EXPECT_EQ(expected.X, rig.session.generator.X);
    EXPECT_EQ(expected.Y, rig.session.generator.Y);
    EXPECT_EQ(expected.Z, rig.session.generator.Z);
}

TEST(StreamOutputCommand, TonesOfTheCountAndTheProgress) {
    StreamRig rig;
    rig.run("C", "OUT.TXT", "Y", "150");  // P = 3
    ASSERT_EQ(4u, rig.speaker.tones.size());
    EXPECT_EQ(1000, rig.speaker.tones[0].hertz);
    EXPECT_NEAR(0.25 / 18.2, rig.speaker.tones[0].seconds, 1e-9);
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(1000, rig.speaker.tones[i].hertz);
        EXPECT_NEAR(0.05 / 18.2, rig.speaker.tones[i].seconds, 1e-9);
    }
}

TEST(StreamOutputCommand, QuestionsIgnoreKeysTheyDoNotAdmitAndStandRowByRowBelowTheListing) {
    // Three rigs stop at three successive questions, because a command that has run out of keys
    // cannot be resumed.
    StreamRig rig;
    rig.drives.putFile("KEYS.TXT", "k");
    // Only a letter answers the drive question; lower case counts.
    rig.terminal.type("5");
    rig.terminal.typeKey(kF1);
    EXPECT_THROW(runStreamOutputCommand(rig.session), ScriptExhausted);
    EXPECT_EQ("     On What Drive Do You Wish To Store The Output?", StreamRig::trimmed(rig.console.rowText(5)));
    // The trap is still unarmed at the drive question and armed by the time the layout is asked
    // for, as the second rig shows.
    EXPECT_FALSE(rig.session.trap.armed);

    StreamRig layout;
    layout.drives.putFile("KEYS.TXT", "k");
    layout.terminal.type("c");
    layout.terminal.type("OUT.TXT\r");
    layout.terminal.type("x");  // ignored: only Y or N
    EXPECT_THROW(runStreamOutputCommand(layout.session), ScriptExhausted);
    EXPECT_TRUE(layout.session.trap.armed);
    const std::vector<std::string> rows = {
        "C:\\",
        "KEYS    .TXT",
        "",
        "",
        "   {Above Is For Your Information Only}",
        "",
        "   What Is The File Name You Wish To Use [name.Ext]  ? OUT.TXT",
        "",
        "   Do You Wish The File To Be Paginated For Printing [ Y / N ] ?",
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const std::string row = StreamRig::trimmed(layout.console.rowText(static_cast<int>(i) + 1));
        // The free space is not a fixed text, so this row is only searched for its ending words.
        if (i == 2) {
            EXPECT_NE(std::string::npos, row.find(" Bytes free")) << row;
        } else {
            EXPECT_EQ(rows[i], row);
        }
    }

    StreamRig count;
    count.terminal.type("C");
    count.terminal.type("OUT.TXT\r");
    count.terminal.type("y");
    EXPECT_THROW(runStreamOutputCommand(count.session), ScriptExhausted);
    const std::vector<std::string> explained = {
        "   Do You Wish The File To Be Paginated For Printing [ Y / N ] ?",
        "",
        "   The Output Will Consist Of The Raw Number Streams X, Y, And Z.",
        "   They Will Be Printed To A File In Full Pages Of 60 Triplets,",
        "   Except For The First Page Which Will Contain 58.",
        "   {Request 500 - Get 478, Request 520 - Get 538  (60*((N+31)\\60)-2)}",
        "",
        "   How Many Number Groups Would You Like To Be Able To Examine",
        "",
        "                       ?",
    };
    // Counts back from the cursor, which waits on the last of these rows, so the height of the
    // listing above does not matter.
    const int first = count.console.row() - static_cast<int>(explained.size()) + 1;
    for (std::size_t i = 0; i < explained.size(); ++i) {
        SCOPED_TRACE(explained[i]);
        EXPECT_EQ(explained[i], StreamRig::trimmed(count.console.rowText(first + static_cast<int>(i))));
    }
    // With the count unanswered there has been no tone, and the file has not been created.
    EXPECT_EQ(0u, count.speaker.tones.size());
    EXPECT_EQ(std::nullopt, count.drives.fileBytes("OUT.TXT"));
}

TEST(StreamOutputCommand, ListingOfADriveNotReadyGoesOn) {
    StreamRig rig;
    rig.terminal.type("A");
    rig.terminal.type("OUT.TXT\r");
    EXPECT_THROW(runStreamOutputCommand(rig.session), ScriptExhausted);
    EXPECT_EQ("No Files Found", StreamRig::trimmed(rig.console.rowText(1)));
    EXPECT_EQ("   {Above Is For Your Information Only}", StreamRig::trimmed(rig.console.rowText(2)));
    // The failed listing rings once, and the dialogue still goes on to the file name and the
    // layout question.
    EXPECT_EQ(1, rig.terminal.bells);
}

// A file that cannot be created or written: the trap's beep and "No Files Found", a plain
// report, a key to return, and no file left behind.
TEST(StreamOutputCommand, UnwrittenFileIsReportedAndLeavesNoTrace) {
    struct Case {
        const char* what;
        const char* drive;
        const char* layout;
        std::string failCreate, failWrite;
        std::uint64_t failWriteAfter;
    };
    // 3000 lines of 44 bytes are 132000, so a limit of 100000 fails in the middle of the writing,
    // while 1u << 30 is never reached by the lines and leaves the failure to the commit.
    const Case cases[] = {
        {"create fails", "C", "N", "Disk full", "", 0},
        {"drive not ready", "B", "N", "", "", 0},
        {"write fails early", "C", "Y", "", "Disk full", 0},
        {"write fails late", "C", "N", "", "Disk full", 100000},
        {"commit fails", "C", "N", "", "Disk full", 1u << 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StreamRig rig;
        // An earlier report under the same name has to survive a failed run, so the new one may
        // take its place only when complete.
        rig.drives.putFile("OUT.TXT", "earlier");
        rig.drives.failCreate = c.failCreate;
        rig.drives.failWrite = c.failWrite;
        rig.drives.failWriteAfter = c.failWriteAfter;
        // The std::string makes this a comparison of text; two plain char pointers would be
        // compared by address.
        const int bellsBefore = c.drive == std::string("B") ? 1 : 0;  // B: also fails its listing
        rig.terminal.type(c.drive);
        rig.terminal.type("OUT.TXT\r");
        rig.terminal.type(c.layout);
        rig.terminal.type("3000\r");
        rig.terminal.type("Z");  // the key that returns
        runStreamOutputCommand(rig.session);
        EXPECT_EQ(0u, rig.terminal.pending());
        EXPECT_EQ(bellsBefore + 1, rig.terminal.bells);
        const int r = rowStarting(rig.console, "The Output File Could Not Be Written.");
        // The row above is read next, so the message must not stand on row 1.
        ASSERT_GT(r, 1);
        EXPECT_NE(std::string::npos, rig.console.rowText(r - 1).find("No Files Found"));
        EXPECT_EQ("{Press Any Key To Return}", StreamRig::trimmed(rig.console.rowText(25)));
        EXPECT_EQ("earlier", rig.file());
        EXPECT_EQ(std::vector<std::string>{"OUT.TXT"}, rig.drives.hostNames());
    }
}

// A file created after the listing takes the alias typed: the name is asked for again below a
// fresh listing, and the report goes to the file chosen from it.
TEST(StreamOutputCommand, AnAliasThatNowStandsForAnotherFileIsAskedForAgain) {
    StreamRig rig;
    // Alone on the drive, this file is the one LONGRE~1.TXT stands for in the first listing.
    rig.drives.putFile("longreport2.txt", "earlier");
    rig.drives.afterListing = [&](int listing) {
        // Acts after the first listing only, so the alias changes between being shown and being
        // typed. In the second listing the older file is LONGRE~2.TXT.
        if (listing == 1) rig.drives.putFile("longreport1.txt", "created since");
    };
    rig.terminal.type("C");
    rig.terminal.type("LONGRE~1.TXT\r");
    rig.terminal.type(" ");  // the key after the message
    // The drive is not asked for again, hence the empty answer; the rest of the dialogue starts
    // over at the name.
    rig.run("", "LONGRE~2.TXT", "N", "100");
    EXPECT_EQ(0u, rig.terminal.pending());
    EXPECT_EQ(1, rig.terminal.bells);
    // The newcomer that took over the typed alias must be left untouched.
    EXPECT_EQ("created since", rig.file("longreport1.txt"));
    EXPECT_EQ(100u, numberLines(rig.file("longreport2.txt")).size());
}

}  // namespace
}  // namespace qv
