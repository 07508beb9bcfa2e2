// qvtool keyfile and keys, run as the built binary: key files made as key entry saves them,
// and shown as its review screen shows them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "formats/KeyFile.hpp"
#include "support/files/FileKinds.hpp"
#include "support/terminal/Steps.hpp"
#include "support/terminal/Tmux.hpp"
#include "support/vectors/Json.hpp"

namespace qv::e2e {
namespace {

using test::modeOf;

const std::string kQvtool = QV_BINARY_DIR "/qvtool";
const std::string kKeyFiles = QV_TEST_DATA "/keyfiles/";
const std::vector<std::string> kKeys = {"2147483647", "10", "28", "2.6666666667", "0.01",
                                        "1000000007", "999999937", "123456789", "1", "16"};

PipedRun qvtool(std::vector<std::string> args) {
    args.insert(args.begin(), kQvtool);
    return runPiped(args);
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// keyfile OUT, the keys and the flag, then any options.
std::vector<std::string> keyfileArgs(const std::string& out, std::vector<std::string> keys, const std::string& flag,
                                     const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"keyfile", out};
    args.insert(args.end(), keys.begin(), keys.end());
    args.push_back(flag);
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

TEST(QvtoolKeyfile, WritesEveryKeyFileVectorByteForByte) {
    const test::Json manifest = test::readJsonFile(kKeyFiles + "manifest.json");
    ASSERT_EQ(3u, manifest.items.size());
    for (const test::Json& entry : manifest.items) {
        SCOPED_TRACE(entry["file"].str());
        WorkDirectory dir;
        std::vector<std::string> options = {"--comment", entry["comment"].str()};
        // The 19-digit key of the third comes back rounded: only asked for does it pass.
        if (!entry["read_back_equal"].boolean) options.push_back("--inexact");
        const PipedRun run = qvtool(keyfileArgs(dir.file("out.key"), words(entry["key_set_decimal"].str()),
                                                entry["key_set"]["Printable"].str(), options));
        EXPECT_EQ(0, run.status) << run.err;
        EXPECT_EQ("", run.out + run.err);
        EXPECT_EQ("", test::firstDifference(test::fileBytes(kKeyFiles + entry["file"].str()), dir.get("out.key")));
        EXPECT_EQ(0600u, modeOf(dir.file("out.key")));
    }
}

// The typed number rules of the program's prompts, on the command line; y for Y.
TEST(QvtoolKeyfile, NumbersReadAsTheProgramReadsTypedOnes) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"1009", 1009}, {"1D3", 1000}, {"1e3", 1000}, {"&H3F1", 1009}, {"&hff", 255},
        {"1 009", 1009}, {" 1009 ", 1009}, {".5", 0.5}, {"-0", 0}, {"+7", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WorkDirectory dir;
        std::vector<std::string> keys = kKeys;
        keys[0] = c.text;
        ASSERT_EQ(0, qvtool(keyfileArgs(dir.file("out.key"), keys, "y")).status);
        KeySet expected{c.value, 10, 28, 2.6666666667, 0.01, 1000000007, 999999937, 123456789, 1, 16, "Y"};
        EXPECT_EQ(writeKeyFile(expected, ""), dir.get("out.key"));
    }
}

// Every refusal writes nothing: the directory stays as it was.
TEST(QvtoolKeyfile, RefusalsWriteNothing) {
    WorkDirectory dir;
    dir.put("taken.key", "earlier");
    const std::string out = dir.file("out.key");
    const std::string usage = "usage: qvtool keyfile OUT M O R B D X Y Z BEGIN BLOCKSIZE Y|N [--comment TEXT] "
                              "[--force] [--inexact]\n";
    const auto with = [&](std::size_t key, const std::string& text) {
        std::vector<std::string> keys = kKeys;
        keys[key] = text;
        return keys;
    };
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"an existing file without --force", keyfileArgs(dir.file("taken.key"), kKeys, "N"), 1,
         "qvtool: " + dir.file("taken.key") + ": exists already; --force replaces it\n"},
        {"keys a file cannot hold exactly", keyfileArgs(out, with(5, ".1234567890123456"), "N"), 2,
         "qvtool: a key file keeps 15 significant digits, and these keys have more: X; a file encrypted with them "
         "would not decrypt with the key file (--inexact writes the rounded keys all the same)\n" + usage},
        {"a key that is not a number", keyfileArgs(out, with(4, "0.01x"), "N"), 2,
         "qvtool: D: '0.01x' is not a number\n" + usage},
        {"two numbers in one key", keyfileArgs(out, with(1, "1,2"), "N"), 2, "qvtool: O: '1,2' is not a number\n" + usage},
        {"a key beyond the range of a number", keyfileArgs(out, with(0, "1E400"), "N"), 2,
         "qvtool: M: '1E400' is beyond the range of a number\n" + usage},
        {"an empty key", keyfileArgs(out, with(8, ""), "N"), 2, "qvtool: BEGIN: an empty argument is not a number\n" + usage},
        {"a Block Size no command can use", keyfileArgs(out, with(9, "16.5"), "N"), 2,
         "qvtool: BLOCKSIZE: '16.5' cannot be used (a whole number from 1 to 1000 is needed)\n" + usage},
        {"a flag other than Y or N", keyfileArgs(out, kKeys, "yes"), 2,
         "qvtool: the last argument is Y or N (printable output or not), not 'yes'\n" + usage},
        // A line end or any other control character in the comment would shift the keys
        // after it or act on the terminal that shows it.
        {"a comment of two lines", keyfileArgs(out, kKeys, "N", {"--comment", "one\ntwo"}), 2,
         "qvtool: --comment must be one line of text, without LF (U+000A)\n" + usage},
        {"a comment with a carriage return", keyfileArgs(out, kKeys, "N", {"--comment", "one\rtwo"}), 2,
         "qvtool: --comment must be one line of text, without CR (U+000D)\n" + usage},
        {"a comment with a tab", keyfileArgs(out, kKeys, "N", {"--comment=a\tb"}), 2,
         "qvtool: --comment must be one line of text, without TAB (U+0009)\n" + usage},
        {"a comment with an escape", keyfileArgs(out, kKeys, "N", {"--comment", "\x1b]2;x" "\x07"}), 2,
         "qvtool: --comment must be one line of text, without the control character U+001B\n" + usage},
        {"a comment with a C1 control", keyfileArgs(out, kKeys, "N", {"--comment", "a\xc2\x9b" "6n"}), 2,
         "qvtool: --comment must be one line of text, without the control character U+009B\n" + usage},
        {"a comment with DEL", keyfileArgs(out, kKeys, "N", {"--comment", "rub\x7f" "out"}), 2,
         "qvtool: --comment must be one line of text, without the control character U+007F\n" + usage},
        {"a character outside the code page", keyfileArgs(out, kKeys, "N", {"--comment", "5 \xe2\x82\xac"}), 2,
         "qvtool: --comment: '\xe2\x82\xac' (U+20AC) is not in the code page files hold\n" + usage},
        {"a comment that is not UTF-8", keyfileArgs(out, kKeys, "N", {"--comment", "Gr\xfc\xdf" "e"}), 2,
         "qvtool: --comment: not UTF-8 text (the byte $'\\374')\n" + usage},
        // Written as 1.79769313486232D+308, which reads back as "M: Overflow": never written.
        {"a key the file cannot give back", keyfileArgs(out, with(0, "1.7976931348623157e308"), "N", {"--inexact"}), 2,
         "qvtool: a key file cannot hold these keys, so near the largest number that 15 digits round past it: M; the "
         "file would fail to load\n" + usage},
        {"a flag given a value", keyfileArgs(out, kKeys, "N", {"--force=yes"}), 2, "qvtool: --force takes no value\n" + usage},
        {"an unknown option", keyfileArgs(out, kKeys, "N", {"--overwrite"}), 2, "qvtool: unknown option --overwrite\n" + usage},
        {"a key missing", {"keyfile", out, "1", "2", "3", "4", "5", "6", "7", "8", "9", "N"}, 2,
         "qvtool: expected OUT, the ten keys and Y or N\n" + usage},
        {"standard output", keyfileArgs("-", kKeys, "N"), 2,
         "qvtool: OUT must name a file; a key file is not written to standard output\n" + usage},
        {"a directory that does not exist", keyfileArgs(dir.file("no/out.key"), kKeys, "N"), 1,
         "qvtool: " + dir.file("no/out.key") + ": Path not found: No such file or directory\n"},
    };
    const test::Snapshot before = test::snapshot(dir.path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PipedRun run = qvtool(c.args);
        EXPECT_EQ(c.status, run.status);
        EXPECT_EQ(c.err, run.err);
        EXPECT_EQ("", run.out);
        EXPECT_EQ(test::describe(before), test::describe(test::snapshot(dir.path)));
    }
}

