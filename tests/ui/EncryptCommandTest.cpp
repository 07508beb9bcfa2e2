/*
 * Runs the encrypt command against scripted keys and in-memory style fakes of drives, speaker and
 * clock, then checks the screen, the tones and the files left behind. A script holds the answers
 * in the order the command asks for them: source drive and name, the pad question, destination
 * drive and name, the confirmation, the message line and a last key. encryptChoice types as far as
 * the confirmation, and encryptKeys adds the message and, unless told not to, the last key. When
 * the keys run out the fake terminal throws ScriptExhausted, which is how a test stops the command
 * at a chosen question to look at its screen.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "formats/EncryptedFile.hpp"
#include "platform/terminal/Keys.hpp"
#include "support/files/FileKinds.hpp"
#include "support/rigs/CryptRig.hpp"
#include "ui/Commands.hpp"
#include "ui/CryptScreens.hpp"

namespace qv::crypt {
namespace {

// The header takes 23 bytes and the trailer 3, and the encrypted blocks stand between the space
// that ends the one and the space that starts the other. A file with one block of 16 and no
// message line is thus 23 + 16 + 3 = 42 bytes long.
const std::string kHeader = std::string(" ({*})\r\n Quenvarlith\r\n ");
const std::string kTrailer = " \r\n";
constexpr double kShortTone = 0.25 / 18.2;  // seconds
// Each block sounds these six tones in this order. A single 1000 hertz tone for the header comes
// before them, so block k, counted from 0, starts at tone 1 + 6k.
const std::vector<double> kBlockTones = {1000, 1500, 2000, 1500, 1000, 500};

using test::bytesOf;

// Row 5 at the first tone of every block: the countdown.
std::vector<std::string> countdown(const CryptRig& rig) {
    std::vector<std::string> rows;
    // Starts at 1 to pass over the header's tone, then takes one step per block. It reads a screen
    // for each tone, so it suits only a rig whose speaker keeps its screens.
    for (std::size_t i = 1; i < rig.speaker.tones.size(); i += kBlockTones.size())
        rows.push_back(CryptRig::rowOf(rig.speaker.screens[i], 5));
    return rows;
}

TEST(EncryptDialogue, ConfirmationJoinsDriveAndNameAndLeavesTheLastHintOnRow25) {
    CryptRig rig;
    rig.drives.putFile("SRC.TXT", "hello");
    rig.type("c");
    rig.typeLine("SRC.TXT");
    rig.type("n");
    rig.type("c");
    rig.typeLine("OUT.ENC");
    // The script ends just before the confirmation is answered, so the screen is caught while that
    // question stands.
    EXPECT_THROW(runEncryptCommand(rig.session), ScriptExhausted);
    EXPECT_EQ(TestRig::golden("crypt_encrypt_confirm"), rig.screenText());
    EXPECT_TRUE(rig.session.trap.armed);
}

TEST(EncryptDialogue, SourceDriveTakesOnlyLettersAndFoldsCase) {
    CryptRig rig;
    rig.drives.putFile("SRC.TXT", "hello");
    rig.type("5");
    rig.terminal.typeKey(kF1);
    rig.type("c");
    EXPECT_THROW(runEncryptCommand(rig.session), ScriptExhausted);
    // The listing of C: stands at the top; the digit and F1 were not taken as drives.
    EXPECT_EQ("C:\\", rig.trimmedRow(1));
    // The digit, F1 and the letter were all taken from the keyboard, but only the letter moved the
    // dialogue on to the file name.
    EXPECT_EQ(3u, rig.terminal.keysTaken);
}

TEST(EncryptDialogue, AnswerNAtConfirmationSoundsAndAsksEverythingAgain) {
    CryptRig rig;
    rig.drives.putFile("SRC.TXT", "hello");
    rig.drives.putFile("OTHER.TXT", "other text");
    rig.type("c");
    rig.typeLine("SRC.TXT");
    rig.type("n");
    rig.type("c");
    rig.typeLine("OUT.ENC");
    rig.type("n");  // at the confirmation
    rig.encryptKeys("OTHER.TXT", false, "OTHER.ENC");
    runEncryptCommand(rig.session);

    // The first tone is the one for the refused confirmation; the header's tone of the second
    // round comes after it.
    ASSERT_FALSE(rig.speaker.tones.empty());
    EXPECT_EQ(200, rig.speaker.tones[0].hertz);
    EXPECT_DOUBLE_EQ(0.5 / 18.2, rig.speaker.tones[0].seconds);
    EXPECT_FALSE(rig.exists("OUT.ENC"));
    // The second round's choices are the ones used: a 10-byte source, one block of 16.
    EXPECT_EQ(kHeader.size() + 16 + kTrailer.size(), rig.file("OTHER.ENC").size());
}

TEST(EncryptDialogue, TooLargeSourceIsRefusedAndTheDialogueStartsAgain) {
    // The first pass stops where the refusal waits for a key. The second supplies that key and
    // stops at the next question, which must be the first one of a new dialogue.
    for (const bool oneMoreKey : {false, true}) {
        SCOPED_TRACE(oneMoreKey ? "after the key" : "at the key wait");
        CryptRig rig;
        // One byte over the largest source accepted; the test after this one takes exactly 10000.
        rig.drives.putFile("SRC.TXT", bytesOf(10001));
        rig.encryptChoice("SRC.TXT", false, "OUT.ENC");
        if (oneMoreKey) rig.type(" ");
        EXPECT_THROW(runEncryptCommand(rig.session), ScriptExhausted);
        if (oneMoreKey) {
            EXPECT_EQ("    On What Drive Is The File You Wish To Encrypt ?", rig.trimmedRow(5));
        } else {
            EXPECT_EQ(TestRig::golden("crypt_encrypt_too_large"), rig.screenText());
            EXPECT_EQ(1, rig.terminal.bells);
        }
        EXPECT_FALSE(rig.exists("OUT.ENC"));
    }
}

TEST(EncryptDialogue, SourceOfExactly10000BytesIsEncrypted) {
    CryptRig rig;
    // 3751 tones follow, and no screen is looked at, so none is kept.
    rig.speaker.keepScreens = false;
    rig.drives.putFile("SRC.TXT", bytesOf(10000));
    rig.encryptKeys("SRC.TXT", false, "OUT.ENC");
    runEncryptCommand(rig.session);
    // 625 whole blocks of 16, no last block.
    EXPECT_EQ(kHeader.size() + 10000 + kTrailer.size(), rig.file("OUT.ENC").size());
    // The header's tone plus six for each of the 625 blocks: 1 + 3750 = 3751.
    EXPECT_EQ(1 + 625 * kBlockTones.size(), rig.speaker.tones.size());
}

TEST(EncryptDialogue, MessageIsReadWithoutAPromptBelowItsTwoRows) {
    CryptRig rig;
    rig.drives.putFile("SRC.TXT", "hello");
    rig.encryptChoice("SRC.TXT", false, "OUT.ENC");
    // The choices have been confirmed but no message typed, so the command stops while it reads
    // that line.
    EXPECT_THROW(runEncryptCommand(rig.session), ScriptExhausted);
    EXPECT_EQ(TestRig::golden("crypt_encrypt_message"), rig.screenText());
}

TEST(EncryptDialogue, MessageLineInTheFile) {
    const std::string seventyEight(78, 'm');
    struct Case {
        const char* name;
        std::string typed;
        std::string firstLine;  // what precedes the marker line
    };
    // The message goes into the file as typed, spaces, comma and quotes included, up to 78
    // characters. An empty one adds no line at all, not even a blank one, so the file then begins
    // with the header itself.
    const Case cases[] = {
        {"empty: no message line", "", ""},
        {"short, kept as typed", " Hi, \"there\" ", " Hi, \"there\" \r\n"},
        {"78 characters, whole", seventyEight, seventyEight + "\r\n"},
        {"79 characters, cut to 78", seventyEight + "X", seventyEight + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CryptRig rig;
        rig.drives.putFile("SRC.TXT", bytesOf(16));
        rig.encryptKeys("SRC.TXT", false, "OUT.ENC", c.typed);
        runEncryptCommand(rig.session);
        const std::string file = rig.file("OUT.ENC");
        EXPECT_EQ(c.firstLine + kHeader, file.substr(0, c.firstLine.size() + kHeader.size()));
        // The total length is checked as well, so that a cut character cannot turn up further on
        // in the file.
        EXPECT_EQ(c.firstLine.size() + kHeader.size() + 16 + kTrailer.size(), file.size());
    }
}

TEST(EncryptProgress, EachStageTextIsOnItsRowAndOnItsSideOfTheTone) {
    CryptRig rig;
    rig.drives.putFile("SRC.TXT", bytesOf(16));
    rig.encryptKeys("SRC.TXT", false, "OUT.ENC");
    runEncryptCommand(rig.session);
    // One block gives seven tones, numbered from 0. Number 0 is the header's, so the screens
    // wanted begin at 1.
    EXPECT_EQ(TestRig::golden("crypt_encrypt_block_tones"), rig.toneScreens(1, 7));
}

TEST(EncryptProgress, ToneSequenceOfOneBlock) {
    CryptRig rig;
    rig.drives.putFile("SRC.TXT", bytesOf(16));
    rig.encryptKeys("SRC.TXT", false, "OUT.ENC");
    runEncryptCommand(rig.session);
    std::vector<double> expected = {1000};  // the header has been written
    expected.insert(expected.end(), kBlockTones.begin(), kBlockTones.end());
    EXPECT_EQ(expected, rig.toneHertz());
    for (const auto& tone : rig.speaker.tones) EXPECT_DOUBLE_EQ(kShortTone, tone.seconds);
}

TEST(EncryptProgress, StagesOnTheirRows) {
    // The rows between the tones: "Now Storing File" stands only until the block is done.
    // Each stage blanks columns 5 to 76 of its row before it writes there.
    TestRig rig;
    // The steps must run in this order, because a row keeps what earlier stages wrote: Done is
    // expected to blank the text that ReadBack left on row 16.
    struct Step {
        Stage stage;
        int row;
        std::string text;  // from column 5
    };
    const Step steps[] = {
        {Stage::SpellOut, 12, std::string(72, 'x')},
        {Stage::Draw, 12, "Getting Scramble Data "},
        {Stage::FirstScramble, 14, "Now Processing The File - First Block Scramble"},
        {Stage::AlterBits, 14, "Now Processing The File - Altering Bit Values "},
        {Stage::SecondScramble, 14, "Now Processing The File - Second Block Scramble"},
        {Stage::ReadBack, 16, "Now Storing File"},
        {Stage::Done, 16, ""},
    };
    // Filling all 80 columns makes both mistakes visible: an x left between columns 5 and 76 means
    // too little was blanked, a missing one outside them means too much.
    for (const int row : {12, 14, 16}) {
        rig.console.locate(row, 1);
        rig.console.print(std::string(80, 'x'));
    }
    for (const Step& s : steps) {
        SCOPED_TRACE(s.text);
        showStage(rig.console, kEncryptProgress, s.stage, 0);
        std::string expected = s.text;
        // Pads the text to the 72 columns from 5 to 76. With the four x on either side that makes
        // the full row of 80.
        expected.resize(72, ' ');
        EXPECT_EQ("xxxx" + expected + "xxxx", rig.row(s.row));
    }
    // The texts with a line end leave the cursor on the next row; the last one does not.
    EXPECT_EQ(16, rig.console.row());
}

TEST(EncryptProgress, EachBlockIsStoredWhileNowStoringFileStands) {
    // The header, two whole blocks, the last block and the trailer, one write each; row 16
    // is blanked only after a block's write, so the trailer meets it blank.
    CryptRig rig;
    rig.speaker.keepScreens = false;
    rig.drives.putFile("SRC.TXT", bytesOf(40));
    rig.encryptKeys("SRC.TXT", false, "OUT.ENC");
    runEncryptCommand(rig.session);
    // 40 bytes are two whole blocks and 8 bytes more, which fill a third. Write 0 is the header,
    // writes 1 to 3 are the blocks and write 4 is the trailer.
    ASSERT_EQ(5u, rig.drives.atWrite.size());
    for (std::size_t w = 1; w <= 3; ++w) {
        SCOPED_TRACE("block write " + std::to_string(w));
        EXPECT_EQ("    Now Storing File", CryptRig::rowOf(rig.drives.atWrite[w], 16));
        EXPECT_EQ("    Now Processing The File - Second Block Scramble", CryptRig::rowOf(rig.drives.atWrite[w], 14));
        // On the terminal too: its tone sounded before the text, so only drawing the frame
        // before the write shows it there while the block is stored.
        EXPECT_EQ("    Now Storing File", CryptRig::rowOf(rig.drives.shownAtWrite[w], 16));
    }
    // The last block's Done stage has run by now, so row 16 is blank while row 5 still names that
    // block.
    EXPECT_EQ("", CryptRig::rowOf(rig.drives.atWrite[4], 16));
    EXPECT_EQ("    Working On Last Block", CryptRig::rowOf(rig.drives.atWrite[4], 5));
}

TEST(EncryptProgress, CountdownOfTwoAndAHalfBlocks) {
    CryptRig rig;
    rig.drives.putFile("SRC.TXT", bytesOf(40));
    rig.encryptKeys("SRC.TXT", false, "OUT.ENC");
    runEncryptCommand(rig.session);
    // The countdown starts at the number of whole blocks plus one: 40 / 16 gives 2, so it shows 3,
    // then 2, and the 8 bytes left over are announced as the last block. They are filled up to 16,
    // which makes the body 48 bytes.
    const std::vector<std::string> expected = {"    Working On Block  3", "    Working On Block  2",
                                               "    Working On Last Block"};
    EXPECT_EQ(expected, countdown(rig));
    EXPECT_EQ(kHeader.size() + 48 + kTrailer.size(), rig.file("OUT.ENC").size());
}

TEST(EncryptProgress, WholeMultipleHasNoLastBlock) {
    CryptRig rig;
    rig.drives.putFile("SRC.TXT", bytesOf(32));
    rig.encryptKeys("SRC.TXT", false, "OUT.ENC");
    runEncryptCommand(rig.session);
    // 32 bytes also hold two whole blocks, so the count again starts at 3. Nothing is left over,
    // so it ends at 2 and the last block is never announced.
    const std::vector<std::string> expected = {"    Working On Block  3", "    Working On Block  2"};
    EXPECT_EQ(expected, countdown(rig));
    EXPECT_EQ(kHeader.size() + 32 + kTrailer.size(), rig.file("OUT.ENC").size());
}

TEST(EncryptProgress, EmptySourceWithoutPadWritesHeaderAndTrailerOnly) {
    for (const bool printable : {false, true}) {
        SCOPED_TRACE(printable ? "printable" : "raw");
        CryptRig rig(e1Keys(printable));
        rig.drives.putFile("EMPTY.TXT", "");
        rig.encryptKeys("EMPTY.TXT", false, "OUT.ENC");
        runEncryptCommand(rig.session);
        EXPECT_EQ(kHeader + kTrailer, rig.file("OUT.ENC"));
        // With no block to work on, the header's tone is the only one.
        EXPECT_EQ(std::vector<double>{1000}, rig.toneHertz());
        EXPECT_EQ(0u, rig.terminal.pending());
    }
}

TEST(EncryptProgress, PaddedEmptySourceIsEncrypted) {
    CryptRig rig;
    rig.drives.putFile("EMPTY.TXT", "");
    rig.encryptKeys("EMPTY.TXT", true, "OUT.ENC");
    runEncryptCommand(rig.session);
    // At least 26 plain bytes: two blocks of 16 or more.
    const std::size_t body = rig.file("OUT.ENC").size() - kHeader.size() - kTrailer.size();
    // The body is measured from the file rather than fixed. 26 bytes need two blocks of 16, hence
    // the lower bound of 32, for which the tones number 1 + 2 * 6 = 13.
    EXPECT_GE(body, 32u);
    EXPECT_EQ(0u, body % 16);
    EXPECT_EQ(1 + body / 16 * kBlockTones.size(), rig.speaker.tones.size());
}

TEST(EncryptElapsed, ElapsedTimeIsMinutesAndSecondsAndNotNegativeAcrossMidnight) {
    struct Case {
        const char* name;
        int hour, minute, second;
    };
    const Case cases[] = {{"noon", 12, 0, 0}, {"ten seconds before midnight", 23, 59, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CryptRig rig;
        rig.clock.setTime(c.hour, c.minute, c.second);
        // Seven tones of 10 seconds make 70 seconds, or 1 minute 10. The second case starts at
        // 23:59:50 and ends at 00:01:00, so plain subtraction of the times of day would give 60 -
        // 86390 = -86330; adding the 86400 seconds of a day brings back 70. Both cases can
        // therefore share one expected screen.
        rig.speaker.secondsPerTone = 10;  // 7 tones: the header and one block
        rig.drives.putFile("SRC.TXT", bytesOf(16));
        // Without the last key the command stops while the timing screen is still up.
        rig.encryptKeys("SRC.TXT", false, "OUT.ENC", "", /*finalKey=*/false);
        EXPECT_THROW(runEncryptCommand(rig.session), ScriptExhausted);
        EXPECT_EQ(TestRig::golden("crypt_elapsed"), rig.screenText());
        EXPECT_TRUE(rig.exists("OUT.ENC"));
    }
}

