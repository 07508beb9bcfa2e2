#include "crypt/CryptPipeline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Generator.hpp"
#include "formats/EncryptedFile.hpp"
#include "support/vectors/Json.hpp"
#include "support/vectors/SampleKeys.hpp"
#include "support/vectors/VectorKeys.hpp"

namespace qv {
namespace {

// The generator and tables of one command, prepared as the menu prepares them.
struct Prepared {
    GeneratorState generator;
    BitPatternTable patterns;
    TripletTable triplets;

    explicit Prepared(const KeySet& keys) {
        buildBitPatternTable(patterns);
        sizeTripletTable(triplets, keys.BlockSize);
        loadKeys(generator, keys);
        warmUp(generator);
    }
    Transforms transforms() { return {generator, patterns, triplets}; }
};

double fixedClock() { return 45296.78; }

std::string encrypted(const KeySet& keys, std::string_view source, std::string_view message, bool pad = false) {
    Prepared p(keys);
    std::string file;
    encryptFile(keys, p.transforms(), {std::string(source), pad, std::string(message), fixedClock}, [&](std::string_view b) { file += b; });
    return file;
}

std::string decrypted(const KeySet& keys, std::string_view file, long* blocks = nullptr) {
    Prepared p(keys);
    std::string plain;
    long found = 0;
    DecryptEvents events;
    events.blockStarts = [&](const DecryptBlock& b) { found = b.number; };
    decryptFile(keys, p.transforms(), file, checkHeader(file).start, [&](std::string_view b) { plain += b; }, events);
    if (blocks) *blocks = found;
    return plain;
}

// A source of bytes held in memory, handed out in pieces of at most `piece` bytes, once each.
struct PieceSource {
    std::string bytes;
    std::size_t piece;
    std::size_t at = 0;
    ByteSource source() {
        return {[this](char* into, std::size_t most) {
            const std::size_t n = std::min({most, piece, bytes.size() - at});
            bytes.copy(into, n, at);
            at += n;
            return n;
        }};
    }
};

std::string streamed(const KeySet& keys, PieceSource& from) {
    const ByteSource source = from.source();
    FileStart start = readFileStart(source);
    const long at = start.header.valid ? start.header.start : startAnyway(isPrintable(keys));
    Prepared p(keys);
    std::string plain;
    decryptStream(keys, p.transforms(), std::move(start), at, source, [&](std::string_view b) { plain += b; });
    return plain;
}

// Decryption in pieces gives what decryption of the whole file gives: for every vector at
// several piece sizes, and for a file without a header processed anyway, from the first
// byte held on (a pipe cannot go back).
TEST(CryptPipelineStreaming, PiecesDecryptAsTheWholeFile) {
    const std::string dir = std::string(QV_TEST_DATA) + "/encrypted/";
    const test::Json manifest = test::readJsonFile(dir + "manifest.json");
    for (const test::Json& entry : manifest.items) {
        SCOPED_TRACE(entry["file"].str());
        const KeySet keys = test::keySetFrom(entry["key_set"]);
        const std::string file = test::fileBytes(dir + entry["file"].str());
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
            PieceSource from{file, piece};
            EXPECT_EQ(decrypted(keys, file), streamed(keys, from)) << piece;
        }
    }
    KeySet raw = sampleKeys();
    std::string headless(3 * 1024 * 1024 + 5, '\0');
    for (std::size_t i = 0; i < headless.size(); ++i) headless[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
    ASSERT_FALSE(checkHeader(headless).valid);
    for (const bool printable : {false, true}) {
        SCOPED_TRACE(printable ? "printable" : "raw");
        raw.Printable = printable ? "Y" : "N";
        std::string expected;
        {
            Prepared p(raw);
            decryptFile(raw, p.transforms(), headless, startAnyway(printable), [&](std::string_view b) { expected += b; });
        }
        PieceSource from{headless, 65536};
        EXPECT_EQ(expected, streamed(raw, from));
    }
}

// The header is decided within the first piece of a source that holds no header, however long
// it is: a device or pipe without end, or a huge file, is not read on.
TEST(CryptPipelineStreaming, HeaderDecidedWithinTheFirstBytes) {
    struct Case {
        const char* name;
        std::string start;
        bool valid;
    };
    const Case cases[] = {
        {"zeros", std::string(200, '\0'), false},
        {"a marker past where the writer puts one", std::string(kLatestMarker, 'm') + "({*})\r\n Quenvarlith\r\n ", false},
        {"the longest message", std::string(kLongestMessage, 'm') + "\r\n ({*})\r\n Quenvarlith\r\n ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PieceSource from{c.start + std::string(4 << 20, 'x'), 1};
        const FileStart start = readFileStart(from.source());
        EXPECT_EQ(c.valid, start.header.valid);
        EXPECT_LE(from.at, std::size_t{kLatestMarker + 20});
    }
}

// Every encrypted vector both ways: the file from its source and message, and what the file
// decrypts to, block count included.
TEST(CryptPipelineVectors, EveryEncryptedVectorBothWays) {
    const std::string dir = std::string(QV_TEST_DATA) + "/encrypted/";
    const test::Json manifest = test::readJsonFile(dir + "manifest.json");
    ASSERT_EQ(12u, manifest.items.size());
    for (const test::Json& entry : manifest.items) {
        SCOPED_TRACE(entry["file"].str());
        const KeySet keys = test::keySetFrom(entry["key_set"]);
        const std::string source = test::fileBytes(dir + entry["source"].str());
        // Whole blocks only: no random completion, so the file is known to the byte.
        ASSERT_EQ(0u, source.size() % static_cast<std::size_t>(keys.BlockSize));
        const std::string expected = test::fileBytes(dir + entry["file"].str());
        EXPECT_EQ(static_cast<std::size_t>(entry["length"].integer()), expected.size());
        EXPECT_EQ("", test::firstDifference(expected, encrypted(keys, source, entry["message"].str())));

        ASSERT_TRUE(checkHeader(expected).valid);
        long blocks = 0;
        EXPECT_EQ(test::fileBytes(dir + entry["decrypts_to"].str()), decrypted(keys, expected, &blocks));
        EXPECT_EQ(entry["blocks_found_by_reader"].integer(), blocks);
    }
}

const char* stageName(Stage s) {
    switch (s) {
        case Stage::SpellOut: return "spell";
        case Stage::Draw: return "draw";
        case Stage::FirstScramble: return "first";
        case Stage::AlterBits: return "alter";
        case Stage::SecondScramble: return "second";
        case Stage::ReadBack: return "read";
        case Stage::Done: return "done";
    }
    return "?";
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& p : parts) text += (text.empty() ? "" : " ") + p;
    return text;
}

// What a dialogue sees, in order: the header stored before its tone, each block announced,
// its stages, its bytes stored and only then Done; the clock read before the plain stream and
// again before a last block; the filler and trailer last.
TEST(CryptPipelineEvents, EncryptionInTheOrderTheDialogueShowsIt) {
    const std::string stages = "spell draw first alter second read";
    struct Case {
        const char* name;
        std::size_t length;
        bool printable;
        std::string log;
    };
    const Case cases[] = {
        {"two whole blocks", 32, false,
         "sink:23 header clock start:1/2 " + stages + " sink:16 done start:2/2 " + stages + " sink:16 done sink:3"},
        {"a short last block", 20, false,
         "sink:23 header clock start:1/1 " + stages + " sink:16 done clock start:2/1/last " + stages +
             " sink:16 done sink:3"},
        // One byte short: the line end is split, so the completion is two last blocks.
        {"one byte short of a block", 15, false,
         "sink:23 header clock clock start:1/0/last " + stages + " sink:16 done start:2/0/last " + stages +
             " sink:16 done sink:3"},
        // Printable: 32 digits and a blank for a block, then 32 filler digits and the trailer.
        {"printable, filler after the block", 16, true,
         "sink:23 header clock start:1/1 " + stages + " sink:34 done sink:37"},
        {"empty source", 0, false, "sink:23 header clock sink:3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KeySet keys = sampleKeys(16, c.printable ? "Y" : "N");
        Prepared p(keys);
        std::vector<std::string> log;
        EncryptEvents events;
        events.headerStored = [&] { log.push_back("header"); };
        events.blockStarts = [&](const EncryptBlock& b) {
            log.push_back("start:" + std::to_string(b.number) + "/" + std::to_string(b.wholeBlocks) +
                          (b.last ? "/last" : ""));
        };
        events.stage = [&](Stage s) { log.push_back(stageName(s)); };
        const PlainSource source{std::string(c.length, 's'), false, "", [&] {
                                     log.push_back("clock");
                                     return fixedClock();
                                 }};
        encryptFile(keys, p.transforms(), source,
                    [&](std::string_view b) { log.push_back("sink:" + std::to_string(b.size())); }, events);
        EXPECT_EQ(c.log, joined(log));
    }
}

TEST(CryptPipelineEvents, DecryptionNumbersTheBlocksAndStoresEachBeforeItIsDone) {
    const KeySet keys = sampleKeys(16, "N");
    const std::string file = encrypted(keys, std::string(32, 'p'), "");
    Prepared p(keys);
    std::vector<std::string> log;
    DecryptEvents events;
    events.blockStarts = [&](const DecryptBlock& b) {
        log.push_back("start:" + std::to_string(b.number) + "@" + std::to_string(b.position));
    };
    events.stage = [&](Stage s) { log.push_back(stageName(s)); };
    decryptFile(keys, p.transforms(), file, checkHeader(file).start,
                [&](std::string_view b) { log.push_back("sink:" + std::string(b)); }, events);
    // The header ends at 23; the blocks are completed by the bytes at 39 and 55.
    const std::string stages = "draw spell first alter second read";
    EXPECT_EQ("start:1@39 " + stages + " sink:" + std::string(16, 'p') + " done start:2@55 " + stages +
                  " sink:" + std::string(16, 'p') + " done",
              joined(log));
}

// Both directions from the same prepared generator, for every kind of plain stream: the
// source comes back inside what completed it.
TEST(CryptPipelineRoundTrip, EveryRemainderWithAndWithoutPad) {
    std::string source;
    for (int i = 0; i < 300; ++i) source.push_back(static_cast<char>((i * 37 + 11) % 256));
    for (const char* printable : {"Y", "N"}) {
        for (const double blockSize : {1.0, 16.0, 20.0}) {
            for (const std::size_t length : {0, 1, 18, 19, 20, 300}) {
                for (const bool pad : {false, true}) {
                    SCOPED_TRACE(std::string(printable) + " block size " + std::to_string(blockSize) + " length " +
                                 std::to_string(length) + (pad ? " pad" : ""));
                    const KeySet keys = sampleKeys(blockSize, printable);
                    const std::string plainSource = source.substr(0, length);
                    const std::string file = encrypted(keys, plainSource, "note", pad);
                    const std::string plain = decrypted(keys, file);
                    const std::string expectedStart = pad ? "\r\n\r\n" + plainSource + "\r\n" : plainSource;
                    const std::size_t at = plain.find(expectedStart);
                    ASSERT_NE(std::string::npos, at);
                    if (pad) {
                        EXPECT_GE(at, 10u);
                        EXPECT_LE(at, 77u);
                    } else {
                        EXPECT_EQ(0u, at);
                    }
                    EXPECT_EQ(0u, plain.size() % static_cast<std::size_t>(blockSize));
                    // What completes a last block starts with a line end.
                    const std::size_t after = at + expectedStart.size();
                    if (!pad && length % static_cast<std::size_t>(blockSize) != 0) {
                        EXPECT_EQ("\r\n", plain.substr(after, 2));
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace qv