// Without --force whatever stands at OUT stays; with it, what the safe writer takes is
// replaced by a key file of mode 0600 and the rest is refused with its reason.
TEST(QvtoolKeyfile, DestinationOfEachKindWithAndWithoutForce) {
    KeySet keys{2147483647, 10, 28, 2.6666666667, 0.01, 1000000007, 999999937, 123456789, 1, 16, "N"};
    const std::string bytes = writeKeyFile(keys, "");
    for (const bool force : {false, true}) {
        for (const auto& c : test::kDestinationKinds) {
            SCOPED_TRACE(std::string(c.name) + (force ? " with --force" : ""));
            WorkDirectory dir;
            test::makeKind(dir.path, "DEST", c.kind);
            const test::Snapshot before = test::snapshot(dir.path);
            const PipedRun run = qvtool(keyfileArgs(dir.file("DEST"), kKeys, "N", force ? std::vector<std::string>{"--force"}
                                                                                        : std::vector<std::string>{}));
            const bool written = c.kind == test::Kind::Missing || (force && c.taken);
            if (written) {
                EXPECT_EQ(0, run.status) << run.err;
                test::Snapshot expected = test::afterWriting(before, "DEST", bytes, 0600);
                const std::string name = c.kind == test::Kind::LinkToFile ? "TARGET" : "DEST";
                expected[name].mode = 0600;  // a key file is its owner's alone, whatever stood there
                EXPECT_EQ(test::describe(expected), test::describe(test::snapshot(dir.path)));
            } else {
                EXPECT_EQ(1, run.status);
                const std::string reason =
                    force ? std::string(c.message) + ": " + c.reason : "exists already; --force replaces it";
                EXPECT_EQ("qvtool: " + dir.file("DEST") + ": " + reason + "\n", run.err);
                EXPECT_EQ(test::describe(before), test::describe(test::snapshot(dir.path)));
            }
        }
    }
}