// Refusals that send the dialogue back to its start: the screen at the refusal's key wait,
// then, one key later, the first question again; the files as they were.
TEST(EncryptMends, ChoicesRefusedBeforeAnythingIsWritten) {
    const std::vector<std::string> sameFile = {"The Destination Is The Same File As The Source.", "",
                                               "Press Any Key To Continue."};
    struct Case {
        const char* name;
        std::string source, destination;
        std::string readFailure;
        std::vector<std::string> rows;  // rows 16 on
    };
    // The same file can be named in several ways, so comparing the typed names would not be
    // enough: letter case and a leading backslash must not hide that source and destination are
    // one file. Writing over the source would destroy it.
    const Case cases[] = {
        {"destination is the source", "SRC.TXT", "SRC.TXT", "", sameFile},
        {"the same file in other letters", "SRC.TXT", "src.txt", "", sameFile},
        {"the same file from the root", "SRC.TXT", "\\SRC.TXT", "", sameFile},
        {"no such source", "NONE.TXT", "OUT.ENC", "",
         {"No Files Found", "The File Was Not Found.", "", "Press Any Key To Continue."}},
        {"unreadable source", "SRC.TXT", "OUT.ENC", "Permission denied",
         {"No Files Found", "The File Could Not Be Read.", "Reason: Permission denied", "", "Press Any Key To Continue."}},
    };
    for (const Case& c : cases) {
        for (const bool oneMoreKey : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (oneMoreKey ? ", after the key" : ", at the key wait"));
            CryptRig rig;
            rig.drives.putFile("SRC.TXT", "the source");
            rig.drives.failRead = c.readFailure;
            rig.encryptChoice(c.source, false, c.destination);
            if (oneMoreKey) rig.type(" ");
            EXPECT_THROW(runEncryptCommand(rig.session), ScriptExhausted);
            if (oneMoreKey) {
                EXPECT_EQ("    On What Drive Is The File You Wish To Encrypt ?", rig.trimmedRow(5));
            } else {
                for (std::size_t i = 0; i < c.rows.size(); ++i)
                    EXPECT_EQ(c.rows[i], rig.trimmedRow(16 + static_cast<int>(i))) << "row " << 16 + i;
                EXPECT_EQ(1, rig.terminal.bells);
            }
            EXPECT_EQ("the source", rig.file("SRC.TXT"));
            // The listing must hold the source and nothing else, so neither a destination nor a
            // leftover of one was created.
            EXPECT_EQ(std::vector<std::string>{"SRC.TXT"}, rig.drives.hostNames());
        }
    }
}

