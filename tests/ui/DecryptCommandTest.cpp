#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

#include <string>
#include <vector>

#include "engine/BlockTransform.hpp"
#include "formats/EncryptedFile.hpp"
#include "platform/files/FileSystemCalls.hpp"
#include "support/rigs/CryptRig.hpp"
#include "ui/Commands.hpp"
#include "ui/CryptScreens.hpp"

namespace qv::crypt {
namespace {

const std::string kHeader = " ({*})\r\n Quenvarlith\r\n";
constexpr double kShortTone = 0.25 / 18.2;  // seconds
const std::vector<double> kBlockTones = {1000, 1750, 2000, 2250, 2500, 500};

using test::bytesOf;

bool printableRun(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 125) return false;
    return true;
}

// The first row (2 to 24) that reads exactly text, or 0.
int rowReading(const CryptRig& rig, const std::string& text) {
    for (int r = 2; r <= 24; ++r)
        if (rig.trimmedRow(r) == text) return r;
    return 0;
}

// Decrypts source into OUT.BIN through the whole dialogue, the key on the timing screen
// included.
std::string decrypted(CryptRig& rig, const std::string& sourceName, const std::string& warningAnswer = "") {
    rig.decryptNames(sourceName, "OUT.BIN");
    rig.type(warningAnswer);
    rig.type(" ");
    runDecryptCommand(rig.session);
    EXPECT_EQ(0u, rig.terminal.pending());
    return rig.file("OUT.BIN");
}

// Encrypted by item 2 and decrypted by item 3, each after the menu's preparation: the
// plain stream comes back.
TEST(DecryptFiles, RoundTripThroughBothCommands) {
    struct Case {
        const char* name;
        bool printable, pad;
        std::size_t length;
    };
    const Case cases[] = {
        {"raw, whole blocks", false, false, 48},     {"raw, two bytes short", false, false, 30},
        {"raw, one byte short", false, false, 31},   {"raw, one byte over", false, false, 33},
        {"printable, one byte short", true, false, 15}, {"printable, 1000 bytes", true, false, 1000},
        {"raw, padded", false, true, 100},            {"printable, padded empty", true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CryptRig rig(e1Keys(c.printable));
        rig.speaker.keepScreens = false;
        const std::string source = bytesOf(c.length, 7);
        rig.drives.putFile("SRC.BIN", source);
        rig.encryptKeys("SRC.BIN", c.pad, "ENC.BIN", "a message");
        runEncryptCommand(rig.session);
        rig.prepare();
        const std::string plain = decrypted(rig, "ENC.BIN");
        EXPECT_EQ(0u, plain.size() % 16);
        if (!c.pad) {
            EXPECT_EQ(source, plain.substr(0, source.size()));
            if (c.length % 16 != 0) {
                EXPECT_EQ("\r\n", plain.substr(source.size(), 2));
                const std::size_t filled = (source.size() + 2 + 15) / 16 * 16;
                ASSERT_GE(plain.size(), filled);
                EXPECT_TRUE(printableRun(plain.substr(source.size() + 2, filled - source.size() - 2)));
            } else if (!c.printable) {
                EXPECT_EQ(source.size(), plain.size());
            }
        } else {
            const std::size_t at = plain.find("\r\n\r\n" + source + "\r\n");
            ASSERT_NE(std::string::npos, at);
            EXPECT_GE(at, 10u);
            EXPECT_LE(at, 77u);
            EXPECT_TRUE(printableRun(plain.substr(0, at)));
            const std::size_t trailing = at + 4 + source.size() + 2;
            EXPECT_GE(plain.size(), trailing + 10);
        }
    }
}

TEST(DecryptFiles, ExistingLongerDestinationKeepsOnlyTheDecryptedBytes) {
    CryptRig rig;
    rig.drives.putFile("IN.BIN", vectorFile("e1_bs16_raw.bin"));
    rig.drives.putFile("OUT.BIN", std::string(1000, 'z'));
    EXPECT_EQ(vectorFile("e1_bs16_source.bin"), decrypted(rig, "IN.BIN"));
}

TEST(DecryptFiles, SourceAboveTheSixteenBitRangeIsReadWhole) {
    // 2500 blocks encrypted by the transform from the menu's starting point, in raw form.
    CryptRig rig;
    rig.speaker.keepScreens = false;
    const std::string plain = bytesOf(40000, 3);
    EncryptedFileWriter writer;
    writer.blockSize = 16;
    writeHeader(writer, "");
    GeneratorState g = rig.session.generator;
    TripletTable table = rig.session.triplets;
    for (std::size_t at = 0; at < plain.size(); at += 16)
        writeBlock(writer, encryptBlock(std::string_view(plain).substr(at, 16), g, rig.session.patterns, table));
    finish(writer, g);
    rig.drives.putFile("BIG.ENC", writer.out);
    EXPECT_EQ(plain, decrypted(rig, "BIG.ENC"));
}

TEST(DecryptProgress, InputLengthLine) {
    // A printable body without a digit holds no block: the file is committed (empty) while
    // the length is still on the screen.
    struct Case {
        const char* name;
        std::size_t filler;
        std::string row;
    };
    const Case cases[] = {
        {"small", 3, "    Block File Input Of   25  Bytes"},
        {"beyond 32767", 40000, "    Block File Input Of   40022  Bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CryptRig rig(e1Keys(true));
        rig.drives.putFile("IN.TXT", kHeader + std::string(c.filler, 'x'));
        EXPECT_EQ("", decrypted(rig, "IN.TXT"));
        ASSERT_EQ(1u, rig.drives.atCommit.size());
        EXPECT_EQ(c.row, CryptRig::rowOf(rig.drives.atCommit[0], 5));
        EXPECT_EQ("         That Only Took  0  Min. And  0  Seconds", rig.trimmedRow(10));
    }
}

int refusesAttributes(int, const char*, const void*, std::size_t, int) {
    errno = EOPNOTSUPP;
    return -1;
}

// A decrypted file that replaces one with an ACL the new file cannot be given: the file is
// written, and the timing screen says on a reason line what was not kept; where all was kept
// nothing more is said.
TEST(DecryptProgress, WhatTheWrittenFileCouldNotKeepIsOnAReasonLine) {
    // Owner rw-, user 4114 rw-, owning group r--, mask rw-, others ---.
    const char f = '\xff';  // as a char: a plain -1 narrows where char is unsigned (ARM)
    const std::string acl = {2, 0, 0, 0, 1, 0, 6, 0, f, f, f, f, 2, 0, 6, 0, 0x12, 0x10, 0, 0,
                             4, 0, 4, 0, f, f, f, f, 0x10, 0, 6, 0, f, f, f, f, 0x20, 0, 0, 0, f, f, f, f};
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the ACL cannot be given" : "kept");
        CryptRig rig(e1Keys(true));
        rig.drives.putFile("IN.TXT", kHeader + "xyz");
        rig.drives.putFile("OUT.BIN", "earlier");
        const std::string out = rig.drives.hostPath("OUT.BIN");
        if (::setxattr(out.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
            GTEST_SKIP() << "the file system here keeps no ACL: " << std::strerror(errno);
        }
        const FileSystemCalls saved = fileSystemCalls;
        if (refused) fileSystemCalls.fsetxattr = refusesAttributes;
        EXPECT_EQ("", decrypted(rig, "IN.TXT"));
        fileSystemCalls = saved;
        EXPECT_EQ("         That Only Took  0  Min. And  0  Seconds", rig.trimmedRow(10));
        EXPECT_EQ(refused ? "Reason: could not keep its extended attribute system.posix_acl_access" : "",
                  rig.trimmedRow(12));
    }
}

TEST(DecryptProgress, EachStageTextIsOnItsRowAndOnItsSideOfTheTone) {
    CryptRig rig;
    rig.drives.putFile("IN.BIN", vectorFile("e1_bs16_raw.bin"));
    decrypted(rig, "IN.BIN");
    EXPECT_EQ(TestRig::golden("crypt_decrypt_block_tones"), rig.toneScreens(0, 6));
}

TEST(DecryptProgress, ToneSequenceOfEveryBlock) {
    CryptRig rig;
    rig.drives.putFile("IN.BIN", vectorFile("e1_bs16_raw.bin"));
    decrypted(rig, "IN.BIN");
    std::vector<double> expected;
    for (int block = 0; block < 3; ++block) expected.insert(expected.end(), kBlockTones.begin(), kBlockTones.end());
    EXPECT_EQ(expected, rig.toneHertz());
    for (const auto& tone : rig.speaker.tones) EXPECT_DOUBLE_EQ(kShortTone, tone.seconds);
}

TEST(DecryptProgress, BytesLeftAndBlockNumbers) {
    struct Case {
        const char* file;
        bool printable;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"e1_bs16_raw.bin", false, {"55", "39", "23"}},
        // the fourth group is made of the filler digits
        {"e1_bs16_printable.bin", true, {"128", "94", "58", "24"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CryptRig rig(e1Keys(c.printable));
        rig.drives.putFile("IN.BIN", vectorFile(c.file));
        decrypted(rig, "IN.BIN");
        ASSERT_EQ(c.left.size() * kBlockTones.size(), rig.speaker.screens.size());
        for (std::size_t b = 0; b < c.left.size(); ++b) {
            const Screen& atDraw = rig.speaker.screens[b * kBlockTones.size()];
            EXPECT_EQ("    Block File -  " + c.left[b] + "  Bytes Left To Do", CryptRig::rowOf(atDraw, 5));
            EXPECT_EQ("    Getting Data For File Block -  " + std::to_string(b + 1), CryptRig::rowOf(atDraw, 10));
        }
    }
}

TEST(DecryptProgress, EachBlockIsStoredWhileItsStoringTextStands) {
    // One write per block, made before the block is done; the rows are blank at the commit.
    CryptRig rig;
    rig.speaker.keepScreens = false;
    rig.drives.putFile("IN.BIN", vectorFile("e1_bs16_raw.bin"));
    decrypted(rig, "IN.BIN");
    ASSERT_EQ(3u, rig.drives.atWrite.size());
    for (const Screen& atWrite : rig.drives.atWrite) {
        EXPECT_EQ("    Storing File Block To Disk", CryptRig::rowOf(atWrite, 14));
        EXPECT_EQ("    Now Processing File Block - Second Inverse Scramble", CryptRig::rowOf(atWrite, 12));
    }
    ASSERT_EQ(1u, rig.drives.atCommit.size());
    EXPECT_EQ("", CryptRig::rowOf(rig.drives.atCommit[0], 12));
    EXPECT_EQ("", CryptRig::rowOf(rig.drives.atCommit[0], 14));
    EXPECT_EQ("    Getting Data For File Block -  3", CryptRig::rowOf(rig.drives.atCommit[0], 10));
}

TEST(DecryptProgress, BlockDoneBlanksTheStageRows) {
    TestRig rig;
    rig.console.locate(12, 1);
    rig.console.print(std::string(80, 'x'));
    rig.console.print(std::string(80, 'y'));
    rig.console.print(std::string(80, 'z'));
    showStage(rig.console, kDecryptProgress, Stage::Done, 1);
    EXPECT_EQ("xxxx" + std::string(72, ' ') + "xxxx", rig.row(12));
    EXPECT_EQ(std::string(80, 'y'), rig.row(13));
    EXPECT_EQ("zzzz" + std::string(72, ' ') + "zzzz", rig.row(14));
}

TEST(DecryptWarning, WarningClearsTheLengthScreenAndSoundsTheLongLowTone) {
    CryptRig rig;
    rig.drives.putFile("PLAIN.TXT", "no header here");
    rig.decryptNames("PLAIN.TXT", "OUT.BIN");
    EXPECT_THROW(runDecryptCommand(rig.session), ScriptExhausted);
    EXPECT_EQ(TestRig::golden("crypt_decrypt_warning"), rig.screenText());
    ASSERT_EQ(1u, rig.speaker.tones.size());
    EXPECT_EQ(50, rig.speaker.tones[0].hertz);
    EXPECT_DOUBLE_EQ(20 / 18.2, rig.speaker.tones[0].seconds);
}

TEST(DecryptWarning, AnswerNReturnsAtOnceAndLeavesTheDestination) {
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "an earlier destination" : "no destination before");
        CryptRig rig;
        rig.drives.putFile("PLAIN.TXT", "");
        if (earlier) rig.drives.putFile("OUT.BIN", "kept");
        rig.decryptNames("PLAIN.TXT", "OUT.BIN");
        rig.type("n");
        runDecryptCommand(rig.session);
        EXPECT_EQ(0u, rig.terminal.pending());
        for (int r = 1; r <= 24; ++r) EXPECT_EQ("", rig.trimmedRow(r)) << "row " << r;
        if (earlier) {
            EXPECT_EQ("kept", rig.file("OUT.BIN"));
        } else {
            EXPECT_FALSE(rig.exists("OUT.BIN"));
        }
        EXPECT_EQ(earlier ? 2u : 1u, rig.drives.hostNames().size());
    }
}

TEST(DecryptWarning, HeaderlessFilesAfterY) {
    const std::string printable = vectorFile("e1_bs16_printable.bin");
    const std::string raw = vectorFile("e1_bs16_raw.bin");
    struct Case {
        const char* name;
        bool printable;
        std::string file;
        std::string expected;
    };
    const Case cases[] = {
        // The digits intact, the marker and name lines gone: the scan starts at position 1.
        {"printable", true, printable.substr(kHeader.size()), vectorFile("e1_bs16_printable_decrypted.bin")},
        // The raw scan starts at the second byte.
        {"raw", false, "J" + raw.substr(kHeader.size() + 1), vectorFile("e1_bs16_source.bin")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CryptRig rig(e1Keys(c.printable));
        rig.drives.putFile("IN.BIN", c.file);
        EXPECT_EQ(c.expected, decrypted(rig, "IN.BIN", "y"));
        EXPECT_EQ(50, rig.speaker.tones.at(0).hertz);
    }
}

TEST(DecryptElapsed, RunAcrossMidnight) {
    CryptRig rig;
    rig.clock.setTime(23, 59, 55);
    rig.speaker.secondsPerTone = 10;  // 18 tones: three blocks
    rig.drives.putFile("IN.BIN", vectorFile("e1_bs16_raw.bin"));
    decrypted(rig, "IN.BIN");
    EXPECT_EQ("         That Only Took  3  Min. And  0  Seconds", rig.trimmedRow(10));
    EXPECT_EQ("         {Press Any Key To Return}", rig.trimmedRow(15));
}

TEST(DecryptMends, ChoicesRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        std::string source, destination;
        std::vector<std::string> rows;  // from the row after the destination's name on
        int bells;
    };
    const Case cases[] = {
        {"destination is the source", "IN.BIN", "IN.BIN",
         {"The Destination Is The Same File As The Source.", "", "Press Any Key To Continue."}, 1},
        {"the same file in other letters", "IN.BIN", "in.bin",
         {"The Destination Is The Same File As The Source.", "", "Press Any Key To Continue."}, 1},
        {"no such source", "NONE.BIN", "OUT.BIN",
         {"No Files Found", "The File Was Not Found.", "", "Press Any Key To Continue."}, 1},
    };
    for (const Case& c : cases) {
        for (const bool oneMoreKey : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (oneMoreKey ? ", after the key" : ", at the key wait"));
            CryptRig rig;
            const std::string encrypted = vectorFile("e1_bs16_raw.bin");
            rig.drives.putFile("IN.BIN", encrypted);
            rig.decryptNames(c.source, c.destination);
            if (oneMoreKey) rig.type(" ");
            EXPECT_THROW(runDecryptCommand(rig.session), ScriptExhausted);
            if (oneMoreKey) {
                EXPECT_EQ("    On What Drive Is The File You Wish To Decrypt ?", rig.trimmedRow(5));
            } else {
                const int first = rowReading(rig, c.rows[0]);
                ASSERT_NE(0, first) << rig.screenText();
                EXPECT_NE(std::string::npos, rig.trimmedRow(first - 1).find("[file.Nam] ? " + c.destination));
                for (std::size_t i = 1; i < c.rows.size(); ++i)
                    EXPECT_EQ(c.rows[i], rig.trimmedRow(first + static_cast<int>(i)));
                EXPECT_EQ(c.bells, rig.terminal.bells);
            }
            EXPECT_EQ(encrypted, rig.file("IN.BIN"));
            EXPECT_EQ(std::vector<std::string>{"IN.BIN"}, rig.drives.hostNames());
            EXPECT_TRUE(rig.speaker.tones.empty());
        }
    }
}

TEST(DecryptMends, DestinationThatCannotBeWritten) {
    struct Case {
        const char* name;
        std::string drive;
        std::string failCreate, failWrite;
        std::uint64_t failWriteAfter;
        std::size_t blockTones;  // tones of the blocks decrypted before the failure
    };
    const Case cases[] = {
        {"drive 5: is no drive", "5", "", "", 0, 0},
        {"drive A: is not ready", "a", "", "", 0, 0},
        {"creation refused", "c", "Permission denied", "", 0, 0},
        {"disk full at the second block", "c", "", "Disk full", 20, 12},
        {"only the commit fails", "c", "", "Disk full", 1000, 18},
    };
    for (const Case& c : cases) {
        for (const bool oneMoreKey : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (oneMoreKey ? ", after the key" : ", at the key wait"));
            CryptRig rig;
            rig.drives.putFile("IN.BIN", vectorFile("e1_bs16_raw.bin"));
            rig.drives.putFile("OUT.BIN", "an earlier file");
            rig.drives.failCreate = c.failCreate;
            rig.drives.failWrite = c.failWrite;
            rig.drives.failWriteAfter = c.failWriteAfter;
            rig.type("c");
            rig.typeLine("IN.BIN");
            rig.type(c.drive);
            rig.typeLine("OUT.BIN");
            if (oneMoreKey) {
                rig.type(" ");
                runDecryptCommand(rig.session);
                EXPECT_EQ(0u, rig.terminal.pending());
            } else {
                EXPECT_THROW(runDecryptCommand(rig.session), ScriptExhausted);
                const int at = rowReading(rig, "The Output File Could Not Be Written.");
                ASSERT_NE(0, at) << rig.screenText();
                const std::string above = rig.trimmedRow(at - 1);
                EXPECT_EQ("No Files Found", above.substr(above.size() >= 14 ? above.size() - 14 : 0));
                EXPECT_EQ("{Press Any Key To Return}", rig.trimmedRow(25));
                EXPECT_EQ(std::string::npos, rig.screenText().find("That Only Took"));
            }
            EXPECT_EQ(c.blockTones, rig.speaker.tones.size());
            EXPECT_EQ("an earlier file", rig.file("OUT.BIN"));
            const std::vector<std::string> names = {"IN.BIN", "OUT.BIN"};
            EXPECT_EQ(names, rig.drives.hostNames());
        }
    }
}

TEST(DecryptMends, GeneratorFailureEndsTheCommandUnwritten) {
    CryptRig rig;
    rig.session.generator.M = 0;  // every step fails
    rig.drives.putFile("IN.BIN", vectorFile("e1_bs16_raw.bin"));
    rig.decryptNames("IN.BIN", "OUT.BIN");
    EXPECT_THROW(runDecryptCommand(rig.session), ScriptExhausted);
    const int at = rowReading(rig, "The Output File Could Not Be Written.");
    ASSERT_NE(0, at) << rig.screenText();
    EXPECT_EQ(1, rig.terminal.bells);
    EXPECT_EQ(std::string::npos, rig.screenText().find("That Only Took"));
    EXPECT_FALSE(rig.exists("OUT.BIN"));
}

}  // namespace
}  // namespace qv::crypt
