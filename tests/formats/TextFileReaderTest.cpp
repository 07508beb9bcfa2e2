// File field and line reading: what each kind of field takes, where it leaves the cursor,
// and how a record line written by the key file comes back.
#include "formats/TextFileReader.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/RuntimeFailure.hpp"
#include "formats/NumberText.hpp"
#include "support/checks/FailureOf.hpp"

namespace qv {
namespace {

TEST(TextFileFields, RulesForRealsTextsAndLines) {
    struct Case {
        const char* name;
        std::string bytes;
        char kind;  // 'r' real, 't' text, 'l' line
        std::string expected;
        std::size_t next;
    };
    const Case cases[] = {
        {"real ends at a comma", "12,5", 'r', "12", 3},
        {"real ends at a blank, blanks and comma consumed", "  12   ,5", 'r', "12", 8},
        {"real ended by blanks then a line end", "12  \r\nx", 'r', "12", 6},
        {"real without a number is 0", "abc,1", 'r', "0", 4},
        {"real in exponent notation with D", "1.33333333333333D+15\r\n", 'r', "1.33333333333333e+15", 22},
        {"real ends at CR without LF", "7\rx", 'r', "7", 2},
        {"quoted text, blanks, comma", "  \"a, b\"  ,x", 't', "a, b", 11},
        {"quoted text then line end", "\"a\"\r\nb", 't', "a", 5},
        {"unterminated quote runs to the end", "\"abc", 't', "abc", 4},
        {"unquoted text trimmed, LF dropped", "ab\ncd   ,x", 't', "abcd", 9},
        {"unquoted text keeps inner quotes", "say \"hi\"\r\n", 't', "say \"hi\"", 10},
        {"text field of blanks before a comma", "   ,x", 't', "", 4},
        {"line keeps blanks, commas, quotes", " a,\"b\" \r\nnext", 'l', " a,\"b\" ", 9},
        {"line without line end", "last", 'l', "last", 4},
        {"empty line", "\r\n", 'l', "", 2},
        {"real ended by a blank leaves the next number", "1 2,3", 'r', "1", 2},
        {"real in hexadecimal", "&HFF,1", 'r', "255", 5},
        {"real with D exponent ended by blanks and a comma", "-1.5D-3 ,x", 'r', "-0.0015", 9},
        {"empty real field reads 0 and takes its comma", ",5", 'r', "0", 1},
        {"sign alone reads 0", "- ,x", 'r', "0", 3},
        {"a lone LF does not end a real field", "5\n6,1", 'r', "56", 4},
        {"quoted text runs over a line end to its closing quote", "\"a\r\nb\",x", 't', "a\r\nb", 7},
        {"quoted text, blanks, then CR LF", "\"a\"   \r\nb", 't', "a", 8},
        {"quoted text followed by other text stops after the quote", "\"a\"b,c", 't', "a", 3},
        {"empty text field takes its comma", ",5", 't', "", 1},
        {"CR alone ends a text field", "ab\rcd", 't', "ab", 3},
        {"trailing tab stays in a text field", "ab\t  ,x", 't', "ab\t", 6},
        {"line keeps a lone LF", "abc\ndef\r\nx", 'l', "abc\ndef", 9},
        {"only one LF goes with the CR", "ab\r\n\ncd", 'l', "ab", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextFileCursor cursor{c.bytes};
        std::string got;
        if (c.kind == 'r') {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.15g", readRealField(cursor));
            got = buffer;
        } else if (c.kind == 't') {
            got = readTextField(cursor);
        } else {
            got = readLineField(cursor);
        }
        EXPECT_EQ(c.expected, got);
        EXPECT_EQ(c.next, cursor.pos);
    }
}

TEST(TextFileFields, AtTheEndOfTheFileEveryReadFails) {
    for (const std::string bytes : {"", "x"}) {
        TextFileCursor cursor{bytes, bytes.size()};
        EXPECT_THROW(readRealField(cursor), RuntimeFailure);
        EXPECT_THROW(readTextField(cursor), RuntimeFailure);
        EXPECT_THROW(readLineField(cursor), RuntimeFailure);
    }
    TextFileCursor blanks{"   "};
    EXPECT_THROW(readRealField(blanks), RuntimeFailure);
    EXPECT_EQ(0u, blanks.pos);
    EXPECT_THROW(readTextField(blanks), RuntimeFailure);
    EXPECT_EQ(0u, blanks.pos);
}

TEST(TextFileFields, RealBeyondTheDoubleRangeFailsPastItsField) {
    const std::string bytes = " 1D+400 , 5\r\n";
    TextFileCursor cursor{bytes};
    EXPECT_EQ("Overflow", test::failureOf([&] { readRealField(cursor); }));
    EXPECT_EQ(9u, cursor.pos);
    EXPECT_EQ(5.0, readRealField(cursor));
}

TEST(FileFieldReading, RecordLinesReadBackThroughTheFields) {
    // What a record line writes, the field readers give back: the text without its quotes,
    // the number as written (exponent notation with D included), the cursor on the next line.
    const std::string bytes = recordLine({std::string("Key, M = "), 4.0 / 3.0 * 1e15}) +
                              recordLine({std::string("neg"), -0.5}) + "tail\r\n";
    TextFileCursor cursor{bytes};
    EXPECT_EQ("Key, M = ", readTextField(cursor));
    EXPECT_EQ(1.33333333333333e15, readRealField(cursor));
    EXPECT_EQ("neg", readTextField(cursor));
    EXPECT_EQ(-0.5, readRealField(cursor));
    EXPECT_EQ("tail", readLineField(cursor));
    EXPECT_EQ(bytes.size(), cursor.pos);
    EXPECT_EQ("Input past end of file", test::failureOf([&] { readLineField(cursor); }));
}

}  // namespace
}  // namespace qv
