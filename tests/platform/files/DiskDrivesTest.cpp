#include "platform/files/DiskDrives.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/RuntimeFailure.hpp"
#include "platform/files/HostNames.hpp"
#include "support/checks/FailureOf.hpp"
#include "support/fakes/FakeDrives.hpp"

namespace qv {
namespace {

using test::failureOf;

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
        host.putFile("work/Data.bin", "Data");
        host.putFile("work/DATA.BIN", "DATA");
        host.putFile("work/sub/inner.dat", "inner");
        host.makeDirectory("work/sub/Long Directory Name");
        host.putFile("work/sub/Long Directory Name/deep.txt", "deep");
    }

    FakeDrives host;  // only for its temporary directory and host helpers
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
        EXPECT_EQ(c.contents, drives.readFile(c.path));
    }
}

TEST_F(DiskDrivesTest, MissingLastNameIsCreatedAsTyped) {
    EXPECT_EQ(host.root() + "/work/New.Txt", drives.hostPath("C:New.Txt"));
    EXPECT_EQ(host.root() + "/work/sub/x.key", drives.hostPath("c:SUB\\x.key"));
    EXPECT_EQ(host.root() + "/k", drives.hostPath("/k"));
    EXPECT_EQ(host.root() + "/work/KEYS.TXT", drives.hostPath("C:keys.txt"));
}

TEST_F(DiskDrivesTest, ReadFailuresCarryTheirMessages) {
    struct Case {
        std::string path;
        const char* message;
    };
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
    const std::vector<Row> expected = {
        {".", "", true},       {"..", "", true},       {"DATA", "BIN", false},
        {"Data", "bin", false}, {"KEYS", "TXT", false}, {"MYFILE~1", "TXT", false},
        {"notes", "txt", false}, {"REPORT~1", "HTM", false}, {"sub", "", true},
    };
    const auto entries = drives.listDirectory("C:");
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
    DiskDrives atRoot(host.root(), host.root());
    EXPECT_EQ("", atRoot.currentDirectory("C:"));
    const auto entries = atRoot.listDirectory("C:");
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("top", entries[0].name);
    EXPECT_EQ("work", entries[1].name);
    EXPECT_TRUE(entries[1].directory);

    FakeDrives empty;
    EXPECT_EQ("File not found", failureOf([&] { empty.listDirectory("C:"); }));
    // Below an empty root, a directory always holds "." and "..".
    empty.makeDirectory("d");
    DiskDrives inside(empty.root(), empty.root() + "/d");
    EXPECT_EQ(2u, inside.listDirectory("C:").size());
    EXPECT_EQ("d", inside.currentDirectory("C:"));
}

TEST_F(DiskDrivesTest, StartOutsideTheRootStartsAtTheRoot) {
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
        EXPECT_FALSE(drives.fileExists(drive + "KEYS.TXT"));
    }
}

TEST_F(DiskDrivesTest, ExistenceAndSameFile) {
    EXPECT_TRUE(drives.fileExists("C:keys.txt"));
    EXPECT_FALSE(drives.fileExists("C:sub"));
    EXPECT_FALSE(drives.fileExists("C:missing.txt"));
    EXPECT_FALSE(drives.fileExists("C:nodir\\x"));

    EXPECT_TRUE(drives.sameFile("C:KEYS.TXT", "c:keys.txt"));
    EXPECT_TRUE(drives.sameFile("C:KEYS.TXT", "C:\\work\\KEYS.TXT"));
    EXPECT_TRUE(drives.sameFile("C:KEYS.TXT", "/work/sub/../KEYS.TXT"));
    EXPECT_TRUE(drives.sameFile("C:new.txt", "C:.\\new.txt"));  // both still to be created
    EXPECT_FALSE(drives.sameFile("C:KEYS.TXT", "C:notes.txt"));
    EXPECT_FALSE(drives.sameFile("C:KEYS.TXT", "C:new.txt"));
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
        EXPECT_EQ(c.message, failureOf([&] { drives.createFile(c.path, false); }));
    }
}

