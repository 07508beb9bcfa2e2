/*
 * Holds the block cipher to three things: decryption undoes encryption, whole files come out as
 * the recorded cipher blocks, and each pass does its own small job on tables made by hand. A
 * transform reads the bit patterns, fills the triplet table from the generator and moves the
 * generator's state on. The tests therefore load and warm up a state first, and give encryption
 * and decryption equal copies of it. The fixture builds the patterns; the triplet table is left to
 * each test to size.
 */
#include "engine/BlockTransform.hpp"

#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/BlockTransformDetail.hpp"
#include "support/files/FileBytes.hpp"
#include "support/vectors/Json.hpp"
#include "support/vectors/TripletVectors.hpp"
#include "support/vectors/VectorKeys.hpp"

namespace qv {
namespace {

using testing::bitsOf;

// Only X, Y and Z are compared, bit for bit; a difference in M, BlockSize or another key field
// goes unnoticed here.
bool sameState(const GeneratorState& a, const GeneratorState& b) {
    return bitsOf(a.X) == bitsOf(b.X) && bitsOf(a.Y) == bitsOf(b.Y) && bitsOf(a.Z) == bitsOf(b.Z);
}

// The keys must be loaded before the warm-up, which steps the state on by a count taken from
// Begin, 102 steps when Begin is 1.
GeneratorState stateFor(const KeySet& keys) {
    GeneratorState s;
    loadKeys(s, keys);
    warmUp(s);
    return s;
}

// Key sets of every kind the vectors hold, and random ones with moduli from small to near 2^31.
std::vector<KeySet> keySets(double blockSize) {
    std::vector<KeySet> sets;
    for (const char* name : testing::kTripletFiles) sets.push_back(testing::readTripletVector(name).keys);
    // A fixed seed, so a key set that fails comes back on the next run.
    std::mt19937_64 random(20261222);
    for (int i = 0; i < 4; ++i) {
        // The random sets start as copies of the third vector set and keep its O, R and B; only M,
        // the starting values and D are drawn anew.
        KeySet k = sets[2];
        k.M = std::floor(std::uniform_real_distribution<double>(1000, 2147483647)(random));
        // The starting values are drawn below k.M, so M has to be set before them.
        k.X = std::floor(std::uniform_real_distribution<double>(0, k.M)(random));
        k.Y = std::floor(std::uniform_real_distribution<double>(0, k.M)(random));
        k.Z = std::floor(std::uniform_real_distribution<double>(0, k.M)(random));
        k.D = std::uniform_real_distribution<double>(0.001, 0.05)(random);
        sets.push_back(k);
    }
    // This overrides the vector sets as well, so their recorded triplets no longer apply to what
    // is returned. Begin 1 gives every set the same warm-up.
    for (auto& k : sets) {
        k.Begin = 1;
        k.BlockSize = blockSize;
    }
    return sets;
}

// The random source is taken by reference, so each call goes on in the sequence and gives other
// bytes.
std::string randomBytes(std::size_t n, std::mt19937_64& random) {
    std::string bytes(n, '\0');
    for (auto& b : bytes) b = static_cast<char>(random() & 0xFF);
    return bytes;
}

class BlockTransform : public ::testing::Test {
protected:
    void SetUp() override { buildBitPatternTable(patterns); }
    BitPatternTable patterns;
    TripletTable table;
};

TEST_F(BlockTransform, DecryptUndoesEncryptAndBothDrawEightStepsPerByte) {
    std::mt19937_64 random(7);
    // 1 and 1000 are the ends of the usable range; 17 is an odd size just past 16.
    for (double blockSize : {1.0, 16.0, 17.0, 1000.0}) {
        for (const KeySet& keys : keySets(blockSize)) {
            SCOPED_TRACE("Block Size " + std::to_string(blockSize) + ", M " + std::to_string(keys.M));
            sizeTripletTable(table, blockSize);
            const GeneratorState start = stateFor(keys);
            GeneratorState stepped = start;
            // Eight steps per byte, one for each bit: a block of 17 bytes takes 136.
            for (int i = 0; i < 8 * blockSize; ++i) step(stepped);
            // Both rounds go back to the same start with different plain text, so ending at
            // stepped each time shows that the number of steps does not depend on the data.
            for (int round = 0; round < 2; ++round) {
                const std::string plain = randomBytes(static_cast<std::size_t>(blockSize), random);
                GeneratorState enc = start, dec = start;
                const std::string cipher = encryptBlock(plain, enc, patterns, table);
                ASSERT_EQ(plain.size(), cipher.size());
                EXPECT_EQ(plain, decryptBlock(cipher, dec, patterns, table));
                EXPECT_TRUE(sameState(stepped, enc));
                EXPECT_TRUE(sameState(stepped, dec));
            }
        }
    }
}

// The state is carried from one call to the next: the first block uses steps 1 to 128 after the
// warm-up and the second 129 to 256, so equal plain text meets other triplets.
TEST_F(BlockTransform, TheSameBlockTwiceGivesTwoCipherBlocks) {
    const KeySet keys = keySets(16)[0];
    sizeTripletTable(table, 16);
    GeneratorState s = stateFor(keys);
    const std::string plain(16, 'A');
    const std::string first = encryptBlock(plain, s, patterns, table);
    const std::string second = encryptBlock(plain, s, patterns, table);
    EXPECT_NE(first, second);
}

// The two directions differ only in their first two stages: encryption spells out the bits before
// it draws, decryption draws first.
TEST_F(BlockTransform, StagesInTheOrderEachTransformRunsThem) {
    const KeySet keys = keySets(16)[2];
    sizeTripletTable(table, 16);
    std::vector<Stage> seen;
    const StageCallback record = [&](Stage s) { seen.push_back(s); };
    GeneratorState s = stateFor(keys);
    const std::string cipher = encryptBlock(std::string(16, 'x'), s, patterns, table, record);
    EXPECT_EQ((std::vector<Stage>{Stage::SpellOut, Stage::Draw, Stage::FirstScramble, Stage::AlterBits,
                                  Stage::SecondScramble, Stage::ReadBack, Stage::Done}),
              seen);
    seen.clear();
    // The state goes on from where encryption left it, so this call does not undo the block; its
    // result is dropped and only the stages count.
    decryptBlock(cipher, s, patterns, table, record);
    EXPECT_EQ((std::vector<Stage>{Stage::Draw, Stage::SpellOut, Stage::FirstScramble, Stage::AlterBits,
                                  Stage::SecondScramble, Stage::ReadBack, Stage::Done}),
              seen);
}

// Sized for 16 bytes the table has 129 rows, while 17 bytes need 136 and row 0. The transform has
// to enlarge it itself.
TEST_F(BlockTransform, TableTooSmallForTheBlockGrows) {
    GeneratorState s = stateFor(keySets(17)[1]);
    TripletTable small;
    sizeTripletTable(small, 16);
    // Copied before encryptBlock moves s on, since decryption must draw the same triplets.
    GeneratorState d = s;
    const std::string cipher = encryptBlock(std::string(17, '\x5A'), s, patterns, small);
    EXPECT_EQ(8u * 17 + 1, small.rows.size());
    EXPECT_EQ(std::string(17, '\x5A'), decryptBlock(cipher, d, patterns, small));
}

// The first six cases have a Block Size that is refused for itself; in the last two the size is
// usable and the block is one byte off.
TEST_F(BlockTransform, RefusesUnusableBlockSizesAndWrongLengths) {
    struct Case {
        const char* name;
        double blockSize;
        std::size_t length;
    } const kCases[] = {
        {"zero", 0, 0},
        {"fraction", 16.5, 16},
        {"below 1", 0.5, 1},
        {"negative", -16, 16},
        {"above 1000", 1001, 1001},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), 16},
        {"block shorter than the Block Size", 16, 15},
        {"block longer than the Block Size", 16, 17},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        KeySet keys = keySets(16)[2];
        GeneratorState s;
        loadKeys(s, keys);
        // Written into the state after loadKeys, because the transforms take the size from the
        // state and not from the key set.
        s.BlockSize = c.blockSize;
        const GeneratorState before = s;
        const std::string block(c.length, 'q');
        EXPECT_THROW(encryptBlock(block, s, patterns, table), std::invalid_argument);
        EXPECT_THROW(decryptBlock(block, s, patterns, table), std::invalid_argument);
        EXPECT_TRUE(sameState(before, s));  // refused before any step
    }
}

