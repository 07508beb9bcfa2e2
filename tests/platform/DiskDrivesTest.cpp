/*
 * Checks how DOS-style paths are mapped onto a host directory tree: drive letters, both kinds of
 * slash, matching without case, and short 8.3 aliases. A fixture builds a small tree in a
 * temporary directory and points a DiskDrives at it with work as the current directory; the tests
 * then read, list, compare and create through paths and expect either the right contents or a
 * fixed failure message. The alias rules are also tested alone on lists of names. The last tests
 * cover FakeDrives, which can be told to fail at a chosen operation.
 */
#include "platform/DiskDrives.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/RuntimeFailure.hpp"
#include "fakes/FakeDrives.hpp"

namespace qv {
namespace {

// Turns an expected failure into text that can be compared. Only RuntimeFailure is caught, so
// another kind of exception still fails the test, and an action that succeeds returns a text that
// matches none of the expected messages.
std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const RuntimeFailure& failure) {
        return failure.what();
    }
    return "(no failure)";
}

// A small tree: C:'s root holds top.txt and work\, the current directory.
class DiskDrivesTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.makeDirectory("work/sub");
        host.putFile("top.txt", "top");
        host.putFile("work/KEYS.TXT", "keys");
        host.putFile("work/notes.txt", "notes");
        host.putFile("work/Report.Long.Document.html", "report");
        host.putFile("work/my file.txt", "blank");
        // These two names differ only in case, so the host's file system must tell case apart;
        // otherwise the second would overwrite the first and the tests for exact and ambiguous
        // matches would fail.
        host.putFile("work/Data.bin", "Data");
        host.putFile("work/DATA.BIN", "DATA");
        host.putFile("work/sub/inner.dat", "inner");
        host.makeDirectory("work/sub/Long Directory Name");
        host.putFile("work/sub/Long Directory Name/deep.txt", "deep");
    }

    FakeDrives host;  // only for its temporary directory and host helpers
    // Must stay below host, because members are built in the order of declaration and this one
    // uses host.root(). It is also built before SetUp runs, so the constructor has to accept a
    // start directory that does not exist yet.
    DiskDrives drives{host.root(), host.root() + "/work"};
};

TEST_F(DiskDrivesTest, NamesResolveToTheirFiles) {
    struct Case {
        const char* path;
        const char* contents;
    };
    const Case cases[] = {
        {"C:KEYS.TXT", "keys"},
        {"c:KEYS.TXT", "keys"},
        {"keys.txt", "keys"},                // no drive: C:, and the one match without case
        {"C:notes.txt", "notes"},
        {"C:NOTES.TXT", "notes"},
        {"C:\\top.txt", "top"},              // from the root
        {"C:/top.txt", "top"},
        {"/top.txt", "top"},                 // a host absolute path
        {"\\TOP.TXT", "top"},
        {"C:..\\top.txt", "top"},
        {"C:.\\KEYS.TXT", "keys"},
        {"C:sub\\inner.dat", "inner"},
        {"C:sub/INNER.DAT", "inner"},
        {"C:\\work\\\\sub\\inner.dat", "inner"},  // doubled separators count once
        {"C:REPORT~1.HTM", "report"},         // the short alias
        {"C:report~1.htm", "report"},
        {"C:myfile~1.txt", "blank"},
        {"C:my file.txt", "blank"},
        {"C:Data.bin", "Data"},              // exact match wins over the other case
        {"C:DATA.BIN", "DATA"},
        {"C:sub\\LONGDI~1\\deep.txt", "deep"},  // a directory's alias inside a path
        {"C:\\work\\sub\\longdi~1\\DEEP.TXT", "deep"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The contents differ between the files, so they tell which one a path reached.
        EXPECT_EQ(c.contents, drives.readFile(c.path));
    }
}

TEST_F(DiskDrivesTest, MissingLastNameIsCreatedAsTyped) {
    // A name without a match keeps its typed case. Directories on the way are still matched
    // without case, so SUB becomes sub in the next check, and an existing file gives its stored
    // name, as keys.txt does below.
    EXPECT_EQ(host.root() + "/work/New.Txt", drives.hostPath("C:New.Txt"));
    EXPECT_EQ(host.root() + "/work/sub/x.key", drives.hostPath("c:SUB\\x.key"));
    EXPECT_EQ(host.root() + "/k", drives.hostPath("/k"));
    EXPECT_EQ(host.root() + "/work/KEYS.TXT", drives.hostPath("C:keys.txt"));
}

TEST_F(DiskDrivesTest, ReadFailuresCarryTheirMessages) {
    struct Case {
        // A std::string and not a C string, because one case begins with a NUL byte and needs its
        // length of 11 given explicitly.
        std::string path;
        const char* message;
    };
    // The message depends on the part of the path that fails: a missing last name is a file not
    // found, a missing directory or a file used as one is a path not found. From work, the first
    // ".." reaches the root and the second would leave it. Another drive letter fails as a device
    // even though a file called KEYS.TXT exists on C:.
    const Case cases[] = {
        {"C:missing.txt", "File not found"},
        {"C:data.bin", "File not found"},  // two entries match without case: neither is taken
        {"C:nodir\\x.txt", "Path not found"},
        {"C:KEYS.TXT\\x", "Path not found"},
        {"C:..\\..\\x", "Path not found"},  // above the root
        {"C:sub", "Permission denied"},     // a directory named as a file
        {"C:\\", "Permission denied"},
        {"C:", "Bad file name"},
        {"", "Bad file name"},
        {"C:C:KEYS.TXT", "Bad file name"},
        {"C:bad\x01name", "Bad file name"},
        {"C:" + std::string(300, 'x'), "Bad file name"},
        {"A:KEYS.TXT", "Device unavailable"},
        {"d:KEYS.TXT", "Device unavailable"},
        {"5:KEYS.TXT", "Device unavailable"},
        {std::string("\0H:KEYS.TXT", 11), "Device unavailable"},  // a function key as drive
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.message, failureOf([&] { drives.readFile(c.path); }));
    }
}

