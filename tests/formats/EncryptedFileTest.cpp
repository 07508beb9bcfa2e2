#include "formats/EncryptedFile.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>

#include "engine/BitPatternTable.hpp"
#include "engine/Extended.hpp"
#include "engine/BlockTransform.hpp"
#include "engine/Generator.hpp"
#include "formats/NumberReading.hpp"
#include "formats/NumberText.hpp"

namespace qv {
namespace {

struct FoundBlock {
    std::string bytes;
    long position;
};

std::vector<FoundBlock> scan(std::string_view file, long start, bool printable, std::size_t blockSize) {
    std::vector<FoundBlock> found;
    scanBlocks(file, start, printable, blockSize,
               [&](std::string_view block, long j) { found.push_back({std::string(block), j}); });
    return found;
}

EncryptedFileWriter makeWriter(bool printable, std::size_t blockSize) {
    EncryptedFileWriter writer;
    writer.printable = printable;
    writer.blockSize = blockSize;
    return writer;
}

std::string countingBlock(std::size_t n, int first = 0) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(first + i));
    return s;
}

TEST(EncryptedFileRaw, OneBlockFileIsFortyTwoBytesAndReadsBack) {
    EncryptedFileWriter writer = makeWriter(false, 16);
    writeHeader(writer, "");
    const std::string cipher = countingBlock(16, 0);  // line-end bytes and all
    writeBlock(writer, cipher);
    GeneratorState unused;  // raw form draws nothing
    finish(writer, unused);
    EXPECT_EQ(" ({*})\r\n Quenvarlith\r\n " + cipher + " \r\n", writer.out);
    ASSERT_EQ(42u, writer.out.size());

    const HeaderCheck h = checkHeader(writer.out);
    EXPECT_TRUE(h.valid);
    EXPECT_EQ(20, h.start);
    const auto blocks = scan(writer.out, h.start, false, 16);
    ASSERT_EQ(1u, blocks.size());
    EXPECT_EQ(cipher, blocks[0].bytes);
    EXPECT_EQ(39, blocks[0].position);
}

TEST(EncryptedFileRaw, EmptyBodyEndsInTwoBlanks) {
    EncryptedFileWriter writer = makeWriter(false, 16);
    writeHeader(writer, "note");
    GeneratorState unused;
    finish(writer, unused);
    EXPECT_EQ("note\r\n ({*})\r\n Quenvarlith\r\n  \r\n", writer.out);
    EXPECT_TRUE(scan(writer.out, checkHeader(writer.out).start, false, 16).empty());
    // Block size 1: the trailer's blank and line end are three more blocks.
    EXPECT_EQ(3u, scan(writer.out, checkHeader(writer.out).start, false, 1).size());
}

TEST(EncryptedFileRaw, ProcessedAnywayTheScanStartsAtPositionTwo) {
    const std::string file = "ABCDEFGHIJ";
    EXPECT_EQ(-2, startAnyway(false));
    const auto blocks = scan(file, startAnyway(false), false, 4);
    ASSERT_EQ(2u, blocks.size());
    EXPECT_EQ("BCDE", blocks[0].bytes);
    EXPECT_EQ("FGHI", blocks[1].bytes);  // the short group "J" is dropped
    EXPECT_EQ(9, blocks[1].position);
}

TEST(EncryptedFilePrintable, DigitCountLaysOutLinesAcrossBlocks) {
    EncryptedFileWriter writer = makeWriter(true, 20);
    writeHeader(writer, "");
    const std::string header = writer.out;
    writeBlock(writer, countingBlock(20, 0));
    writeBlock(writer, countingBlock(20, 20));
    EXPECT_EQ(80, writer.digitCount);
    std::string expected = header;
    for (int b = 0; b < 40; ++b) {
        expected += (b < 16 ? "0" : "") + hexText(b);
        const int count = 2 * (b + 1);
        if (count % 64 == 0)
            expected += "\r\n ";
        else if (count % 16 == 0)
            expected += " ";
    }
    EXPECT_EQ(expected, writer.out);
    // A complete body line: blank, four groups of 16 digits with blanks between, line end.
    const std::size_t lineStart = header.size() - 1;
    EXPECT_EQ(' ', writer.out[lineStart]);
    EXPECT_EQ("\r\n", writer.out.substr(lineStart + 68, 2));
}