// A file created between the destination's listing and the name typed takes the alias the
// user typed: the name is asked for again, below a fresh listing, and the file written is
// the one the user chose from it.
TEST(EncryptMends, AnAliasThatNowStandsForAnotherFileIsAskedForAgain) {
    for (const bool atTheKeyWait : {true, false}) {
        SCOPED_TRACE(atTheKeyWait ? "at the key wait" : "asked again");
        CryptRig rig;
        rig.drives.putFile("SRC.TXT", "hello");
        rig.drives.putFile("longfilename2.txt", "earlier");
        // Listing 1 is made for the source and listing 2 for the destination, so the new file
        // appears just after the user has seen the second one. At that moment LONGFI~1.TXT stood
        // for longfilename2.txt; with longfilename1.txt present it stands for that file, and
        // longfilename2.txt becomes LONGFI~2.TXT.
        rig.drives.afterListing = [&](int listing) {
            if (listing == 2) rig.drives.putFile("longfilename1.txt", "created since");
        };
        rig.type("c");
        rig.typeLine("SRC.TXT");
        rig.type("n");
        rig.type("c");
        rig.typeLine("LONGFI~1.TXT");
        if (atTheKeyWait) {
            EXPECT_THROW(runEncryptCommand(rig.session), ScriptExhausted);
            const std::vector<std::string> rows = {
                "    What File To Store Encrypted Data In [file.Nam] ? LONGFI~1.TXT",
                "The Directory Has Changed Since It Was Listed:",
                "C:LONGFI~1.TXT Now Stands For longfilename1.txt.",
                "",
                "Press Any Key To See It Again.",
            };
            for (std::size_t i = 0; i < rows.size(); ++i)
                EXPECT_EQ(rows[i], rig.trimmedRow(7 + static_cast<int>(i))) << rig.screenText();
            EXPECT_EQ(1, rig.terminal.bells);
            EXPECT_EQ("earlier", rig.file("longfilename2.txt"));
            continue;
        }
        rig.type(" ");
        // Only the name is asked for again, not the drive. After it come the confirmation, an
        // empty message and the last key.
        rig.typeLine("LONGFI~2.TXT");
        rig.type("y");
        rig.typeLine("");
        rig.type(" ");
        runEncryptCommand(rig.session);
        // The file the old alias now points to must be untouched. The chosen file starts with the
        // header at offset 0, as an empty message writes no line before it.
        EXPECT_EQ("created since", rig.file("longfilename1.txt"));
        EXPECT_EQ(0u, rig.file("longfilename2.txt").find(kHeader)) << rig.file("longfilename2.txt");
    }
}