// Both ends of the range count as usable. 1e300 is a whole number and fails by its size alone,
// 16.5 by its fraction alone.
TEST(BlockSize, UsableForWholeNumbersFrom1To1000) {
    struct Case {
        double blockSize;
        bool usable;
    } const kCases[] = {{1, true},      {16, true},     {1000, true},  {0, false},
                        {0.999, false}, {16.5, false},  {1000.5, false}, {1001, false},
                        {-1, false},    {1e300, false}, {std::numeric_limits<double>::infinity(), false},
                        {std::numeric_limits<double>::quiet_NaN(), false}};
    for (const auto& c : kCases) EXPECT_EQ(c.usable, blockSizeUsable(c.blockSize)) << c.blockSize;
}

// For 16 bytes, 128 positions and row 0 make 129. Sizes above 1000 stop at 8001 rows, and zero,
// negative or NaN sizes leave row 0 alone.
TEST(TripletTableSize, EightRowsPerByteRoundedToEvenPlusRowZero) {
    struct Case {
        double blockSize;
        std::size_t rows;
    } const kCases[] = {
        {16, 129},     {1000, 8001}, {1, 9},
        {16.5, 133},   // 132 positions
        {1.0625, 9},   // 8.5 positions: the tie goes to 8
        {1.1875, 11},  // 9.5 positions: the tie goes to 10
        {0, 1},        {-3, 1},      {5000, 8001},  // beyond what a transform uses
        {std::numeric_limits<double>::quiet_NaN(), 1},
    };
    for (const auto& c : kCases) {
        TripletTable t;
        sizeTripletTable(t, c.blockSize);
        EXPECT_EQ(c.rows, t.rows.size()) << c.blockSize;
    }
}