TEST_F(DiskDrivesTest, ListingShowsDotsThenNamesInOrderWithAliases) {
    EXPECT_EQ("work", drives.currentDirectory("C:"));
    struct Row {
        std::string name, extension;
        bool directory;
    };
    // Files and directories are sorted together without regard to case; DATA.BIN comes before
    // Data.bin, as capitals sort first when only case differs. Names that do not fit 8.3 appear
    // under their alias, the others as stored.
    const std::vector<Row> expected = {
        {".", "", true},       {"..", "", true},       {"DATA", "BIN", false},
        {"Data", "bin", false}, {"KEYS", "TXT", false}, {"MYFILE~1", "TXT", false},
        {"notes", "txt", false}, {"REPORT~1", "HTM", false}, {"sub", "", true},
    };
    const auto entries = drives.listDirectory("C:");
    // Stops the test on a wrong count, since the loop below indexes entries by the expected size.
    ASSERT_EQ(expected.size(), entries.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(expected[i].name, entries[i].name);
        EXPECT_EQ(expected[i].extension, entries[i].extension);
        EXPECT_EQ(expected[i].directory, entries[i].directory);
    }
    EXPECT_GT(drives.freeBytes("C:"), 0u);
}

TEST_F(DiskDrivesTest, RootListingHasNoDotsAndAnEmptyRootFails) {
    // The same tree, but with the root itself as current directory: its name is then empty and the
    // listing has no "." or ".." entries.
    DiskDrives atRoot(host.root(), host.root());
    EXPECT_EQ("", atRoot.currentDirectory("C:"));
    const auto entries = atRoot.listDirectory("C:");
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("top", entries[0].name);
    EXPECT_EQ("work", entries[1].name);
    EXPECT_TRUE(entries[1].directory);

    FakeDrives empty;
    // With no dot entries to show, an empty root has nothing to list, and that is reported as a
    // failure and not as an empty list.
    EXPECT_EQ("File not found", failureOf([&] { empty.listDirectory("C:"); }));
    // Below an empty root, a directory always holds "." and "..".
    empty.makeDirectory("d");
    DiskDrives inside(empty.root(), empty.root() + "/d");
    EXPECT_EQ(2u, inside.listDirectory("C:").size());
    EXPECT_EQ("d", inside.currentDirectory("C:"));
}

TEST_F(DiskDrivesTest, StartOutsideTheRootStartsAtTheRoot) {
    // The root here is work and the start is its parent, which lies outside. The start falls back
    // to the root, so the relative path finds sub directly below it.
    DiskDrives outside(host.root() + "/work", host.root());
    EXPECT_EQ("", outside.currentDirectory("C:"));
    EXPECT_EQ("inner", outside.readFile("C:sub\\inner.dat"));
}

TEST_F(DiskDrivesTest, OtherDrivesAreNotReady) {
    for (const std::string drive : {"A:", "B:", "D:", "Z:", "5:"}) {
        SCOPED_TRACE(drive);
        EXPECT_EQ("Device unavailable", failureOf([&] { drives.currentDirectory(drive); }));
        EXPECT_EQ("Device unavailable", failureOf([&] { drives.listDirectory(drive); }));
        EXPECT_EQ("Device unavailable", failureOf([&] { drives.freeBytes(drive); }));
        EXPECT_EQ("Device unavailable", failureOf([&] { drives.createFile(drive + "x", false); }));
        // Existence is a plain yes or no: an unavailable drive gives false where the calls above
        // throw.
        EXPECT_FALSE(drives.fileExists(drive + "KEYS.TXT"));
    }
}

