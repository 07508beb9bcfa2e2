#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/RuntimeFailure.hpp"
#include "formats/KeyFile.hpp"
#include "support/fakes/BellSnapshots.hpp"
#include "support/files/FileBytes.hpp"
#include "support/rigs/TestRig.hpp"
#include "ui/Commands.hpp"
#include "ui/MainMenu.hpp"

namespace qv {
namespace {

// Key set A as typed (the key set of tests/data/keyfiles/k1_comment_commas_quotes.key).
const std::vector<std::string> kSetA = {"2147483647", "10", "28", "2.6666666667", ".01",
                                        "1000000007", "999999937", "123456789", "1"};
const std::string kSetAComment = "  Set A, \"first\" try, see notes, \"x\"";

std::string dataFile(const std::string& relative) {
    return test::fileBytes(std::string(QV_TEST_DATA) + "/" + relative);
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The key file's bytes with the value of one record replaced.
std::string withValue(std::string bytes, const std::string& label, const std::string& value) {
    const std::string lead = "\"" + label + "\",";
    const std::size_t at = bytes.find(lead) + lead.size();
    return bytes.replace(at, bytes.find('\r', at) - at, value);
}

// The screen with the digits of the free space line replaced by "#": the free space of the
// disk under a test changes, and its digits are not what the listing test is about.
std::string maskedFreeBytes(std::string screen) {
    const std::size_t end = screen.find(" Bytes free\n");
    if (end == std::string::npos) return screen;
    std::size_t start = end;
    while (start > 0 && screen[start - 1] >= '0' && screen[start - 1] <= '9') --start;
    return screen.replace(start, end - start, "#");
}

class KeyEntryTest : public ::testing::Test {
protected:
    TestRig rig;

    void typeLines(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) rig.typeLine(line);
    }
    // Source question K, key set A and a Block Size of 16.
    void typeSetA() {
        rig.type("K");
        typeLines(kSetA);
        rig.typeLine("16");
    }
    void expectSetA(const KeySet& k) {
        EXPECT_EQ(2147483647.0, k.M);
        EXPECT_EQ(10.0, k.O);
        EXPECT_EQ(28.0, k.R);
        EXPECT_EQ(2.6666666667, k.B);
        EXPECT_EQ(0.01, k.D);
        EXPECT_EQ(1000000007.0, k.X);
        EXPECT_EQ(999999937.0, k.Y);
        EXPECT_EQ(123456789.0, k.Z);
        EXPECT_EQ(1.0, k.Begin);
        EXPECT_EQ(16.0, k.BlockSize);
    }
    // Runs the dialogue until it waits for a key the script does not hold.
    void runUntilItWaits() { EXPECT_THROW(runKeyEntry(rig.session), ScriptExhausted); }
    void runToCompletion() {
        runKeyEntry(rig.session);
        EXPECT_EQ(0u, rig.terminal.pending()) << "keys left unread";
    }
    bool screenCleared() const {
        for (int r = 1; r <= 24; ++r)
            if (!rig.trimmedRow(r).empty()) return false;
        return true;
    }
};

// ---- source question and keyboard path ---------------------------------------------------

TEST_F(KeyEntryTest, SourceQuestionIgnoresOtherKeysAndTakesLowerCase) {
    rig.type("x1");
    rig.typeKey(kF1);
    rig.type("\r");
    runUntilItWaits();
    EXPECT_EQ("    Do You Want To Use A File, Or Keyboard Input For Initialization ?", rig.trimmedRow(5));
    EXPECT_EQ("                        [ F / K ] ", rig.row(6).substr(0, 34));
    EXPECT_EQ(4u, rig.terminal.keysTaken);

    rig.type("k");
    runUntilItWaits();
    EXPECT_EQ("         Enter The Set Of Encryption / Decryption Keys", rig.trimmedRow(5));

    TestRig other;
    other.type("f");
    EXPECT_THROW(runKeyEntry(other.session), ScriptExhausted);
    EXPECT_EQ("    What Drive Is The File Located On [ A...F ] ?", other.trimmedRow(8));
}

TEST_F(KeyEntryTest, RefusedBlockSizeIsAskedAgainOnItsRowAndNoOtherRowMoves) {
    rig.type("K");
    typeLines({"2147483647", "10", "28", "2.6666666667", ".01", "1000000007", "999999937", "-5", "0"});
    rig.typeLine("1001");  // refused, asked again on the same row
    rig.typeLine("16");
    runUntilItWaits();  // at the printable question
    EXPECT_EQ(rig.golden("keyentry_keyboard_entry"), rig.screenText());
}

TEST_F(KeyEntryTest, ReviewShowsBeginRaisedTo1AndSignsInTheBlankColumn) {
    rig.type("K");
    typeLines({"2147483647", "10", "28", "2.6666666667", ".01", "1000000007", "999999937", "-5", "0"});
    rig.typeLine("16");
    rig.type("Y");
    runUntilItWaits();  // at the confirmation
    EXPECT_EQ(rig.golden("keyentry_keyboard_review"), rig.screenText());
}

TEST_F(KeyEntryTest, BlockSizeIsAskedAgainOutsideItsRangeWithTheTone) {
    struct Case {
        const char* name;
        std::vector<std::string> typed;
        int tones;
        double taken;
    };
    const Case cases[] = {
        {"15 asked again", {"15", "16"}, 1, 16},
        {"1001 asked again", {"1001", "1000"}, 1, 1000},
        {"16 silent", {"16"}, 0, 16},
        {"1000 silent", {"1000"}, 0, 1000},
        {"15.5 toned and taken", {"15.5"}, 1, 15.5},
        {"1000.5 toned and taken", {"1000.5"}, 1, 1000.5},
        {"fraction inside silent", {"16.25"}, 0, 16.25},
        {"empty line is 0, asked again", {"", "20"}, 1, 20},
        {"negative and zero asked again", {"-16", "0", "500"}, 2, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRig r;
        r.type("K");
        for (const std::string& key : kSetA) r.typeLine(key);
        for (const std::string& line : c.typed) r.typeLine(line);
        EXPECT_THROW(runKeyEntry(r.session), ScriptExhausted);  // at the printable question
        EXPECT_EQ(c.taken, r.session.keys.BlockSize);
        ASSERT_EQ(static_cast<std::size_t>(c.tones), r.speaker.tones.size());
        for (const auto& tone : r.speaker.tones) {
            EXPECT_EQ(100.0, tone.hertz);
            EXPECT_DOUBLE_EQ(5 / 18.2, tone.seconds);
        }
        // A repeated question overwrites the earlier answer on row 20 in full.
        EXPECT_EQ("     Block Size  = ? " + c.typed.back(), r.trimmedRow(20));
        EXPECT_EQ("", r.trimmedRow(21));
        EXPECT_EQ("   Do You Want The Encrypted File To Be Printable [ Y / N ] ?", r.trimmedRow(22));
    }
}

TEST_F(KeyEntryTest, BeginBelowOneIsRaisedToOneSilently) {
    struct Case {
        const char* typed;
        double begin;
        const char* shown;
    };
    const Case cases[] = {
        {"0", 1, " 1"}, {"", 1, " 1"}, {"-7", 1, " 1"}, {".5", 1, " 1"},
        {"1", 1, " 1"}, {"1.5", 1.5, " 1.5"}, {"250", 250, " 250"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("Begin typed as [") + c.typed + "]");
        TestRig r;
        r.type("K");
        for (int i = 0; i < 8; ++i) r.typeLine(kSetA[i]);
        r.typeLine(c.typed);
        r.typeLine("16");
        r.type("N");
        EXPECT_THROW(runKeyEntry(r.session), ScriptExhausted);  // at the confirmation
        EXPECT_EQ(c.begin, r.session.keys.Begin);
        EXPECT_EQ(std::string("     Begin Key    = ") + c.shown, r.trimmedRow(12));
        EXPECT_TRUE(r.speaker.tones.empty());
        EXPECT_EQ(0, r.terminal.bells);
    }
}

TEST_F(KeyEntryTest, KeysAreTakenWithoutChecksAndReviewedWithTheirSign) {
    rig.type("K");
    typeLines({"0", "-10", "1.5", "-2.5", "0", "-1", "1E20", ".000001", "3"});
    rig.typeLine("16");
    rig.type("n");
    runUntilItWaits();
    EXPECT_EQ("     Key     M    =  0", rig.trimmedRow(4));
    EXPECT_EQ("     Key     O    = -10", rig.trimmedRow(5));
    EXPECT_EQ("     Key     B    = -2.5", rig.trimmedRow(7));
    EXPECT_EQ("     Key     X    = -1", rig.trimmedRow(9));
    EXPECT_EQ("     Key     Y    =  1D+20", rig.trimmedRow(10));
    EXPECT_EQ("     Key     Z    =  .000001", rig.trimmedRow(11));
    EXPECT_EQ("     Printable    =  N", rig.trimmedRow(14));
    EXPECT_EQ("N", rig.session.keys.Printable);
}

TEST_F(KeyEntryTest, ConfirmedWithoutSavingCompletes) {
    typeSetA();
    rig.type("yyn");
    runToCompletion();
    expectSetA(rig.session.keys);
    EXPECT_EQ("Y", rig.session.keys.Printable);
    EXPECT_TRUE(rig.session.keysEntered);
    EXPECT_EQ(8u * 16 + 1, rig.session.triplets.rows.size());
    EXPECT_TRUE(screenCleared());
    EXPECT_TRUE(rig.drives.hostNames().empty());
}

TEST_F(KeyEntryTest, DeclinedKeysStartOverAndStayUntilReplaced) {
    typeSetA();
    rig.type("NN");  // not printable, not these keys
    runUntilItWaits();
    EXPECT_EQ("    Do You Want To Use A File, Or Keyboard Input For Initialization ?", rig.trimmedRow(5));
    EXPECT_FALSE(rig.session.keysEntered);
    expectSetA(rig.session.keys);  // written at once, kept after the "no"

    rig.type("K");
    typeLines({"7", "1", "1", "1", "1", "1", "1", "1", "1"});
    rig.typeLine("32");
    rig.type("NYN");
    runToCompletion();
    EXPECT_EQ(7.0, rig.session.keys.M);
    EXPECT_EQ(32.0, rig.session.keys.BlockSize);
    EXPECT_EQ("N", rig.session.keys.Printable);
    EXPECT_TRUE(rig.session.keysEntered);
    EXPECT_EQ(8u * 32 + 1, rig.session.triplets.rows.size());
}

// ---- saving -------------------------------------------------------------------------------

TEST_F(KeyEntryTest, SavedKeyFileIsTheKeyFileByteForByteAndPrivate) {
    typeSetA();
    rig.type("YYY");
    rig.typeLine("SETA.KEY");
    rig.typeLine(kSetAComment);
    runToCompletion();

    const auto saved = rig.drives.fileBytes("SETA.KEY");
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(writeKeyFile(rig.session.keys, kSetAComment), *saved);
    EXPECT_EQ(dataFile("keyfiles/k1_comment_commas_quotes.key"), *saved);
    EXPECT_EQ(kSetAComment, rig.session.comment);

    struct stat st {};
    ASSERT_EQ(0, ::stat(rig.drives.hostPath("SETA.KEY").c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777u);
    EXPECT_EQ(std::vector<std::string>{"SETA.KEY"}, rig.drives.hostNames());  // no temporary left
    EXPECT_EQ(0, rig.terminal.bells);
    EXPECT_TRUE(rig.session.keysEntered);
}

TEST_F(KeyEntryTest, SaveScreenAndTheNameExactlyAsTyped) {
    rig.drives.makeDirectory("keys");
    typeSetA();
    rig.type("NYY");
    rig.typeLine("C:keys/Mixed.Name");
    runUntilItWaits();  // at the comment
    EXPECT_EQ("   Do You Want To Save This Information In A File [ Y / N ] ?", rig.trimmedRow(18));
    EXPECT_EQ("", rig.trimmedRow(19));
    EXPECT_EQ("   What File Name Would You Like [ D:Filenam.Ext ] ? C:keys/Mixed.Name", rig.trimmedRow(20));
    EXPECT_EQ("You May Now Enter A One Line Comment If You Wish", rig.trimmedRow(21));

    TestRig r;
    r.drives.makeDirectory("keys");
    r.type("K");
    for (const std::string& key : kSetA) r.typeLine(key);
    r.typeLine("16");
    r.type("NYY");
    r.typeLine("C:keys/Mixed.Name");
    r.typeLine("");
    runKeyEntry(r.session);
    EXPECT_EQ(std::vector<std::string>{"Mixed.Name"}, r.drives.hostNames("keys"));
    EXPECT_EQ(writeKeyFile(r.session.keys, ""), r.drives.fileBytes("keys/Mixed.Name").value_or("missing"));
}

// A key file keeps 15 significant digits: keys typed with more are named, with what that
// means, before anything is saved, and the user decides. Keys within 15 digits are saved
// without the question (the save tests above).
TEST_F(KeyEntryTest, InexactKeysAreQuestionedBeforeTheyAreSaved) {
    std::vector<std::string> typed = kSetA;
    typed[0] = "12345678901234567";    // M: 17 significant digits
    typed[5] = "0.1234567890123456";  // X: 16
    const auto typeThem = [&](TestRig& r) {
        r.type("K");
        for (const std::string& key : typed) r.typeLine(key);
        r.typeLine("16");
        r.type("NYY");
    };
    typeThem(rig);
    runUntilItWaits();  // at the new question
    EXPECT_EQ("   Do You Want To Save This Information In A File [ Y / N ] ?", rig.trimmedRow(18));
    EXPECT_EQ("", rig.trimmedRow(19));
    EXPECT_EQ("   A Key File Keeps 15 Significant Digits, And These Keys Have More:", rig.trimmedRow(20));
    EXPECT_EQ("   M, X", rig.trimmedRow(21));
    EXPECT_EQ("   A File Encrypted With These Keys Would Not Decrypt With The Saved File.", rig.trimmedRow(22));
    EXPECT_EQ("   Do You Want To Save Them Anyway [ Y / N ] ?", rig.trimmedRow(23));
    EXPECT_EQ("{Press Y Or N}", rig.trimmedRow(25));

    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "saved anyway" : "not saved");
        TestRig r;
        typeThem(r);
        r.type(save ? "xY" : "xN");  // x is ignored
        if (save) {
            r.typeLine("INEXACT.KEY");
            r.typeLine("rounded");
        }
        runKeyEntry(r.session);
        EXPECT_TRUE(r.session.keysEntered);
        EXPECT_EQ(12345678901234567.0, r.session.keys.M);  // the keys in use are the typed ones
        EXPECT_EQ(0.1234567890123456, r.session.keys.X);
        EXPECT_EQ(save, r.drives.fileBytes("INEXACT.KEY").has_value());
        if (save) {
            EXPECT_EQ(writeKeyFile(r.session.keys, "rounded"), r.drives.fileBytes("INEXACT.KEY"));
        }
    }

    // Saved anyway: the hint goes with the question, and the file name is asked below it.
    TestRig r;
    typeThem(r);
    r.type("Y");
    EXPECT_THROW(runKeyEntry(r.session), ScriptExhausted);
    EXPECT_EQ("", r.trimmedRow(25));
    EXPECT_EQ("   What File Name Would You Like [ D:Filenam.Ext ] ?", r.trimmedRow(24));
}

// A key file that cannot be created or written is reported, not pretended saved, and never
// ends the program; the typed keys stay in use.
TEST_F(KeyEntryTest, FailedSaveIsReportedAndTheKeysStay) {
    struct Case {
        const char* name;
        bool armed;
        std::string failCreate, failWrite;
        std::uint64_t writeAfter;
        int bells;  // the creation (when it fails) and each of the twelve line writes, or the commit
    };
    const Case cases[] = {
        {"create fails, trap not armed", false, "Permission denied", "", 0, 13},
        {"create fails, trap armed", true, "Permission denied", "", 0, 13},
        {"first write fails, trap not armed", false, "", "Disk full", 0, 12},
        {"first write fails, trap armed", true, "", "Disk full", 0, 12},
        {"commit fails", false, "", "Disk full", 1u << 20, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same script twice: once stopped at the question to try again, once answered.
        auto rigged = [&](TestRig& r) {
            r.drives.putFile("OLD.KEY", "earlier contents");
            r.drives.failCreate = c.failCreate;
            r.drives.failWrite = c.failWrite;
            r.drives.failWriteAfter = c.writeAfter;
            r.session.trap.armed = c.armed;
            r.type("K");
            for (const std::string& key : kSetA) r.typeLine(key);
            r.typeLine("16");
            r.type("YYY");
            r.typeLine("OLD.KEY");
            r.typeLine("a comment");
        };
        TestRig r;
        rigged(r);
        EXPECT_THROW(runKeyEntry(r.session), ScriptExhausted);  // at the question to try again
        EXPECT_EQ(c.bells, r.terminal.bells);
        std::string joined;
        for (int row = 1; row <= 24; ++row) joined += r.row(row);
        EXPECT_EQ(c.bells, count(joined, "No Files Found"));
        EXPECT_NE(std::string::npos, r.screenText().find("\nThe Key File Was Not Saved.\nReason: " +
                                                         (c.failCreate.empty() ? c.failWrite : c.failCreate) +
                                                         "\nDo You Want To Try Another File Name [ Y / N ] ?\n"))
            << r.screenText();
        EXPECT_EQ("earlier contents", r.drives.fileBytes("OLD.KEY").value_or("missing"));
        EXPECT_EQ(std::vector<std::string>{"OLD.KEY"}, r.drives.hostNames());
        EXPECT_FALSE(r.session.keysEntered);
        EXPECT_EQ(c.armed, r.session.trap.armed);

        TestRig answered;
        rigged(answered);
        answered.type("xn");  // x is ignored; N goes on without saving
        runKeyEntry(answered.session);
        EXPECT_EQ(0u, answered.terminal.pending());
        EXPECT_TRUE(answered.session.keysEntered);
        expectSetA(answered.session.keys);
        EXPECT_EQ("Y", answered.session.keys.Printable);
        EXPECT_EQ("earlier contents", answered.drives.fileBytes("OLD.KEY").value_or("missing"));
        EXPECT_EQ(std::vector<std::string>{"OLD.KEY"}, answered.drives.hostNames());
    }
}

TEST_F(KeyEntryTest, FailedSaveCanBeRetriedUnderAnotherName) {
    typeSetA();
    rig.type("YYY");
    rig.typeLine("NODIR\\SETA.KEY");  // a directory that does not exist
    rig.typeLine("first try");
    rig.type("Y");
    rig.typeLine("SETA.KEY");
    rig.typeLine("second try");
    runToCompletion();
    EXPECT_EQ(13, rig.terminal.bells);
    EXPECT_EQ(writeKeyFile(rig.session.keys, "second try"), rig.drives.fileBytes("SETA.KEY").value_or("missing"));
    EXPECT_EQ("second try", rig.session.comment);
    EXPECT_TRUE(rig.session.keysEntered);
}

// The file is created before the comment is asked for: while the comment is being typed, the
// failed creation has already sounded and its text stands before the comment prompt.
TEST_F(KeyEntryTest, FailedCreationIsReportedBeforeTheCommentIsAskedFor) {
    rig.drives.failCreate = "Permission denied";
    rig.session.trap.armed = true;
    typeSetA();
    rig.type("YYY");
    rig.typeLine("SETA.KEY");
    runUntilItWaits();  // at the comment
    EXPECT_EQ(1, rig.terminal.bells);
    EXPECT_EQ("No Files FoundYou May Now Enter A One Line Comment If You Wish", rig.trimmedRow(21));
    EXPECT_EQ("", rig.trimmedRow(22));
}

// ---- file path ----------------------------------------------------------------------------

TEST_F(KeyEntryTest, DriveQuestionTakesAToFInEitherCase) {
    struct Case {
        const char* keys;
        const char* firstRow;
    };
    const Case cases[] = {
        {"Fc", "C:\\"},
        {"fg0C", "C:\\"},           // G and 0 are ignored
        {"Fd", "No Files Found"},  // a drive that is not ready
        {"Fa", "No Files Found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        TestRig r;
        r.drives.putFile("A.KEY", "x");
        r.type(c.keys);
        EXPECT_THROW(runKeyEntry(r.session), ScriptExhausted);  // at the file name
        EXPECT_EQ(c.firstRow, r.trimmedRow(1));
        EXPECT_TRUE(r.session.trap.armed);
    }
    TestRig r;
    r.type("F");
    r.typeKey(kF1);
    r.type("zZ9\r");
    EXPECT_THROW(runKeyEntry(r.session), ScriptExhausted);
    EXPECT_EQ("    What Drive Is The File Located On [ A...F ] ?", r.trimmedRow(8));
    EXPECT_FALSE(r.session.trap.armed);
}

TEST_F(KeyEntryTest, ListingIsInNameOrderFourToARowWithAliasesForLongNames) {
    for (const char* name : {"B.KEY", "A.KEY", "NOTES.TXT", "LongFileName.text"}) rig.drives.putFile(name, "x");
    rig.drives.makeDirectory("SUB");
    rig.drives.makeDirectory("OLD");
    rig.type("FC");
    runUntilItWaits();  // at the file name
    EXPECT_EQ(rig.golden("keyentry_file_listing"), maskedFreeBytes(rig.screenText()));
    EXPECT_EQ(0, rig.terminal.bells);
}

TEST_F(KeyEntryTest, ListingFailuresLeaveTheFileNamePromptBelowThem) {
    struct Case {
        const char* name;
        const char* drive;
        bool populated;
        std::vector<std::string> rows;
    };
    const std::string prompt = "    What File Would You Like To Use [ Filenam.Ext ] ?";
    const Case cases[] = {
        {"empty directory", "C", false, {"C:\\", "No Files Found", prompt}},
        {"drive not ready", "E", true, {"No Files Found", prompt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRig r;
        if (c.populated) r.drives.putFile("A.KEY", "x");
        r.type(std::string("F") + c.drive);
        EXPECT_THROW(runKeyEntry(r.session), ScriptExhausted);
        for (std::size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(c.rows[i], r.trimmedRow(static_cast<int>(i) + 1));
        EXPECT_EQ(1, r.terminal.bells);
    }
}

// A key file created after the listing takes the alias typed: the name is asked for again
// below a fresh listing, and the keys come from the file chosen from it.
TEST_F(KeyEntryTest, AnAliasThatNowStandsForAnotherFileIsAskedForAgain) {
    rig.drives.putFile("longkeyfile2.key", dataFile("keyfiles/k1_comment_commas_quotes.key"));
    rig.drives.afterListing = [&](int listing) {
        if (listing == 1) rig.drives.putFile("longkeyfile1.key", "created since");
    };
    rig.type("FC");
    rig.typeLine("LONGKE~1.KEY");
    rig.type(" ");  // the key after the message
    rig.typeLine("LONGKE~2.KEY");
    rig.typeLine("Y");
    runToCompletion();
    EXPECT_EQ(1, rig.terminal.bells);
    EXPECT_EQ(kSetAComment, rig.session.comment);
    EXPECT_EQ(2147483647.0, rig.session.keys.M);
}

TEST_F(KeyEntryTest, FileReviewShowsTheCommentAndTheValuesUncheckedAsRead) {
    rig.drives.putFile("K3.KEY", dataFile("keyfiles/k3_19_digits_small_negative.key"));
    rig.type("FC");
    rig.typeLine("K3.KEY");
    runUntilItWaits();  // at the confirmation
    EXPECT_EQ(rig.golden("keyentry_file_review"), rig.screenText());
    EXPECT_EQ(0, rig.terminal.bells);
    EXPECT_EQ("big M, small and negative values", rig.session.comment);
}

TEST_F(KeyEntryTest, FileConfirmationAnswers) {
    struct Case {
        const char* answer;
        bool taken;
    };
    const Case cases[] = {
        {"Y", true}, {"  y  ", true}, {"\"y\"", true}, {"yes", false}, {"", false}, {"N", false}, {"n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("answer [") + c.answer + "]");
        TestRig r;
        r.drives.putFile("SETA.KEY", dataFile("keyfiles/k1_comment_commas_quotes.key"));
        r.type("FC");
        r.typeLine("seta.key");  // found without regard to case
        r.typeLine(c.answer);
        if (c.taken) {
            runKeyEntry(r.session);
            EXPECT_TRUE(r.session.keysEntered);
            EXPECT_EQ(8u * 16 + 1, r.session.triplets.rows.size());
        } else {
            EXPECT_THROW(runKeyEntry(r.session), ScriptExhausted);
            EXPECT_EQ("    Do You Want To Use A File, Or Keyboard Input For Initialization ?", r.trimmedRow(5));
            EXPECT_FALSE(r.session.keysEntered);
        }
        // Loaded values stay loaded whatever the answer.
        EXPECT_EQ(kSetAComment, r.session.comment);
        EXPECT_EQ("Y", r.session.keys.Printable);
        EXPECT_EQ(2147483647.0, r.session.keys.M);
        EXPECT_EQ(0, r.terminal.bells);
    }
}

TEST_F(KeyEntryTest, MissingKeyFileFailsThirteenTimesAndKeepsTheEarlierValues) {
    rig.drives.putFile("OTHER.KEY", "x");
    rig.session.keys = KeySet{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, "N"};
    rig.session.comment = "earlier";
    rig.type("FC");
    rig.typeLine("MISSING.KEY");
    runUntilItWaits();
    EXPECT_EQ(13, rig.terminal.bells);
    EXPECT_EQ("earlier", rig.trimmedRow(4));
    EXPECT_EQ("     Key     M    =  3", rig.trimmedRow(5));
    EXPECT_EQ("     Block Size   =  12", rig.trimmedRow(14));
    EXPECT_EQ("     Printable    =  N", rig.trimmedRow(15));
    EXPECT_EQ(3.0, rig.session.keys.M);
    EXPECT_EQ("earlier", rig.session.comment);
}

TEST(KeyEntryFileReading, MissingKeyFileWritesThirteenFailuresInARowAfterThePrompt) {
    TestRigWith<BellSnapshots> rig;
    rig.drives.putFile("OTHER.KEY", "x");
    rig.terminal.type("FC");
    rig.terminal.type("MISSING.KEY\r");
    EXPECT_THROW(runKeyEntry(rig.session), ScriptExhausted);
    ASSERT_EQ(13u, rig.terminal.atBell.size());
    // Before the 13th bell: the prompt, then twelve failures, five to a row by the fit rule.
    const Screen& shown = rig.terminal.atBell.back();
    const std::string nff = "No Files Found";
    EXPECT_EQ("    What File Would You Like To Use [ Filenam.Ext ] ? MISSING.KEY", TestRig::rowOf(shown, 5));
    EXPECT_EQ(nff + nff + nff + nff + nff, TestRig::rowOf(shown, 6));
    EXPECT_EQ(nff + nff + nff + nff + nff, TestRig::rowOf(shown, 7));
    EXPECT_EQ(nff + nff, TestRig::rowOf(shown, 8));
}

TEST_F(KeyEntryTest, ShortKeyFileLoadsWhatItHolds) {
    const std::string full = dataFile("keyfiles/k1_comment_commas_quotes.key");
    std::size_t cut = 0;
    for (int line = 0; line < 6; ++line) cut = full.find("\r\n", cut) + 2;  // comment and five keys
    rig.drives.putFile("SHORT.KEY", full.substr(0, cut));
    rig.session.keys = KeySet{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, "N"};
    rig.type("FC");
    rig.typeLine("SHORT.KEY");
    rig.typeLine("Y");
    runToCompletion();
    EXPECT_EQ(6, rig.terminal.bells);  // X, Y, Z, Begin, Block Size, Printable
    const KeySet& k = rig.session.keys;
    EXPECT_EQ(2147483647.0, k.M);
    EXPECT_EQ(10.0, k.O);
    EXPECT_EQ(28.0, k.R);
    EXPECT_EQ(2.6666666667, k.B);
    EXPECT_EQ(0.01, k.D);
    EXPECT_EQ(8.0, k.X);
    EXPECT_EQ(9.0, k.Y);
    EXPECT_EQ(10.0, k.Z);
    EXPECT_EQ(11.0, k.Begin);
    EXPECT_EQ(12.0, k.BlockSize);
    EXPECT_EQ("N", k.Printable);
    EXPECT_EQ(kSetAComment, rig.session.comment);
}

TEST_F(KeyEntryTest, LoadedKeysAreUsedAsReadAndAnEmptyCommentKeepsItsRow) {
    std::string bytes = dataFile("keyfiles/k2_empty_comment.key");
    bytes = withValue(withValue(bytes, "Begin       = ", "-3"), "Block Size  = ", "8");
    for (const bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "confirmed" : "at the confirmation");
        TestRig r;
        r.drives.putFile("K2.KEY", bytes);
        r.type("FC");
        r.typeLine("K2.KEY");
        if (!answered) {
            EXPECT_THROW(runKeyEntry(r.session), ScriptExhausted);
            EXPECT_EQ("", r.trimmedRow(4));  // the empty comment
            EXPECT_EQ("     Key     M    =  1009", r.trimmedRow(5));
            EXPECT_EQ("     Begin Key    = -3", r.trimmedRow(13));
            EXPECT_EQ("     Block Size   =  8", r.trimmedRow(14));
            continue;
        }
        r.typeLine("y");
        runKeyEntry(r.session);
        EXPECT_EQ(-3.0, r.session.keys.Begin);
        EXPECT_EQ(8.0, r.session.keys.BlockSize);
        EXPECT_EQ(8u * 8 + 1, r.session.triplets.rows.size());
        EXPECT_TRUE(r.speaker.tones.empty());
        EXPECT_EQ(0, r.terminal.bells);
    }
}

TEST_F(KeyEntryTest, ArmedTrapFromTheFilePathAlsoCatchesALaterSaveFailure) {
    // The file path arms the trap; a later typed key set whose file cannot be created is
    // reported the same way and the dialogue goes on.
    rig.drives.putFile("A.KEY", "x");
    rig.type("FC");
    rig.typeLine("MISSING.KEY");
    rig.typeLine("n");
    typeSetA();
    rig.type("YYY");
    rig.typeLine("bad:name");
    rig.typeLine("c");
    rig.type("N");
    runToCompletion();
    EXPECT_TRUE(rig.session.trap.armed);
    EXPECT_EQ(13 + 13, rig.terminal.bells);
    expectSetA(rig.session.keys);
    EXPECT_TRUE(rig.session.keysEntered);
}

}  // namespace
}  // namespace qv

// ---- through the main menu ----------------------------------------------------------------

namespace qv {
namespace {

// Colour question, introduction, item 1 by keyboard with M = 0, confirmed, not saved.
void typeKeySetWithZeroModulus(TestRig& rig) {
    rig.type("N ");
    rig.type("1K");
    for (const char* key : {"0", "10", "28", "2.6666666667", ".01", "1000000007", "999999937", "123456789", "1"})
        rig.typeLine(key);
    rig.typeLine("16");
    rig.type("NYN");
}

TEST(KeyEntryThroughTheMenu, ZeroModulusBeforeAnyListingEndsTheProgram) {
    for (const char* item : {"2", "3", "4", "5", "6"}) {
        SCOPED_TRACE(std::string("item ") + item);
        TestRig rig;
        typeKeySetWithZeroModulus(rig);
        rig.type(item);
        try {
            runQuenvarlith(rig.session);
            ADD_FAILURE() << "the program went on";
        } catch (const RuntimeFailure& failure) {
            EXPECT_STREQ("Division by zero", failure.what());
        }
        EXPECT_TRUE(rig.session.keysEntered);
        EXPECT_FALSE(rig.session.trap.armed);
        EXPECT_EQ(0, rig.terminal.bells);
    }
}

TEST(KeyEntryThroughTheMenu, ZeroModulusAfterAListingIsReportedAndTheProgramGoesOn) {
    TestRig rig;
    KeySet keys{0, 10, 28, 2.6666666667, .01, 1000000007, 999999937, 123456789, 1, 16, "N"};
    rig.drives.putFile("ZERO.KEY", writeKeyFile(keys, "no modulus"));
    rig.type("N ");
    rig.type("1FC");
    rig.typeLine("ZERO.KEY");
    rig.typeLine("y");
    // Item 6: the warm-up fails (a beep and "No Files Found"), the check goes on and its
    // first step fails too (a second beep); it stops there and waits for its key.
    rig.type("6");
    rig.terminal.typeAfterPolls(1000, "x");
    rig.type("7Y");
    EXPECT_EQ(0, runQuenvarlith(rig.session));
    EXPECT_TRUE(rig.session.trap.armed);
    EXPECT_EQ(2, rig.terminal.bells);
    EXPECT_EQ(0.0, rig.session.keys.M);
    EXPECT_EQ("no modulus", rig.session.comment);
}

TEST(KeyEntryThroughTheMenu, CompletedEntryOpensTheFullMenu) {
    TestRig rig;
    rig.type("N ");
    rig.type("1K");
    for (const std::string& key : kSetA) rig.typeLine(key);
    rig.typeLine("16");
    rig.type("YYN");
    EXPECT_THROW(runQuenvarlith(rig.session), ScriptExhausted);  // at the menu
    EXPECT_EQ("{Press 1,...7}", rig.trimmedRow(25));
    EXPECT_EQ("    Check An Input Key Set For Negative Stream Errors    6", rig.trimmedRow(14));
    // The menu loaded the confirmed keys into the generator.
    EXPECT_EQ(2147483647.0, rig.session.generator.M);
    EXPECT_EQ(123456789.0, rig.session.generator.Z);
}

}  // namespace
}  // namespace qv