TEST(EncryptedFilePrintable, BlocksEndingOnALineNeedNoFiller) {
    EncryptedFileWriter writer = makeWriter(true, 32);
    writeHeader(writer, "");
    writeBlock(writer, std::string(32, '\xAB'));
    GeneratorState untouched;  // M = 0: a single step would fail, so none may be drawn
    finish(writer, untouched);
    EXPECT_EQ("\r\n  \r\n", writer.out.substr(writer.out.size() - 6));
}

TEST(EncryptedFilePrintable, ScanKeepsTheRangeFromZeroToUpperFAndReadsPairsAsHex) {
    // Characters outside "0".."F" in character order are skipped wherever they stand.
    const std::string file = "xyz 0\r\n1g2\x80" "3:4@5 ;6";
    const auto blocks = scan(file, 1, true, 4);
    ASSERT_EQ(1u, blocks.size());
    // pairs "01", "23", ":4", "@5"; ";6" is a short group and dropped
    EXPECT_EQ(std::string("\x01\x23\x00\x00", 4), blocks[0].bytes);
    EXPECT_EQ(static_cast<long>(file.find("@5") + 2), blocks[0].position);
}

TEST(EncryptedFilePrintable, PairValueIsTheNumberReadingOfAmpersandHPair) {
    for (int a = '0'; a <= 'F'; ++a) {
        for (int b = '0'; b <= 'F'; ++b) {
            const std::string pair{static_cast<char>(a), static_cast<char>(b)};
            SCOPED_TRACE(pair);
            const auto blocks = scan(pair, 1, true, 1);
            ASSERT_EQ(1u, blocks.size());
            EXPECT_EQ(readNumber("&H" + pair).value, static_cast<unsigned char>(blocks[0].bytes[0]));
        }
    }
}