// The trap's report, then what it means and why, and no timing screen.
void expectUnwrittenReport(const CryptRig& rig, const std::string& reason) {
    int at = 0;
    // The report appears wherever the cursor stood when the work failed, so its row is searched
    // for. The search starts at row 2 because the row above the match is read as well.
    for (int r = 2; r <= 24 && at == 0; ++r)
        if (rig.trimmedRow(r) == "The Output File Could Not Be Written.") at = r;
    // Leaves this helper only, not the test that called it.
    ASSERT_NE(0, at) << rig.screenText();
    const std::string above = rig.trimmedRow(at - 1);
    // The trap's text may follow other text on the same row, so only the last 14 characters, the
    // length of "No Files Found", are compared.
    EXPECT_EQ("No Files Found", above.substr(above.size() >= 14 ? above.size() - 14 : 0));
    EXPECT_EQ("Reason: " + reason, rig.trimmedRow(at + 1));
    EXPECT_EQ("{Press Any Key To Return}", rig.trimmedRow(25));
    EXPECT_EQ(std::string::npos, rig.screenText().find("That Only Took"));
}

TEST(EncryptMends, DestinationThatCannotBeWritten) {
    struct Case {
        const char* name;
        std::string drive;  // the key at the destination drive question
        std::string failCreate, failWrite;
        std::uint64_t failWriteAfter;
        std::string reason;
    };
    // The three limits are placed by the bytes written so far: the header ends at 23, the blocks
    // at 39, 55 and 71, the trailer at 74. A limit of 40 is crossed by the second block and one of
    // 60 by the third. No write reaches 1000000, so there only the final commit is left to fail.
    const Case cases[] = {
        {"drive 5: is no drive", "5", "", "", 0, "Device unavailable"},
        {"drive A: is not ready", "a", "", "", 0, "Device unavailable"},
        {"creation refused", "c", "Permission denied", "", 0, "Permission denied"},
        {"disk full at the second block", "c", "", "Disk full", 40, "Disk full"},
        {"disk full at the last block", "c", "", "Disk full", 60, "Disk full"},
        {"only the commit fails", "c", "", "Disk full", 1000000, "Disk full"},
    };
    for (const Case& c : cases) {
        for (const bool oneMoreKey : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (oneMoreKey ? ", after the key" : ", at the key wait"));
            CryptRig rig;
            rig.drives.putFile("SRC.TXT", bytesOf(40));
            rig.drives.putFile("OUT.ENC", "an earlier file");
            rig.drives.failCreate = c.failCreate;
            rig.drives.failWrite = c.failWrite;
            rig.drives.failWriteAfter = c.failWriteAfter;
            rig.encryptChoice("SRC.TXT", false, "OUT.ENC", c.drive);
            // In the first three cases the destination cannot be opened and the message is never
            // asked for. A line typed for it would then be taken as the key that ends the report.
            if (!c.failWrite.empty()) rig.typeLine("");  // the file opened: the message comes
            if (oneMoreKey) {
                rig.type(" ");
                // Unlike a refused choice, a failed write does not restart the dialogue: one key
                // ends the command.
                runEncryptCommand(rig.session);  // back to the menu
                EXPECT_EQ(0u, rig.terminal.pending());
            } else {
                EXPECT_THROW(runEncryptCommand(rig.session), ScriptExhausted);
                expectUnwrittenReport(rig, c.reason);
            }
            // An earlier file of that name must survive even when the failure comes after several
            // blocks, so new data may replace it only once the commit has succeeded. The directory
            // listing shows that no partial file stays behind.
            EXPECT_EQ("an earlier file", rig.file("OUT.ENC"));
            const std::vector<std::string> names = {"OUT.ENC", "SRC.TXT"};
            EXPECT_EQ(names, rig.drives.hostNames());
        }
    }
}