// A path typed in the program (code page bytes), written with its glyphs.
std::string cp(std::string_view glyphs) { return programName(glyphs).value(); }

// Names beyond ASCII on a real disk: UTF-8 names the code page shows, UTF-8 names it cannot
// show, and one that is not UTF-8 at all (Latin-1, as an older program may have left it).
class DiskDrivesUtf8Test : public ::testing::Test {
protected:
    void SetUp() override {
        host.putFile("café.key", "keys");
        host.putFile("Résumé de l'année.txt", "long");
        host.putFile("日本.txt", "cjk");
        host.putFile("caf\xe9.old", "latin-1");
        host.makeDirectory("Données");
        host.putFile("Données/été.txt", "summer");
    }

    FakeDrives host;
    DiskDrives drives{host.root(), host.root()};
};

TEST_F(DiskDrivesUtf8Test, TypedNamesFindTheirUtf8Files) {
    struct Case {
        const char* path;
        const char* contents;
    };
    const Case cases[] = {
        {"C:café.key", "keys"},
        {"C:CAFÉ.KEY", "keys"},                 // É is the capital of é
        {"C:Résumé de l'année.txt", "long"},    // a long name typed in full
        {"C:RÉSUMÉ~1.TXT", "long"},             // or by its alias
        {"C:__~1.TXT", "cjk"},                  // a name the code page cannot show
        {"C:CAF_~1.OLD", "latin-1"},            // a name that is not UTF-8
        {"C:Données\\été.txt", "summer"},
        {"C:\\DONNÉES\\ÉTÉ.TXT", "summer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.contents, drives.readFile(cp(c.path)));
    }
    EXPECT_EQ("File not found", failureOf([&] { drives.readFile(cp("C:cafe.key")); }));
    // The bytes of the Latin-1 name, typed, are other letters of the code page (cafΘ.old).
    EXPECT_EQ("File not found", failureOf([&] { drives.readFile("C:caf\xe9.old"); }));
    // Each character takes up to three bytes on the host: the host's limit is what counts.
    EXPECT_EQ("Bad file name", failureOf([&] { drives.readFile("C:" + std::string(100, '\xc9')); }));
}

TEST_F(DiskDrivesUtf8Test, NewNamesAreCreatedInUtf8) {
    for (const char* path : {"C:résumé.txt", "C:Données\\ÉTÉ 2.txt", "C:╔═╗.key"}) {
        SCOPED_TRACE(path);
        auto file = drives.createFile(cp(path), false);
        file->write(path);
        file->commit();
    }
    EXPECT_EQ("C:résumé.txt", host.fileBytes("résumé.txt"));
    EXPECT_EQ("C:Données\\ÉTÉ 2.txt", host.fileBytes("Données/ÉTÉ 2.txt"));
    EXPECT_EQ("C:╔═╗.key", host.fileBytes("╔═╗.key"));
    EXPECT_EQ(std::nullopt, host.fileBytes("r\x82sum\x82.txt"));  // the code page bytes themselves
    EXPECT_EQ(host.root() + "/Été.txt", drives.hostPath(cp("C:Été.txt")));

    // An existing name is replaced under its own name, whichever way it was typed.
    for (const char* path : {"C:CAFÉ.KEY", "C:CAF_~1.OLD"}) {
        auto file = drives.createFile(cp(path), false);
        file->write("new");
        file->commit();
    }
    EXPECT_EQ("new", host.fileBytes("café.key"));
    EXPECT_EQ("new", host.fileBytes("caf\xe9.old"));
    EXPECT_EQ((std::vector<std::string>{"Données", "Résumé de l'année.txt", "café.key", "caf\xe9.old", "résumé.txt",
                                        "╔═╗.key", "日本.txt"}),
              host.hostNames());
    EXPECT_TRUE(drives.sameFile(cp("C:CAFÉ.KEY"), cp("\\café.key")));
}

TEST_F(DiskDrivesUtf8Test, ListingShowsCodePageFormsAndAliasesWhereNoneFits) {
    struct Row {
        const char* name;
        const char* extension;
        bool directory;
    };
    const Row expected[] = {
        {"café", "key", false},    {"CAF_~1", "OLD", false}, {"Données", "", true},
        {"RÉSUMÉ~1", "TXT", false}, {"__~1", "TXT", false},
    };
    const auto entries = drives.listDirectory("C:");
    ASSERT_EQ(std::size(expected), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(cp(expected[i].name), entries[i].name);
        EXPECT_EQ(cp(expected[i].extension), entries[i].extension);
        EXPECT_EQ(expected[i].directory, entries[i].directory);
    }
}

TEST_F(DiskDrivesUtf8Test, PathLineShowsWhatCanBeTypedBack) {
    host.makeDirectory("Données/中文");
    host.makeDirectory("Données/日本/caf\xe9/a\\b");
    host.putFile("Données/日本/caf\xe9/a\\b/inner.txt", "inner");
    DiskDrives deep(host.root(), host.root() + "/Données/日本/caf\xe9/a\\b");
    // 中文 comes before 日本 in the listing, so 日本 is the second "__" alias; a "\" in a host
    // name would split the path if shown, so that directory gets its alias too.
    const std::string path = deep.currentDirectory("C:");
    EXPECT_EQ(cp("Données\\__~2\\CAF_~1\\A_B~1"), path);
    EXPECT_EQ("inner", deep.readFile("C:inner.txt"));
    EXPECT_EQ("inner", drives.readFile("C:\\" + path + "\\inner.txt"));

    // A directory gone from its parent is shown with the alias it would have alone.
    std::filesystem::rename(host.hostPath("Données/日本"), host.hostPath("Données/moved"));
    EXPECT_EQ(cp("Données\\__~1\\CAF_~1\\A_B~1"), deep.currentDirectory("C:"));
}

// A directory listed, then changed before a name is typed: an alias reaches what the listing
// showed under it, and changedSinceListing names what it would stand for now.
TEST(DiskDrivesListing, AnAliasStandsForWhatTheListingShowed) {
    struct Case {
        const char* what;
        std::vector<std::string> listed;   // the directory when it is listed
        std::vector<std::string> created;  // after the listing
        std::vector<std::string> removed;  // after the listing
        const char* typed;
        const char* reaches;               // the host name the path names
        std::optional<std::string> changed;
        bool listedAgain = false;          // listed once more after the change
    };
    const Case cases[] = {
        {"nothing changed", {"longfilename1.txt", "longfilename2.txt"}, {}, {}, "C:LONGFI~2.TXT",
         "longfilename2.txt", std::nullopt},
        {"a file created elsewhere in the listing changes nothing", {"longfilename1.txt"}, {"zz-long-name.txt", "b.txt"},
         {}, "C:longfi~1.txt", "longfilename1.txt", std::nullopt},
        {"a file created before it renumbers the aliases", {"longfilename2.txt"}, {"longfilename1.txt"}, {},
         "C:LONGFI~1.TXT", "longfilename2.txt", "longfilename1.txt"},
        {"a name that has become an alias since stands for nothing", {"a.txt"}, {"longfilename.txt"}, {},
         "C:LONGFI~1.TXT", "LONGFI~1.TXT", "longfilename.txt"},
        {"a real file created under the alias's name", {"longfilename.txt"}, {"LONGFI~1.TXT"}, {}, "C:LONGFI~1.TXT",
         "longfilename.txt", "LONGFI~1.TXT"},
        {"the listed entry removed: its alias passed on", {"longfilename1.txt", "longfilename2.txt"}, {},
         {"longfilename1.txt"}, "C:LONGFI~1.TXT", "longfilename1.txt", "longfilename2.txt"},
        {"the listed entry removed: its alias stands for nothing now", {"longfilename.txt"}, {}, {"longfilename.txt"},
         "C:LONGFI~1.TXT", "longfilename.txt", ""},
        {"a name typed as itself is looked up as it is now", {"a.txt"}, {"new.txt"}, {}, "C:NEW.TXT", "new.txt",
         std::nullopt},
        {"a long name typed in full is looked up as it is now", {"longfilename2.txt"}, {"longfilename1.txt"}, {},
         "C:longfilename1.txt", "longfilename1.txt", std::nullopt},
        {"what the code page cannot show is told with question marks", {"x-\u65e5\u672c-long-2.txt"},
         {"x-\u65e5\u672c-long-1.txt"}, {}, "C:X-__-L~1.TXT", "x-\u65e5\u672c-long-2.txt", "x-?\?-long-1.txt"},
        {"listed again: the alias is read anew", {"longfilename2.txt"}, {"longfilename1.txt"}, {}, "C:LONGFI~1.TXT",
         "longfilename1.txt", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDrives host;
        DiskDrives drives(host.root(), host.root());
        for (const auto& name : c.listed) host.putFile(name, name);
        drives.listDirectory("C:");
        for (const auto& name : c.created) host.putFile(name, name);
        for (const auto& name : c.removed) std::filesystem::remove(host.hostPath(name));
        if (c.listedAgain) drives.listDirectory("C:");
        EXPECT_EQ(host.hostPath(c.reaches), drives.hostPath(c.typed));
        EXPECT_EQ(c.changed, drives.changedSinceListing(c.typed));
    }
}

// What a renumbered alias reaches is the file the user saw, for reading and for replacing;
// a directory of the listing is reached the same way, and another directory as it is now.
TEST(DiskDrivesListing, ReadsAndReplacesTheFileTheListingShowed) {
    FakeDrives host;
    DiskDrives drives(host.root(), host.root());
    host.putFile("longfilename2.txt", "seen");
    host.makeDirectory("longdirectory2/longfilename2.txt");
    drives.listDirectory("C:");
    host.putFile("longfilename1.txt", "new");
    host.makeDirectory("longdirectory1");
    host.putFile("longdirectory2/longfilename1.txt", "inner new");

    EXPECT_EQ("seen", drives.readFile("C:LONGFI~1.TXT"));
    EXPECT_TRUE(drives.fileExists("C:LONGFI~1.TXT"));
    auto file = drives.createFile("C:LONGFI~1.TXT", false);
    file->write("replaced");
    file->commit();
    EXPECT_EQ("replaced", host.fileBytes("longfilename2.txt"));
    EXPECT_EQ("new", host.fileBytes("longfilename1.txt"));
    EXPECT_EQ("inner new", drives.readFile("C:LONGDI~1\\LONGFI~1.TXT"));
    EXPECT_EQ(std::optional<std::string>("longdirectory1"), drives.changedSinceListing("C:LONGDI~1\\x"));

    // Gone since the listing: not found, and not another file in its place.
    std::filesystem::remove(host.hostPath("longfilename2.txt"));
    EXPECT_EQ("File not found", failureOf([&] { drives.readFile("C:LONGFI~1.TXT"); }));
    EXPECT_FALSE(drives.fileExists("C:LONGFI~1.TXT"));
}

TEST(FakeDrivesInjection, FailuresStrikeWhereTold) {
    FakeDrives drives;
    drives.failCreate = "Disk full";
    EXPECT_EQ("Disk full", failureOf([&] { drives.createFile("C:x.txt", false); }));
    drives.failCreate.clear();

    drives.failWrite = "Disk full";
    drives.failWriteAfter = 4;
    {
        auto file = drives.createFile("C:x.txt", false);
        file->write("abc");
        file->write("d");
        EXPECT_EQ("Disk full", failureOf([&] { file->write("e"); }));
        EXPECT_EQ("Disk full", failureOf([&] { file->commit(); }));
    }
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
    file->commit();
    EXPECT_EQ("out", drives.fileBytes("OUT.TXT"));
    EXPECT_EQ("out", drives.readFile("c:\\out.txt"));
}

}  // namespace
}  // namespace qv
