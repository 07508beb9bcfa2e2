#include "formats/KeyFile.hpp"

#include <gtest/gtest.h>

#include "engine/RuntimeFailure.hpp"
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
    EXPECT_EQ(bitsOf(expected.M), bitsOf(actual.M));
    EXPECT_EQ(bitsOf(expected.O), bitsOf(actual.O));
    EXPECT_EQ(bitsOf(expected.R), bitsOf(actual.R));
    EXPECT_EQ(bitsOf(expected.B), bitsOf(actual.B));
    EXPECT_EQ(bitsOf(expected.D), bitsOf(actual.D));
    EXPECT_EQ(bitsOf(expected.X), bitsOf(actual.X));
    EXPECT_EQ(bitsOf(expected.Y), bitsOf(actual.Y));
    EXPECT_EQ(bitsOf(expected.Z), bitsOf(actual.Z));
    EXPECT_EQ(bitsOf(expected.Begin), bitsOf(actual.Begin));
    EXPECT_EQ(bitsOf(expected.BlockSize), bitsOf(actual.BlockSize));
    EXPECT_EQ(expected.Printable, actual.Printable);
}

// Runs all twelve steps as the key entry dialogue does and returns the failure messages.
std::vector<std::string> readAllSteps(std::string_view bytes, KeySet& keys, std::string& comment) {
    TextFileCursor cursor{bytes};
    std::vector<std::string> failures;
    for (int step = 0; step < kKeyFileReadSteps; ++step) {
        try {
            readKeyFileStep(cursor, step, keys, comment);
        } catch (const RuntimeFailure& f) {
            failures.push_back(f.what());
        }
    }
    return failures;
}

KeySet sentinelKeys() {
    KeySet k;
    k.M = k.O = k.R = k.B = k.D = k.X = k.Y = k.Z = k.Begin = k.BlockSize = -77;
    k.Printable = "old";
    return k;
}

TEST(KeyFileVectors, WrittenByteForByteAndReadBack) {
    const Json manifest = test::readJsonFile(kData + "/keyfiles/manifest.json");
    ASSERT_EQ(3u, manifest.items.size());
    for (const Json& entry : manifest.items) {
        SCOPED_TRACE(entry["file"].str());
        const std::string bytes = test::readWholeFile(kData + "/keyfiles/" + entry["file"].str());
        EXPECT_EQ(bytes, writeKeyFile(test::keySetFrom(entry["key_set"]), entry["comment"].str()));

        KeySet keys = sentinelKeys();
        std::string comment = "old";
        EXPECT_TRUE(readAllSteps(bytes, keys, comment).empty());
        EXPECT_EQ(entry["comment"].str(), comment);
        expectSameKeys(test::keySetFrom(entry["read_back"]), keys);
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
    KeySet k;
    k.M = -2.5;
    const std::string file = writeKeyFile(k, "");
    const std::string line2 = file.substr(2, file.find("\r\n", 2) + 2 - 2);
    EXPECT_EQ("\"Key   M     = \",-2.5\r\n", line2);
    EXPECT_EQ(23u, line2.size());
}

TEST(KeyFileReading, CommentAndFiveKeyLinesLoadsTheFirstFiveKeys) {
    KeySet written;
    written.M = 1009, written.O = 10, written.R = 28, written.B = 2.5, written.D = 0.01;
    written.X = 1, written.Y = 2, written.Z = 3, written.Begin = 4, written.BlockSize = 16;
    written.Printable = "Y";
    const std::string full = writeKeyFile(written, "five only");
    std::size_t cut = 0;
    for (int line = 0; line < 6; ++line) cut = full.find("\r\n", cut) + 2;

    KeySet keys = sentinelKeys();
    std::string comment;
    const auto failures = readAllSteps(std::string_view(full).substr(0, cut), keys, comment);
    EXPECT_EQ(std::vector<std::string>(6, "Input past end of file"), failures);
    EXPECT_EQ("five only", comment);
    EXPECT_EQ(1009, keys.M);
    EXPECT_EQ(10, keys.O);
    EXPECT_EQ(28, keys.R);
    EXPECT_EQ(2.5, keys.B);
    EXPECT_EQ(0.01, keys.D);
    for (const double kept : {keys.X, keys.Y, keys.Z, keys.Begin, keys.BlockSize}) EXPECT_EQ(-77, kept);
    EXPECT_EQ("old", keys.Printable);
}

TEST(KeyFileReading, EmptyFileFailsEveryStepAndChangesNothing) {
    KeySet keys = sentinelKeys();
    std::string comment = "kept";
    EXPECT_EQ(12u, readAllSteps("", keys, comment).size());
    EXPECT_EQ("kept", comment);
    expectSameKeys(sentinelKeys(), keys);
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
    KeySet written;
    written.M = 1009, written.O = 10, written.R = 28, written.B = 2.5, written.D = 0.01;
    written.X = 1, written.Y = 2, written.Z = 3, written.Begin = 4, written.BlockSize = 16;
    written.Printable = "Y";
    struct Case {
        const char* name;
        const char* label;
        const char* value;
        double KeySet::*kept;
    };
    const Case cases[] = {
        {"M too large", "Key   M     = ", "1D+400", &KeySet::M},
        {"Y too large and negative", "Key   Y     = ", "-2E+309", &KeySet::Y},
        {"Block Size too large, blanks after it", "Block Size  = ", "9D999   ", &KeySet::BlockSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = writeKeyFile(written, "over");
        const std::string lead = std::string("\"") + c.label + "\",";
        const std::size_t at = bytes.find(lead) + lead.size();
        bytes.replace(at, bytes.find('\r', at) - at, c.value);

        KeySet keys = sentinelKeys();
        std::string comment;
        EXPECT_EQ(std::vector<std::string>{"Overflow"}, readAllSteps(bytes, keys, comment));
        KeySet expected = written;
        expected.*c.kept = -77;
        expectSameKeys(expected, keys);
        EXPECT_EQ("over", comment);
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
    KeySet keys = sentinelKeys();
    std::string comment;
    const auto failures = readAllSteps(bytes, keys, comment);
    EXPECT_EQ("just some text, not a key file", comment);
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
    EXPECT_EQ(3u, failures.size());
}

TEST(KeyFileReading, LoadedValuesAreNotRangeChecked) {
    KeySet k;
    k.Begin = 0.25;
    k.BlockSize = 3;
    k.Printable = "y";
    KeySet back;
    std::string comment;
    EXPECT_TRUE(readAllSteps(writeKeyFile(k, " ,\"lead\" "), back, comment).empty());
    EXPECT_EQ(" ,\"lead\" ", comment);
    EXPECT_EQ(0.25, back.Begin);
    EXPECT_EQ(3, back.BlockSize);
    EXPECT_EQ("y", back.Printable);
}

}  // namespace
}  // namespace qv