// A FIFO as the destination or as the source: refused before anything is read or written,
// with the reason on the screen, and the FIFO left as it is.
TEST(EncryptMends, FifoNamedAsAFileIsRefusedWithItsReason) {
    // Opening a FIFO can block until its other end is opened too, so its kind has to be found out
    // first. A mistake here may show as a test that hangs rather than one that fails.
    for (const bool asSource : {true, false}) {
        SCOPED_TRACE(asSource ? "source" : "destination");
        CryptRig rig;
        rig.drives.putFile("SRC.TXT", bytesOf(40));
        test::makeKind(rig.drives.root(), "PIPE", test::Kind::Fifo);
        // The snapshot is taken after the FIFO is made and compared at the end, so a FIFO replaced
        // by a regular file would show.
        const test::Snapshot before = test::snapshot(rig.drives.root());
        rig.encryptChoice(asSource ? "PIPE" : "SRC.TXT", false, asSource ? "OUT.ENC" : "PIPE");
        EXPECT_THROW(runEncryptCommand(rig.session), ScriptExhausted);
        // A bad source is a refused choice with its report on fixed rows from 16; a bad
        // destination is a failed write and uses the common report.
        if (asSource) {
            EXPECT_EQ("No Files Found", rig.trimmedRow(16));
            EXPECT_EQ("The File Could Not Be Read.", rig.trimmedRow(17));
            EXPECT_EQ("Reason: a FIFO, not a regular file", rig.trimmedRow(18));
        } else {
            expectUnwrittenReport(rig, "a FIFO, not a regular file");
        }
        EXPECT_EQ(test::describe(before), test::describe(test::snapshot(rig.drives.root())));
    }
}

