#include "formats/KeyFile.hpp"

#include <gtest/gtest.h>

#include "base/RuntimeFailure.hpp"
#include "formats/TextFileReader.hpp"
#include "support/vectors/Json.hpp"
#include "support/vectors/SampleKeys.hpp"
#include "support/vectors/VectorKeys.hpp"

namespace qv {
namespace {

using test::bitsOf;
using test::Json;

const std::string kData = QV_TEST_DATA;

void expectSameKeys(const KeySet& expected, const KeySet& actual) {
    for (const KeyField& key : kKeyFields) {
        SCOPED_TRACE(key.name);
        EXPECT_EQ(bitsOf(expected.*key.field), bitsOf(actual.*key.field));
    }
    EXPECT_EQ(expected.Printable, actual.Printable);
}

// The failures of a reading as "step: message", so that a test names both.
std::vector<std::string> failuresOf(const KeyFileReading& reading) {
    std::vector<std::string> failures;
    for (const KeyFileStepFailure& f : reading.failures) failures.push_back(std::to_string(f.step) + ": " + f.message);
    return failures;
}

KeySet sentinelKeys() {
    return KeySet{.M = -77, .O = -77, .R = -77, .B = -77, .D = -77, .X = -77, .Y = -77, .Z = -77,
                  .Begin = -77, .BlockSize = -77, .Printable = "old"};
}

// The key set that the reading tests write, with every field distinct.
const KeySet kWritten{.M = 1009, .O = 10, .R = 28, .B = 2.5, .D = 0.01,
                      .X = 1, .Y = 2, .Z = 3, .Begin = 4, .BlockSize = 16, .Printable = "Y"};

TEST(KeyFileVectors, WrittenByteForByteAndReadBack) {
    const Json manifest = test::readJsonFile(kData + "/keyfiles/manifest.json");
    ASSERT_EQ(3u, manifest.items.size());
    for (const Json& entry : manifest.items) {
        SCOPED_TRACE(entry["file"].str());
        const std::string bytes = test::fileBytes(kData + "/keyfiles/" + entry["file"].str());
        EXPECT_EQ(bytes, writeKeyFile(test::keySetFrom(entry["key_set"]), entry["comment"].str()));

        const KeyFileReading reading = readKeyFile(bytes, sentinelKeys(), "old");
        EXPECT_TRUE(reading.failures.empty());
        EXPECT_EQ(entry["comment"].str(), reading.comment);
        expectSameKeys(test::keySetFrom(entry["read_back"]), reading.keys);
    }
}

// What a saved key file gives back, compared key by key with what was typed.
TEST(KeyFile, KeysChangedBySaving) {
    struct Case {
        const char* name;
        void (*change)(KeySet&);
        std::vector<std::string> changed;
    };
    const Case cases[] = {
        {"15 significant digits everywhere", [](KeySet&) {}, {}},
        {"a whole M of 15 digits", [](KeySet& k) { k.M = 999999999999999; }, {}},
        {"a whole M of 16 digits", [](KeySet& k) { k.M = 1234567890123456; }, {"M"}},
        {"a fraction of 17 digits", [](KeySet& k) { k.D = 0.1 + 0.2; }, {"D"}},
        {"a tiny value with 15 digits", [](KeySet& k) { k.B = 1.23456789012345e-300; }, {}},
        {"several, in file order", [](KeySet& k) { k.BlockSize = 500.12345678901234; k.X = 2.0 / 3; }, {"X", "Block Size"}},
        {"the largest double: 15 digits round past it", [](KeySet& k) { k.Z = 1.7976931348623157e308; }, {"Z"}},
        {"minus zero reads back as zero, the same value", [](KeySet& k) { k.Begin = -0.0; }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeySet keys = sampleKeys();
        c.change(keys);
        EXPECT_EQ(c.changed, keysChangedBySaving(keys));
    }
}

TEST(KeyFile, NegativeValueLineIsTwentyThreeBytes) {
    const std::string file = writeKeyFile(KeySet{.M = -2.5}, "");
    const std::string line2 = file.substr(2, file.find("\r\n", 2) + 2 - 2);
    EXPECT_EQ("\"Key   M     = \",-2.5\r\n", line2);
    EXPECT_EQ(23u, line2.size());
}

TEST(KeyFileReading, CommentAndFiveKeyLinesLoadsTheFirstFiveKeys) {
    const std::string full = writeKeyFile(kWritten, "five only");
    std::size_t cut = 0;
    for (int line = 0; line < 6; ++line) cut = full.find("\r\n", cut) + 2;

    const KeyFileReading reading = readKeyFile(std::string_view(full).substr(0, cut), sentinelKeys());
    std::vector<std::string> expected;
    for (int step = 6; step < kKeyFileReadSteps; ++step) expected.push_back(std::to_string(step) + ": Input past end of file");
    EXPECT_EQ(expected, failuresOf(reading));
    EXPECT_EQ("five only", reading.comment);
    const KeySet& keys = reading.keys;
    EXPECT_EQ(1009, keys.M);
    EXPECT_EQ(10, keys.O);
    EXPECT_EQ(28, keys.R);
    EXPECT_EQ(2.5, keys.B);
    EXPECT_EQ(0.01, keys.D);
    for (const double kept : {keys.X, keys.Y, keys.Z, keys.Begin, keys.BlockSize}) EXPECT_EQ(-77, kept);
    EXPECT_EQ("old", keys.Printable);
}

TEST(KeyFileReading, EmptyFileFailsEveryStepAndChangesNothing) {
    const KeyFileReading reading = readKeyFile("", sentinelKeys(), "kept");
    EXPECT_EQ(12u, reading.failures.size());
    EXPECT_EQ("kept", reading.comment);
    expectSameKeys(sentinelKeys(), reading.keys);
}

TEST(KeyFileReading, StepThatFailsPartWayLeavesCursorAndKeys) {
    // The label of M is there, its value is not.
    const std::string bytes = "c\r\n\"Key   M     = \",";
    TextFileCursor cursor{bytes};
    KeySet keys = sentinelKeys();
    std::string comment;
    readKeyFileStep(cursor, 0, keys, comment);
    const std::size_t before = cursor.pos;
    EXPECT_THROW(readKeyFileStep(cursor, 1, keys, comment), RuntimeFailure);
    EXPECT_EQ(before, cursor.pos);
    EXPECT_EQ(-77, keys.M);
}

TEST(KeyFileReading, ValueBeyondTheDoubleRangeFailsAloneAndTheNextRecordsLoad) {
    // The overflowing field is read before it fails to convert, so the next step starts at
    // the next record; only the field that overflowed keeps its earlier value.
    struct Case {
        const char* name;
        const char* label;
        const char* value;
        double KeySet::*kept;
        int step;
    };
    const Case cases[] = {
        {"M too large", "Key   M     = ", "1D+400", &KeySet::M, 1},
        {"Y too large and negative", "Key   Y     = ", "-2E+309", &KeySet::Y, 7},
        {"Block Size too large, blanks after it", "Block Size  = ", "9D999   ", &KeySet::BlockSize, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = writeKeyFile(kWritten, "over");
        const std::string lead = std::string("\"") + c.label + "\",";
        const std::size_t at = bytes.find(lead) + lead.size();
        bytes.replace(at, bytes.find('\r', at) - at, c.value);

        const KeyFileReading reading = readKeyFile(bytes, sentinelKeys());
        EXPECT_EQ(std::vector<std::string>{std::to_string(c.step) + ": Overflow"}, failuresOf(reading));
        KeySet expected = kWritten;
        expected.*c.kept = -77;
        expectSameKeys(expected, reading.keys);
        EXPECT_EQ("over", reading.comment);
    }
}

TEST(KeyFileReading, GarbageGivesFieldsAsFoundAndZeroWhereNoNumberStands) {
    // Labels are never compared; a value field without a number reads as 0; an extra comma
    // shifts every later value by one field.
    const std::string bytes =
        "just some text, not a key file\r\n"
        "hello,world\r\n"        // M: label hello, value "world" -> 0
        "\"edited label\",42\r\n"  // O = 42
        "x,12abc\r\n"            // R = 12 (the number part of the field)
        "a,b,7\r\n"              // B: label a, value b -> 0; D: label 7, value ...
        "1.5\r\n"                // ... D = 1.5 (the label took the 7)
        "Begin = ,  &H1F  \r\n"  // X = 31
        "\r\n"                   // Y: the empty line is an empty label ...
        "\"q\" , -3 , tail\r\n"; // ... the value "q" (with its quotes) is 0; Z: label -3, value tail
    const KeyFileReading reading = readKeyFile(bytes, sentinelKeys());
    const KeySet& keys = reading.keys;
    EXPECT_EQ("just some text, not a key file", reading.comment);
    EXPECT_EQ(0, keys.M);
    EXPECT_EQ(42, keys.O);
    EXPECT_EQ(12, keys.R);
    EXPECT_EQ(0, keys.B);
    EXPECT_EQ(1.5, keys.D);
    EXPECT_EQ(31, keys.X);
    EXPECT_EQ(0, keys.Y);
    EXPECT_EQ(0, keys.Z);
    // The file ends here: Begin, Block Size and Printable fail and keep their values.
    EXPECT_EQ(-77, keys.Begin);
    EXPECT_EQ(-77, keys.BlockSize);
    EXPECT_EQ("old", keys.Printable);
    EXPECT_EQ((std::vector<std::string>{"9: Input past end of file", "10: Input past end of file",
                                        "11: Input past end of file"}),
              failuresOf(reading));
}

TEST(KeyFileReading, LoadedValuesAreNotRangeChecked) {
    const KeyFileReading reading = readKeyFile(writeKeyFile(KeySet{.Begin = 0.25, .BlockSize = 3, .Printable = "y"}, " ,\"lead\" "));
    EXPECT_TRUE(reading.failures.empty());
    EXPECT_EQ(" ,\"lead\" ", reading.comment);
    const KeySet& back = reading.keys;
    EXPECT_EQ(0.25, back.Begin);
    EXPECT_EQ(3, back.BlockSize);
    EXPECT_EQ("y", back.Printable);
}

}  // namespace
}  // namespace qv