std::string dataFile(const std::string& name) {
    return test::fileBytes(std::string(QV_TEST_DATA) + "/encrypted/" + name);
}

// The key set of one file of the encrypted vectors' manifest.
KeySet manifestKeys(const test::Json& manifest, const std::string& file) {
    for (const test::Json& entry : manifest.items)
        if (entry["file"].str() == file) return test::keySetFrom(entry["key_set"]);
    // ADD_FAILURE records the failure but does not leave the function, so a key set still has to
    // be returned.
    ADD_FAILURE() << file << " is not in the manifest";
    return {};
}

TEST_F(BlockTransform, CipherBlocksOfTheRawVectorFiles) {
    // The raw files hold the cipher blocks as they are, after the header; the third key set
    // meets negative stream errors, so its blocks depend on the clamp.
    const test::Json manifest = test::readJsonFile(std::string(QV_TEST_DATA) + "/encrypted/manifest.json");
    for (const char* name : {"e1_bs16", "e2_bs20", "e3_bs64_negative_errors"}) {
        SCOPED_TRACE(name);
        const std::string file = dataFile(std::string(name) + "_raw.bin");
        const std::string source = dataFile(std::string(name) + "_source.bin");
        const KeySet keys = manifestKeys(manifest, std::string(name) + "_raw.bin");
        // Checked before the cast below, as converting a NaN or a negative size to an unsigned
        // integer is undefined.
        ASSERT_TRUE(blockSizeUsable(keys.BlockSize));
        const auto size = static_cast<std::size_t>(keys.BlockSize);
        // An empty source would give an empty cipher text, which find locates in any file, and the
        // comparison would pass without testing anything.
        ASSERT_FALSE(source.empty());
        ASSERT_EQ(0u, source.size() % size);
        sizeTripletTable(table, keys.BlockSize);
        // One state serves the whole file: each block takes up the stream where the one before it
        // stopped.
        GeneratorState enc = stateFor(keys);
        std::string cipher;
        for (std::size_t at = 0; at < source.size(); at += size)
            cipher += encryptBlock(std::string_view(source).substr(at, size), enc, patterns, table);
        // Searching spares the test the header's length, yet the blocks must still lie in the file
        // unbroken and in order.
        EXPECT_NE(std::string::npos, file.find(cipher));
        GeneratorState dec = stateFor(keys);
        std::string plain;
        for (std::size_t at = 0; at < cipher.size(); at += size)
            plain += decryptBlock(std::string_view(cipher).substr(at, size), dec, patterns, table);
        EXPECT_EQ(source, plain);
    }
}