// A message holding the header's marker or the product name would make a file that is not
// recognised: it is refused where it is typed and asked for again; only what reaches the
// file (its first 78 characters) counts.
TEST(EncryptDialogue, MessageHoldingAHeaderWordIsAskedForAgain) {
    struct Case {
        const char* name;
        std::string typed;
        const char* refusal;  // "" when taken
    };
    // When both words occur, the one that comes first in the text is named. In the case with 76
    // letters the marker takes characters 77 to 81, so the cut at 78 leaves only "({" of it and
    // the message is accepted. The comparison minds letter case and needs the whole marker.
    const Case cases[] = {
        {"the marker", "see ({*}) here", "The Message May Not Hold ({*}), Which Marks The Header. Enter It Again:"},
        {"the product name", "made by Quenvarlith",
         "The Message May Not Hold Quenvarlith, Which Marks The Header. Enter It Again:"},
        {"both: the first named", "Quenvarlith ({*})",
         "The Message May Not Hold Quenvarlith, Which Marks The Header. Enter It Again:"},
        {"the marker past the 78th character", std::string(76, 'm') + "({*})", ""},
        {"the name in other letters", "QUENVARLITH", ""},
        {"a marker without its brackets", " {*} ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool refused = *c.refusal != '\0';
        if (refused) {
            // Stopped where the message is asked for again: the refusal stands below the line.
            CryptRig rig;
            rig.drives.putFile("SRC.TXT", bytesOf(16));
            rig.encryptChoice("SRC.TXT", false, "OUT.ENC");
            rig.typeLine(c.typed);
            EXPECT_THROW(runEncryptCommand(rig.session), ScriptExhausted);
            EXPECT_EQ(c.typed, rig.trimmedRow(8));
            EXPECT_EQ(c.refusal, rig.trimmedRow(9));
            EXPECT_EQ(10, rig.console.row());
            EXPECT_FALSE(rig.exists("OUT.ENC"));
        }
        // A new rig runs the command to its end. After a refusal a second line is typed, and that
        // one must reach the file.
        CryptRig rig;
        rig.drives.putFile("SRC.TXT", bytesOf(16));
        rig.encryptChoice("SRC.TXT", false, "OUT.ENC");
        rig.typeLine(c.typed);
        if (refused) rig.typeLine("plain words");
        rig.type(" ");
        runEncryptCommand(rig.session);
        // For an accepted message the expected line is its first 78 characters; the shorter ones
        // pass through whole.
        const std::string message = refused ? "plain words" : c.typed.substr(0, 78);
        EXPECT_EQ(message + "\r\n" + kHeader, rig.file("OUT.ENC").substr(0, message.size() + 2 + kHeader.size()));
        // This is what the refusal protects: whatever message was accepted, the finished file is
        // still recognised by its header.
        EXPECT_TRUE(checkHeader(rig.file("OUT.ENC")).valid);
    }
}

TEST(EncryptMends, GeneratorFailureEndsTheCommandUnwritten) {
    // A generator that fails on every step (here a modulus of zero): the first failure ends
    // the work instead of beeping once per step.
    for (const bool printable : {false, true}) {
        SCOPED_TRACE(printable ? "printable" : "raw");
        CryptRig rig(e1Keys(printable));
        // Set after the rig has prepared its generator, so that preparation succeeds and the first
        // failing step is one the command itself makes.
        rig.session.generator.M = 0;
        rig.drives.putFile("SRC.TXT", bytesOf(40));
        rig.encryptKeys("SRC.TXT", false, "OUT.ENC", "", /*finalKey=*/false);
        EXPECT_THROW(runEncryptCommand(rig.session), ScriptExhausted);
        expectUnwrittenReport(rig, "Division by zero");
        // One bell for 40 bytes of work shows that the command stopped at the first failing step.
        EXPECT_EQ(1, rig.terminal.bells);
        EXPECT_FALSE(rig.exists("OUT.ENC"));
    }
}

TEST(CryptMends, BothCommandsRefuseAnUnusableBlockSize) {
    // One value for each way to be unusable: not whole, zero, negative, one above the limit, and
    // NaN, which fails every ordered comparison and so slips past a check written as "too small or
    // too large".
    const double sizes[] = {16.5, 0, -16, 1001, std::numeric_limits<double>::quiet_NaN()};
    struct Command {
        const char* name;
        void (*run)(Session&);
    };
    const Command commands[] = {{"encrypt", runEncryptCommand}, {"decrypt", runDecryptCommand}};
    for (const Command& command : commands) {
        for (const double size : sizes) {
            SCOPED_TRACE(std::string(command.name) + " " + std::to_string(size));
            CryptRig rig;
            rig.session.keys.BlockSize = size;  // as a key file can bring it
            rig.drives.putFile("SRC.TXT", "hello");
            // A copy to compare with afterwards: the refusal must come before any generator step,
            // so that the state is the same as if the command had not been chosen.
            const GeneratorState before = rig.session.generator;
            // A single key is enough. The size is checked before the first question, so no drive
            // or name is asked for and the key only dismisses the notice.
            rig.type(" ");
            command.run(rig.session);
            EXPECT_EQ("    The Block Size Must Be A Whole Number From 1 To 1000.", rig.trimmedRow(5));
            EXPECT_EQ("{Press Any Key To Return}", rig.trimmedRow(25));
            EXPECT_EQ(1u, rig.terminal.keysTaken);
            EXPECT_EQ(std::vector<std::string>{"SRC.TXT"}, rig.drives.hostNames());
            EXPECT_EQ(before.X, rig.session.generator.X);
            // The refusal also comes before the failure trap is armed, which a normal run does
            // early in its dialogue.
            EXPECT_FALSE(rig.session.trap.armed);
        }
    }
}

}  // namespace
}  // namespace qv::crypt