TEST(EncryptedFileHeader, MarkerAndNameRule) {
    struct Case {
        const char* name;
        std::string file;
        bool valid;
        long start;
    };
    const Case cases[] = {
        {"plain header", " ({*})\r\n Quenvarlith\r\n ", true, 20},
        {"with a message", "Hi\r\n ({*})\r\n Quenvarlith\r\n ", true, 24},
        {"no marker", " Quenvarlith\r\n ", false, 0},
        // Without a marker P1 is 0, so a name at position 8 is 8 past it all the same.
        {"marker without its brackets, name at position 8", " {*}\r\n Quenvarlith\r\n ", false, 0},
        {"no marker, name at position 8", "1234567Quenvarlith", false, 0},
        {"no name", " ({*})\r\n\r\n ", false, 0},
        {"name one position off", " ({*})\r\n  Quenvarlith\r\n ", false, 0},
        {"marker in the message comes first", "see ({*})\r\n ({*})\r\n Quenvarlith\r\n", false, 0},
        {"name in the message comes first", "Quenvarlith\r\n ({*})\r\n Quenvarlith\r\n", false, 0},
        {"marker and name in the message, in place", "({*})\r\n Quenvarlith\r\n ({*})\r\n", true, 19},
        {"empty file", "", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HeaderCheck h = checkHeader(c.file);
        EXPECT_EQ(c.valid, h.valid);
        if (c.valid) {
            EXPECT_EQ(c.start, h.start);
        }
        // Read in pieces of every size, the words split at every place: the same answer,
        // decided no later than the end.
        const std::string file = c.file;
        for (std::size_t size = 1; size <= file.size(); ++size) {
            HeaderScan pieces;
            for (std::size_t at = 0; at < file.size() && !pieces.decided; at += size)
                scanHeader(pieces, std::string_view(file).substr(at, size));
            endHeader(pieces);
            EXPECT_EQ(h.valid, pieces.result.valid) << size;
            EXPECT_EQ(h.start, pieces.result.start) << size;
        }
    }
    EXPECT_EQ(1, startAnyway(true));
}

// A header where the writer puts it is decided within its first bytes, whatever follows.
TEST(EncryptedFileHeader, DecidedWithoutTheRestOfTheFile) {
    HeaderScan scan;
    scanHeader(scan, "a message\r\n ({*})\r\n Quenvarl");
    EXPECT_FALSE(scan.decided);
    scanHeader(scan, "ith\r\n");
    EXPECT_TRUE(scan.decided);
    EXPECT_TRUE(scan.result.valid);
    EXPECT_EQ(13 + 18, scan.result.start);  // the marker at position 13
    HeaderScan late;  // the name's place gone by without it
    scanHeader(late, " ({*})\r\n Quenvarlixh and much more");
    EXPECT_TRUE(late.decided);
    EXPECT_FALSE(late.result.valid);
}

// The block scan fed in pieces of every size finds the blocks the whole scan finds, at the
// same positions, in both forms.
TEST(EncryptedFileBody, BlocksFoundInPiecesAsInTheWhole) {
    std::string file = " ({*})\r\n Quenvarlith\r\n";
    for (int i = 0; i < 200; ++i) file.push_back(static_cast<char>("0123456789ABCDEF\r\n x"[(i * 7) % 20]));
    for (const bool printable : {true, false}) {
        for (const std::size_t blockSize : {std::size_t{1}, std::size_t{5}, std::size_t{16}}) {
            SCOPED_TRACE(std::to_string(blockSize) + (printable ? " printable" : " raw"));
            const auto whole = scan(file, checkHeader(file).start, printable, blockSize);
            ASSERT_FALSE(whole.empty());
            for (const std::size_t size : {std::size_t{1}, std::size_t{3}, std::size_t{17}, file.size()}) {
                BlockScan pieces{.start = checkHeader(file).start, .printable = printable, .blockSize = blockSize};
                std::vector<FoundBlock> found;
                for (std::size_t at = 0; at < file.size(); at += size)
                    scanBlocksIn(pieces, std::string_view(file).substr(at, size),
                                 [&](std::string_view block, long j) { found.push_back({std::string(block), j}); });
                ASSERT_EQ(whole.size(), found.size()) << size;
                for (std::size_t k = 0; k < whole.size(); ++k) {
                    EXPECT_EQ(whole[k].bytes, found[k].bytes);
                    EXPECT_EQ(whole[k].position, found[k].position);
                }
            }
        }
    }
}

// The words a message must not hold are exactly those that make the header unrecognised: a
// file written with any message the rule lets through is valid, and with any other is not.
TEST(EncryptedFileHeader, MessagesThatWouldHideTheHeader) {
    struct Case {
        const char* message;
        const char* word;
    };
    const Case cases[] = {
        {"", ""},
        {"a plain message", ""},
        {"({*})", "({*})"},
        {"see ({*}) here", "({*})"},
        {"by Quenvarlith", "Quenvarlith"},
        {"Quenvarlith ({*})", "Quenvarlith"},
        {"({*}) Quenvarlith", "({*})"},
        {"({*})\r\n Quenvarlith", "({*})"},  // a header of its own, which the check would take
        {"QUENVARLITH quenvarlith", ""},    // the check compares exactly
        {"( {*} ) {*} ({*] Quenvarlit", ""},
        {"({*}", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(c.word, headerWordIn(c.message));
        EncryptedFileWriter writer = makeWriter(false, 16);
        writeHeader(writer, c.message);
        const HeaderCheck header = checkHeader(writer.out);
        if (*c.word == '\0') {
            EXPECT_TRUE(header.valid);
            EXPECT_EQ(static_cast<long>(std::string_view(c.message).size()) + (*c.message ? 2 : 0) + 20, header.start);
        } else {
            // Not recognised, or recognised in the message instead of in the writer's lines.
            EXPECT_FALSE(header.valid && header.start == static_cast<long>(std::string_view(c.message).size()) + 22);
        }
    }
}

TEST(EncryptedFileHeader, LongMessageWrittenWhole) {
    EncryptedFileWriter writer = makeWriter(true, 16);
    const std::string message(78, 'm');
    writeHeader(writer, message);
    EXPECT_EQ(message + "\r\n ({*})\r\n Quenvarlith\r\n ", writer.out);
    EXPECT_EQ(static_cast<long>(78 + 2 + 2 + 18), checkHeader(writer.out).start);
}

bool allPrintable(std::string_view s) {
    for (const char c : s)
        if (c < 32 || c > 125) return false;
    return true;
}

TEST(PlainStream, WithoutPadIsTheSource) {
    UniformRandom random;
    seedFromTimeOfDay(random, 1234.56);
    const std::string source("a\0b\r\n", 5);
    EXPECT_EQ(source, buildPlainStream(source, false, random));
}

TEST(PlainStream, PadAroundTheSource) {
    const std::string source = "SOURCE";
    for (int seed = 0; seed < 300; ++seed) {
        SCOPED_TRACE(seed);
        UniformRandom random;
        seedFromTimeOfDay(random, seed * 0.37);
        const std::string plain = buildPlainStream(source, true, random);
        const std::size_t at = plain.find("\r\n\r\nSOURCE\r\n");
        ASSERT_NE(std::string::npos, at);
        const std::string lead = plain.substr(0, at);
        const std::string trail = plain.substr(at + 4 + source.size() + 2);
        EXPECT_GE(lead.size(), 10u);
        EXPECT_LE(lead.size(), 77u);
        EXPECT_GE(trail.size(), 10u);
        EXPECT_LE(trail.size(), 77u);
        EXPECT_TRUE(allPrintable(lead));
        EXPECT_TRUE(allPrintable(trail));
    }
}

// The pad replayed draw by draw from a second source seeded alike: the leading length, one
// draw a character, then the two draws of the trailing length and one draw a character again.
TEST(PlainStream, PadIsTheReplayedDrawsExactly) {
    struct Case {
        const char* name;
        double seconds;
        std::size_t lead, trail;
    };
    // The first two times of day were found by a search over every hundredth of a day; they
    // reach the ends of both ranges (r x 68 below 1 or at least 67, r1 + r2 below 1 / 34 or at
    // least 67 / 34).
    const Case cases[] = {
        {"shortest lead, longest trail", 1119.76, 10, 77},
        {"longest lead, shortest trail", 1554.49, 77, 10},
        {"an ordinary time of day", 45296.78, 14, 39},
    };
    const std::string source("S\r\n\0", 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UniformRandom random, replay;
        seedFromTimeOfDay(random, c.seconds);
        seedFromTimeOfDay(replay, c.seconds);
        auto printables = [&](std::size_t n) {
            std::string s;
            for (std::size_t i = 0; i < n; ++i)
                s.push_back(static_cast<char>(std::nearbyint(nextUniform(replay) * 93 + 32)));
            return s;
        };
        const auto lead = static_cast<std::size_t>(std::floor(nextUniform(replay) * 68)) + 10;
        const std::string leadPad = printables(lead);
        const double r1 = nextUniform(replay);
        const double r2 = nextUniform(replay);
        const auto trail = static_cast<std::size_t>(std::floor((r1 + r2) * 34)) + 10;
        const std::string trailPad = printables(trail);
        EXPECT_EQ(c.lead, lead);
        EXPECT_EQ(c.trail, trail);
        EXPECT_EQ(leadPad + "\r\n\r\n" + source + "\r\n" + trailPad, buildPlainStream(source, true, random));
    }
}

TEST(LastBlock, CompletionForEveryRemainder) {
    const std::size_t blockSize = 16;
    for (std::size_t R = 0; R < blockSize; ++R) {
        SCOPED_TRACE(R);
        UniformRandom random;
        seedFromTimeOfDay(random, 100 + R);
        const std::string remaining(R, 'r');
        const std::string last = lastBlock(remaining, blockSize, random);
        if (R == 0) {
            EXPECT_TRUE(last.empty());
            continue;
        }
        EXPECT_EQ(remaining + "\r\n", last.substr(0, R + 2));
        EXPECT_TRUE(allPrintable(last.substr(R + 2)));
        // One block, except with one byte short of a block: the line end is split over two.
        EXPECT_EQ(R == blockSize - 1 ? 2 * blockSize : blockSize, last.size());
    }
    UniformRandom random;
    EXPECT_EQ("ab\r\n", lastBlock("ab", 4, random));
    const std::string split = lastBlock("abc", 4, random);
    ASSERT_EQ(8u, split.size());
    EXPECT_EQ("abc\r", split.substr(0, 4));
    EXPECT_EQ('\n', split[4]);
    EXPECT_TRUE(lastBlock("", 1, random).empty());
}


TEST(EncryptedFileRoundTrip, PrintableFileWithShortLastBlockAndFiller) {
    // The two-letter message, 10 source bytes, block size 16: 98 bytes, two groups found.
    const KeySet keys{.M = 1009, .O = 10, .R = 28, .B = 2.6666666667, .D = 0.01,
                      .X = 500, .Y = 300, .Z = 100, .Begin = 1, .BlockSize = 16};
    BitPatternTable patterns;
    buildBitPatternTable(patterns);
    TripletTable table;
    sizeTripletTable(table, keys.BlockSize);
    GeneratorState state;
    loadKeys(state, keys);
    warmUp(state);

    const std::string source = "0123456789";
    UniformRandom random;
    seedFromTimeOfDay(random, 3600.25);
    const std::string last = lastBlock(buildPlainStream(source, false, random), 16, random);
    ASSERT_EQ(16u, last.size());
    EncryptedFileWriter writer = makeWriter(true, 16);
    writeHeader(writer, "Hi");
    writeBlock(writer, encryptBlock(last, state, patterns, table));
    finish(writer, state);
    ASSERT_EQ(98u, writer.out.size());
    EXPECT_EQ("  \r\n", writer.out.substr(94));

    const HeaderCheck header = checkHeader(writer.out);
    EXPECT_TRUE(header.valid);
    EXPECT_EQ(24, header.start);
    loadKeys(state, keys);
    warmUp(state);
    std::vector<std::string> plain;
    scanBlocks(writer.out, header.start, true, 16,
               [&](std::string_view block, long) { plain.push_back(decryptBlock(block, state, patterns, table)); });
    ASSERT_EQ(2u, plain.size());
    EXPECT_EQ(last, plain[0]);
}

TEST(EncryptedFileFiller, ValueRoundsToNearestEvenAndMatchesTheSoftwareModel) {
    struct Case {
        const char* name;
        double Z, M;
        unsigned byte;
    };
    const Case cases[] = {
        {"zero state", 0, 1009, 1},
        {"just below M", 1008, 1009, 255},
        {"tie 1.5 to 2", 2, 1016, 2},         // 2 / 1016 x 254 = 0.5
        {"tie 2.5 to 2", 6, 1016, 2},         // 1.5 + 1
        {"tie 3.5 to 4", 10, 1016, 4},
        {"state equal to M", 1009, 1009, 255},
        {"negative state", -508, 1016, 130},  // -127 + 1 = -126, modulo 256
        {"negative tie -2.5 to -2", -14, 1016, 254},
        {"zero modulus", 5, 0, 0},
        {"huge quotient", 1e300, 1e-300, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.byte, fillerByte(c.Z, c.M));
        EXPECT_EQ(c.byte, fillerByteSoft(c.Z, c.M));
    }
    // Over a long run of ordinary and odd states the two arithmetics agree.
    UniformRandom random;
    seedFromTimeOfDay(random, 42);
    for (int i = 0; i < 200000; ++i) {
        const double M = std::ldexp(nextUniform(random) + 0.5, static_cast<int>(nextUniform(random) * 120) - 40);
        double Z = std::floor(nextUniform(random) * M * 1.2 - 0.1 * M);
        if (i % 7 == 0) Z = std::floor(M * (nextUniform(random) * 254) / 254);
        ASSERT_EQ(fillerByte(Z, M), fillerByteSoft(Z, M)) << "Z " << Z << " M " << M;
    }
}

#if QV_NATIVE_EXTENDED
// The filler rounds on the x87 unit: under a control word rounding another way (or to 53
// bits) the ties would go elsewhere; it computes under the generator's word and gives the
// caller's back.
TEST(EncryptedFileFiller, RoundsUnderItsOwnControlWordAndGivesTheCallersBack) {
    const std::uint16_t saved = x87ControlWord();
    for (const std::uint16_t word : {0x027F, 0x077F, 0x0B7F, 0x0F7F}) {
        SCOPED_TRACE(word);
        for (const auto& [Z, M] : {std::pair{2.0, 1016.0}, {6.0, 1016.0}, {10.0, 1016.0}, {-14.0, 1016.0}}) {
            setX87ControlWord(static_cast<std::uint16_t>(word));
            const unsigned byte = fillerByte(Z, M);
            const std::uint16_t after = x87ControlWord();
            setX87ControlWord(saved);
            EXPECT_EQ(fillerByteSoft(Z, M), byte) << "Z " << Z;
            EXPECT_EQ(word, after);
        }
    }
}
#endif

TEST(EncryptedFileFiller, StateBelowItsRangeStillWritesOnePair) {
    // Keys whose reduction leaves a state value below 0 now and then (negative stream
    // errors): find a step whose Z comes out negative and let the filler draw exactly it.
    GeneratorState state{.M = 1e17, .O = 10, .R = 28, .B = 2.6666666667, .D = 10,
                         .X = 4.1e16, .Y = 2.9e16, .Z = 1.1e16, .Begin = 1, .BlockSize = 64};
    warmUp(state);
    GeneratorState before = state;
    int steps = 0;
    for (; steps < 200000; ++steps) {
        before = state;
        step(state);
        if (state.Z < 0) break;
    }
    ASSERT_LT(steps, 200000) << "no negative Z found";

    EncryptedFileWriter writer = makeWriter(true, 64);
    writer.digitCount = 62;  // one pair short of a full line
    finish(writer, before);
    ASSERT_EQ(6u, writer.out.size());
    EXPECT_NE(std::string::npos, std::string("0123456789ABCDEF").find(writer.out[0]));
    EXPECT_NE(std::string::npos, std::string("0123456789ABCDEF").find(writer.out[1]));
    EXPECT_EQ("  \r\n", writer.out.substr(2));
    EXPECT_EQ(state.Z, before.Z);  // the filler drew that very step
}

}  // namespace
}  // namespace qv