TEST_F(DiskDrivesTest, ExistenceAndSameFile) {
    EXPECT_TRUE(drives.fileExists("C:keys.txt"));
    // A directory does not count as an existing file, and a missing directory on the way gives
    // false without a failure.
    EXPECT_FALSE(drives.fileExists("C:sub"));
    EXPECT_FALSE(drives.fileExists("C:missing.txt"));
    EXPECT_FALSE(drives.fileExists("C:nodir\\x"));

    EXPECT_TRUE(drives.sameFile("C:KEYS.TXT", "c:keys.txt"));
    EXPECT_TRUE(drives.sameFile("C:KEYS.TXT", "C:\\work\\KEYS.TXT"));
    // The ".." is resolved before the comparison, so different spellings of one place are equal.
    EXPECT_TRUE(drives.sameFile("C:KEYS.TXT", "/work/sub/../KEYS.TXT"));
    EXPECT_TRUE(drives.sameFile("C:new.txt", "C:.\\new.txt"));  // both still to be created
    EXPECT_FALSE(drives.sameFile("C:KEYS.TXT", "C:notes.txt"));
    EXPECT_FALSE(drives.sameFile("C:KEYS.TXT", "C:new.txt"));
    // Even two identical paths are not the same file when their drive is unavailable.
    EXPECT_FALSE(drives.sameFile("A:x", "A:x"));
}