// The file's rows as the review screen shows them on loading it (the golden screen of the
// key entry dialogue for the same file), one a line, nothing more.
TEST(QvtoolKeys, ShowsAKeyFileAsTheReviewScreenDoes) {
    std::istringstream golden(test::fileBytes(QV_TEST_DATA "/golden/keyentry_file_review.txt"));
    std::string expected, line;
    for (int row = 1; std::getline(golden, line) && row <= 15; ++row)
        if (row >= 4) expected += line + "\n";
    const PipedRun run = qvtool({"keys", kKeyFiles + "k3_19_digits_small_negative.key"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.err);
    EXPECT_EQ(expected, run.out);

    const test::Json manifest = test::readJsonFile(kKeyFiles + "manifest.json");
    for (const test::Json& entry : manifest.items) {
        SCOPED_TRACE(entry["file"].str());
        const PipedRun each = qvtool({"keys", kKeyFiles + entry["file"].str()});
        EXPECT_EQ(0, each.status);
        EXPECT_EQ("", each.err);
        EXPECT_EQ(entry["comment"].str() + "\n", each.out.substr(0, each.out.find('\n') + 1));
        EXPECT_EQ("     Printable    =  " + entry["key_set"]["Printable"].str() + "\n",
                  each.out.substr(each.out.rfind('\n', each.out.size() - 2) + 1));
    }
}

// What could be read is shown, with the keys that could not keeping a fresh key set's 0; each
// failure follows on standard error, and the status says it.
TEST(QvtoolKeys, DamagedKeyFiles) {
    WorkDirectory dir;
    const std::string whole = test::fileBytes(kKeyFiles + "k2_empty_comment.key");
    std::string overflowing = whole;
    overflowing.replace(overflowing.find("1009"), 4, "1E999");
    dir.put("cut.key", whole.substr(0, whole.find("\"Key   X")));
    dir.put("overflow.key", overflowing);
    ::mkdir(dir.file("folder.key").c_str(), 0700);
    const auto review = [](const std::vector<std::string>& values, const std::string& printable) {
        const char* labels[] = {"     Key     M    = ", "     Key     O    = ", "     Key     R    = ",
                                "     Key     B    = ", "     Key     D    = ", "     Key     X    = ",
                                "     Key     Y    = ", "     Key     Z    = ", "     Begin Key    = ",
                                "     Block Size   = "};
        std::string text = "\n";
        for (std::size_t i = 0; i < values.size(); ++i) text += labels[i] + values[i] + "\n";
        return text + "     Printable    =  " + printable + "\n";
    };
    std::string cutFailures;
    for (const char* key : {"X", "Y", "Z", "Begin", "Block Size", "Printable"})
        cutFailures += "qvtool: " + dir.file("cut.key") + ": " + key + ": Input past end of file\n";
    // Nothing to show of a file that gave no key: no table of fresh values before the errors.
    dir.put("empty.key", "");
    dir.put("comment.key", "a comment alone\r\n");
    std::string emptyFailures, commentFailures;
    for (int step = 0; step < kKeyFileReadSteps; ++step) {
        const std::string failure = std::string(keyFileStepName(step)) + ": Input past end of file\n";
        emptyFailures += "qvtool: " + dir.file("empty.key") + ": " + failure;
        if (step > 0) commentFailures += "qvtool: " + dir.file("comment.key") + ": " + failure;
    }
    struct Case {
        const char* name;
        std::string file;
        std::string out, err;
    };
    const Case cases[] = {
        {"cut short after five keys", "cut.key",
         review({" 1009", " 10", " 28", " 2.6666666667", " .01", " 0", " 0", " 0", " 0", " 0"}, ""), cutFailures},
        {"a key beyond the range of a number", "overflow.key",
         review({" 0", " 10", " 28", " 2.6666666667", " .01", " 500", " 300", " 100", " 5", " 100"}, "N"),
         "qvtool: " + dir.file("overflow.key") + ": M: Overflow\n"},
        {"an empty file", "empty.key", "", emptyFailures},
        {"a comment and no key", "comment.key", "", commentFailures},
        {"no such file", "none.key", "", "qvtool: " + dir.file("none.key") + ": File not found: No such file or directory\n"},
        {"a directory", "folder.key", "", "qvtool: " + dir.file("folder.key") + ": Permission denied: a directory, not a regular file, FIFO or character device to read\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PipedRun run = qvtool({"keys", dir.file(c.file)});
        EXPECT_EQ(1, run.status);
        EXPECT_EQ(c.out, run.out);
        EXPECT_EQ(c.err, run.err);
    }
}

// Comments hold code-page bytes in both programs: an accented comment typed in UTF-8 is
// stored as the code page has it, and shown again in UTF-8; a comment the program saved (code
// page bytes) is shown the same way. A control byte in a key file reaches a pipe as stored
// and a terminal as its code-page glyph, never as a control sequence.
TEST(QvtoolKeys, CommentsInTheCodePage) {
    WorkDirectory dir;
    const std::string typed = "Gr\xc3\xbc\xc3\x9f" "e \xc3\xa0 \xe2\x95\x94\xe2\x95\x90";  // "Grüße à ╔═"
    const std::string stored = "Gr\x81\xe1" "e \x85 \xc9\xcd";
    const PipedRun made = qvtool(keyfileArgs(dir.file("accents.key"), kKeys, "N", {"--comment", typed}));
    ASSERT_EQ(0, made.status) << made.err;
    const std::string file = test::fileBytes(dir.file("accents.key"));
    EXPECT_EQ(stored + "\r\n", file.substr(0, file.find('\n') + 1));
    const PipedRun shown = qvtool({"keys", dir.file("accents.key")});
    EXPECT_EQ(0, shown.status) << shown.err;
    EXPECT_EQ(typed + "\n", shown.out.substr(0, shown.out.find('\n') + 1));

    // A hostile comment as another program could write it: the terminal title, a cursor query.
    const std::string hostile = "x\x1b]2;owned\x07\x1b[6n";
    dir.put("hostile.key", hostile + file.substr(file.find('\n') - 1));
    const PipedRun piped = qvtool({"keys", dir.file("hostile.key")});
    EXPECT_EQ(0, piped.status) << piped.err;
    EXPECT_EQ(hostile + "\n", piped.out.substr(0, piped.out.find('\n') + 1));
    // Through a terminal: the glyphs of ESC (U+2190) and BEL (U+2022) in their place.
    const PipedRun onTerminal = runPiped({kQvtool, "keys", dir.file("hostile.key")}, 10, "", PipedTerminal::Output);
    EXPECT_EQ(0, onTerminal.status) << onTerminal.err;
    EXPECT_EQ(std::string::npos, onTerminal.out.find('\x1b'));
    EXPECT_NE(std::string::npos, onTerminal.out.find("x\xe2\x86\x90]2;owned\xe2\x80\xa2\xe2\x86\x90[6n")) << onTerminal.out;
}

}  // namespace
}  // namespace qv::e2e