// --- The passes, on tables made by hand ---

TripletTable tableOf(const std::vector<TripletRow>& rows) {
    // Row 0 is put in front so that row i belongs to the i-th character, counted from 1.
    TripletTable t;
    t.rows.push_back({});  // row 0, never used
    t.rows.insert(t.rows.end(), rows.begin(), rows.end());
    return t;
}

// Every row swaps its own character with the first. Going up, abcdefghij becomes bacdefghij, then
// cabdefghij, and after row 10 the last character stands in front.
TEST(ScramblePasses, EveryPartnerOneRotatesAndTheDownwardChainUndoesIt) {
    const BitString text = "abcdefghij";
    const TripletTable ones = tableOf(std::vector<TripletRow>(text.size(), TripletRow{1, 0, 1}));
    BitString bits = text;
    detail::swapUpward(bits, ones, &TripletRow::first);
    EXPECT_EQ("jabcdefghi", bits);
    detail::swapDownward(bits, ones, &TripletRow::third);
    EXPECT_EQ(text, bits);
    // Upward again on the rotated text is a second rotation, not the inverse.
    detail::swapUpward(bits, ones, &TripletRow::first);
    detail::swapUpward(bits, ones, &TripletRow::third);
    EXPECT_EQ("ijabcdefgh", bits);
}

TEST(ScramblePasses, PartnerEqualToItsOwnRowChangesNothing) {
    std::vector<TripletRow> rows;
    for (std::int16_t i = 1; i <= 8; ++i) rows.push_back({i, 0, i});
    const TripletTable own = tableOf(rows);
    BitString bits = "01234567";
    detail::swapUpward(bits, own, &TripletRow::first);
    detail::swapDownward(bits, own, &TripletRow::third);
    EXPECT_EQ("01234567", bits);
}

TEST(ScramblePasses, ExchangesActOnTheTextAsTheEarlierOnesLeftIt) {
    // Row 1 swaps 1 and 3, row 2 swaps 2 and 3, row 3 stays, row 4 swaps 4 and 1.
    const TripletTable t = tableOf({{3, 0, 3}, {3, 0, 3}, {3, 0, 3}, {1, 0, 1}});
    BitString bits = "wxyz";
    detail::swapUpward(bits, t, &TripletRow::first);
    EXPECT_EQ("zwxy", bits);  // wxyz -> yxwz -> ywxz -> ywxz -> zwxy
    // Rows 4 down to 1: zwxy -> ywxz -> ywxz -> yxwz -> wxyz. Taking the same exchanges in reverse
    // order is what makes this the inverse.
    detail::swapDownward(bits, t, &TripletRow::third);
    EXPECT_EQ("wxyz", bits);
}

// With 0 or 1 the pass is its own inverse. Above 1 both characters become 0 and the bit is lost,
// which is why the draw pass holds second to at most 1.
TEST(AlterPass, FlipsWhereSecondIsOneAndWritesZeroAboveOne) {
    // character before, second, character after
    struct Case {
        char before;
        std::int16_t s;
        char after;
    } const kCases[] = {{'0', 0, '0'}, {'0', 1, '1'}, {'1', 0, '1'}, {'1', 1, '0'},
                        {'0', 2, '0'}, {'1', 2, '0'}, {'1', 32767, '0'}};
    std::vector<TripletRow> rows;
    BitString bits, expected;
    for (const auto& c : kCases) {
        rows.push_back({1, c.s, 1});
        bits += c.before;
        expected += c.after;
    }
    detail::alterBits(bits, tableOf(rows));
    EXPECT_EQ(expected, bits);
}