TEST_F(DiskDrivesTest, CreateFailures) {
    struct Case {
        const char* path;
        const char* message;
    };
    const Case cases[] = {
        {"C:nodir\\x.txt", "Path not found"},
        {"C:sub", "Permission denied"},
        {"C:", "Bad file name"},
        {"C:a:b", "Bad file name"},
        {"B:x.txt", "Device unavailable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Only the call to createFile is inside the action, so these failures must come at
        // creation and not at a later write or commit.
        EXPECT_EQ(c.message, failureOf([&] { drives.createFile(c.path, false); }));
    }
}

TEST(ShortNames, WhichNamesFit) {
    struct Case {
        const char* name;
        bool fits;
    };
    // The limits are eight characters before the dot and three after it: ABCDEFGH.IJK just fits,
    // while ABCDEFGHI and A.TEXT are one too long. A blank, a plus sign, a second dot, or an empty
    // part on either side of the dot also rules a name out.
    const Case cases[] = {
        {"KEYS.TXT", true}, {"keys.txt", true}, {"README", true},   {"A.B", true},
        {"ABCDEFGH.IJK", true}, {"A~1.$$$", true}, {"ABCDEFGHI", false}, {"A.TEXT", false},
        {"a b", false},      {"a.b.c", false},  {".x", false},      {"x.", false},
        {"a+b", false},      {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.fits, fitsShortName(c.name));
    }
}

TEST(ShortNames, AliasesAreUniqueInTheirDirectory) {
    struct Case {
        const char* what;
        std::vector<std::string> names, expected;
    };
    // The alias keeps up to six usable characters of the base, adds ~ and a number, and cuts the
    // extension after the last dot to three: Report.Long.Document.html gives REPORT~1.HTM. Blanks
    // and extra dots are dropped, while other unusable bytes become underscores, so a two-byte
    // letter gives two. Names that already fit are reserved wherever they stand in the list and in
    // whatever case, which is why longfilename.txt gets ~2 when longfi~1.txt comes after it.
    const Case cases[] = {
        {"base and extension cut", {"Report.Long.Document.html"}, {"REPORT~1.HTM"}},
        {"numbered in order", {"longfilename1.txt", "longfilename2.txt"},
         {"LONGFI~1.TXT", "LONGFI~2.TXT"}},
        {"a real name keeps its form", {"LONGFI~1.TXT", "longfilename.txt"},
         {"LONGFI~1.TXT", "LONGFI~2.TXT"}},
        {"a real name in another case", {"longfilename.txt", "longfi~1.txt"},
         {"LONGFI~2.TXT", "longfi~1.txt"}},
        {"leading dot", {".bashrc"}, {"BASHRC~1"}},
        {"blanks dropped", {"a b.c"}, {"AB~1.C"}},
        {"other characters", {"a+b=c.t;t"}, {"A_B_C~1.T_T"}},
        {"non-ASCII bytes", {"\xc3\xa9.txt"}, {"__~1.TXT"}},
        {"empty extension", {"keys."}, {"KEYS~1"}},
        {"nothing usable", {"..."}, {"_~1"}},
        {"fitting names untouched", {"a.txt", "B"}, {"a.txt", "B"}},
        {"a real name inside the run is passed over",
         {"longfilename1.txt", "LONGFI~2.TXT", "longfilename3.txt", "longfilename4.txt"},
         {"LONGFI~1.TXT", "LONGFI~2.TXT", "LONGFI~3.TXT", "LONGFI~4.TXT"}},
        {"each extension numbers on its own", {"longfilename.txt", "longfilename.doc", "longfilename2.txt"},
         {"LONGFI~1.TXT", "LONGFI~1.DOC", "LONGFI~2.TXT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The results stand in the order of the input, one for each name, so a caller can pair
        // them by index.
        EXPECT_EQ(c.expected, shortNames(c.names));
    }
}

TEST(ShortNames, TenthAliasShortensTheBase) {
    std::vector<std::string> names;
    for (int i = 0; i < 11; ++i) names.push_back("longfilename" + std::to_string(i) + ".txt");
    const auto shorts = shortNames(names);
    EXPECT_EQ("LONGFI~9.TXT", shorts[8]);
    // "~10" takes three of the eight places, so the base shrinks from six characters to five:
    // LONGF~10.
    EXPECT_EQ("LONGF~10.TXT", shorts[9]);
    EXPECT_EQ("LONGF~11.TXT", shorts[10]);
}

TEST(ShortNames, GroupsThatMeetFromTheTenthAliasOnStayUnique) {
    // "abcdef..." and "abcdeg..." differ in the sixth character, so their first nine aliases
    // differ; from ~10 on both are cut to "ABCDE" and must not collide.
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) names.push_back("abcdef-long-" + std::to_string(i) + ".txt");
    for (int i = 0; i < 10; ++i) names.push_back("abcdeg-long-" + std::to_string(i) + ".txt");
    const auto shorts = shortNames(names);
    EXPECT_EQ("ABCDE~10.TXT", shorts[9]);
    EXPECT_EQ("ABCDEG~9.TXT", shorts[18]);
    // The second group's tenth name would also be ABCDE~10, which the first group already holds,
    // so it moves on to 11.
    EXPECT_EQ("ABCDE~11.TXT", shorts[19]);
    // A set drops duplicates, so equal sizes mean that all twenty aliases differ.
    EXPECT_EQ(shorts.size(), std::set<std::string>(shorts.begin(), shorts.end()).size());
}

TEST(FakeDrivesInjection, FailuresStrikeWhereTold) {
    FakeDrives drives;
    drives.failCreate = "Disk full";
    EXPECT_EQ("Disk full", failureOf([&] { drives.createFile("C:x.txt", false); }));
    // An empty message turns the injected failure off again, so the creation below can succeed.
    drives.failCreate.clear();

    drives.failWrite = "Disk full";
    // The limit counts bytes: "abc" and "d" add up to 4 and pass, and the fifth byte fails.
    drives.failWriteAfter = 4;
    {
        auto file = drives.createFile("C:x.txt", false);
        file->write("abc");
        file->write("d");
        EXPECT_EQ("Disk full", failureOf([&] { file->write("e"); }));
        // After a failed write the commit fails too, so a partly written file cannot be taken for
        // a finished one.
        EXPECT_EQ("Disk full", failureOf([&] { file->commit(); }));
    }
    // The block above has ended and destroyed the file object by now; neither the target nor a
    // leftover under another name may remain.
    EXPECT_EQ(std::nullopt, drives.fileBytes("x.txt"));
    EXPECT_TRUE(drives.hostNames().empty());

    drives.failRead = "Permission denied";
    drives.putFile("y.txt", "y");
    EXPECT_EQ("Permission denied", failureOf([&] { drives.readFile("C:y.txt"); }));
    drives.failList = "File not found";
    EXPECT_EQ("File not found", failureOf([&] { drives.listDirectory("C:"); }));
}

TEST(FakeDrivesInjection, WithoutInjectionFilesLandInTheRoot) {
    FakeDrives drives;
    EXPECT_EQ("", drives.currentDirectory("C:"));
    auto file = drives.createFile("C:OUT.TXT", false);
    file->write("out");
    // The contents are checked only after the commit, which completes the file; the read then
    // finds OUT.TXT through a path in lower case.
    file->commit();
    EXPECT_EQ("out", drives.fileBytes("OUT.TXT"));
    EXPECT_EQ("out", drives.readFile("c:\\out.txt"));
}

}  // namespace
}  // namespace qv