// First and third are held to 1 .. n and second to 0 .. 1. The limits must be applied before the
// value is narrowed to the row's 16 bits: 40000 does not fit there, 8000 does.
TEST(DrawPass, ClampsEachTripletIntoTheBitString) {
    constexpr double kBig = 1e17;
    struct Case {
        const char* name;
        Triplet raw;
        int n;
        TripletRow row;
    } const kCases[] = {
        {"in range", {3, 1, 5}, 128, {3, 1, 5}},
        {"below range raised", {0, -1, -7}, 128, {1, 0, 1}},
        {"far below range", {-kBig, -kBig, -40000}, 128, {1, 0, 1}},
        {"above N lowered to N", {129, 0, 200}, 128, {128, 0, 128}},
        {"above BlockSize but within N kept", {17, 0, 128}, 128, {17, 0, 128}},
        {"above the 16-bit range", {kBig, kBig, 40000}, 8000, {8000, 1, 8000}},
        {"second above 1 lowered to 1", {1, 2, 1}, 8, {1, 1, 1}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const TripletRow r = detail::clampTriplet(c.raw, c.n);
        EXPECT_EQ(c.row.first, r.first);
        EXPECT_EQ(c.row.second, r.second);
        EXPECT_EQ(c.row.third, r.third);
    }
}

TEST(DrawPass, RowsAreTheClampedStepsInOrder) {
    // This key set yields negative stream errors within its first 2000 triplets.
    GeneratorState drawn = stateFor(testing::readTripletVector("t2_negative_errors").keys);
    GeneratorState stepped = drawn;
    TripletTable t;
    // The table starts empty; drawTriplets itself brings it to 2000 rows and row 0.
    detail::drawTriplets(drawn, t, 2000);
    ASSERT_EQ(2001u, t.rows.size());
    int raised = 0;
    for (int i = 1; i <= 2000; ++i) {
        const Triplet raw = step(stepped);
        if (raw.first < 1 || raw.third < 1 || raw.second < 0) ++raised;
        // No upper limit is applied to the expected first and third, so the comparison holds only
        // while the raw values stay within 2000.
        EXPECT_EQ(raw.first < 1 ? 1 : raw.first, t.rows[i].first) << i;
        EXPECT_EQ(std::clamp(raw.second, 0.0, 1.0), t.rows[i].second) << i;
        EXPECT_EQ(raw.third < 1 ? 1 : raw.third, t.rows[i].third) << i;
    }
    // Shows that the run did meet triplets below range; without them the lower clamp would go
    // untested.
    EXPECT_EQ(12, raised);
    EXPECT_TRUE(sameState(stepped, drawn));
}

TEST(ReadBackPass, EachGroupOfEightIsItsByte) {
    BitPatternTable patterns;
    buildBitPatternTable(patterns);
    std::string all;
    for (int v = 0; v < 256; ++v) all += static_cast<char>(v);
    const BitString bits = detail::spellOut(all, patterns);
    // Without the blank before each group, 2304 - 256 = 2048 bits remain, eight for each of the
    // 256 bytes.
    EXPECT_EQ(patterns.joined.size() - 256, bits.size());
    EXPECT_EQ(all, detail::readBack(bits));
    for (int v = 0; v < 256; ++v) {
        const std::string group = bits.substr(8 * v, 8);
        // The cast is needed where char is signed: byte 200 would otherwise compare as -56 with
        // the 200 that value returns.
        EXPECT_EQ(value(patterns, group), static_cast<unsigned char>(detail::readBack(group)[0]));
    }
}

}  // namespace
}  // namespace qv
