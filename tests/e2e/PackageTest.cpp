// The Debian package: CPack packs the programs as they are already built (nothing is
// rebuilt), into a directory of the test's own; then what the package holds is read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/terminal/Steps.hpp"
#include "support/terminal/Tmux.hpp"

namespace qv::e2e {
namespace {

namespace fs = std::filesystem;

bool onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

std::string fileText(const fs::path& path) { return fileBytes(path.string()); }

// Every entry of the package that is not a directory, with its mode and owner as dpkg-deb
// lists them ("-rwxr-xr-x root/root").
std::map<std::string, std::string> packedFiles(const std::string& listing) {
    std::map<std::string, std::string> files;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string mode, owner, size, date, time, name;
        fields >> mode >> owner >> size >> date >> time >> name;
        if (!mode.empty() && mode[0] != 'd') files[name] = mode + " " + owner;
    }
    return files;
}

std::string field(const std::string& deb, const std::string& name) {
    std::string value = runPiped({"dpkg-deb", "--field", deb, name}).out;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

TEST(Package, HoldsTheProgramsTheirPagesAndTheCopyright) {
    if (!onPath("dpkg-deb")) GTEST_SKIP() << "dpkg-deb is not installed";
    // The rest of the packaging tools are needed wherever dpkg-deb is: a missing one fails.
    ASSERT_TRUE(onPath("dpkg-shlibdeps")) << "the package needs dpkg-shlibdeps (Debian package dpkg-dev)";
    ASSERT_TRUE(onPath("file")) << "the package needs file (Debian package file)";
    const WorkDirectory work;
    ASSERT_FALSE(work.path.empty());
    const fs::path dir = work.path;

    const PipedRun packed =
        runPiped({"cpack", "--config", QV_BINARY_DIR "/CPackConfig.cmake", "-G", "DEB", "-B", dir.string()}, 120);
    ASSERT_EQ(0, packed.status) << packed.out << packed.err;
    std::vector<fs::path> debs;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".deb") debs.push_back(entry.path());
    ASSERT_EQ(1u, debs.size()) << packed.out;
    const std::string deb = debs.front().string();
    EXPECT_EQ(0u, debs.front().filename().string().rfind("quenvarlith_2.1_", 0)) << deb;

    const PipedRun listing = runPiped({"dpkg-deb", "--contents", deb});
    ASSERT_EQ(0, listing.status) << listing.err;
    const std::map<std::string, std::string> expected = {
        {"./usr/bin/quenvarlith", "-rwxr-xr-x root/root"},
        {"./usr/bin/qvtool", "-rwxr-xr-x root/root"},
        {"./usr/share/man/man1/quenvarlith.1.gz", "-rw-r--r-- root/root"},
        {"./usr/share/man/man1/qvtool.1.gz", "-rw-r--r-- root/root"},
        {"./usr/share/doc/quenvarlith/copyright", "-rw-r--r-- root/root"},
    };
    EXPECT_EQ(expected, packedFiles(listing.out)) << listing.out;

    EXPECT_EQ("quenvarlith", field(deb, "Package"));
    EXPECT_EQ("2.1", field(deb, "Version"));
    const std::string depends = field(deb, "Depends");
    for (const char* library : {"libc6 (", "libstdc++6 ("}) EXPECT_NE(std::string::npos, depends.find(library)) << depends;
    // The speaker loads ALSA only when it is there: a recommendation, never a dependency.
    EXPECT_EQ("libasound2", field(deb, "Recommends"));
    EXPECT_EQ(std::string::npos, depends.find("libasound")) << depends;

    const fs::path root = dir / "root";
    ASSERT_EQ(0, runPiped({"dpkg-deb", "--extract", deb, root.string()}).status);
    for (const char* page : {"quenvarlith", "qvtool"}) {
        SCOPED_TRACE(page);
        const fs::path packedPage = root / "usr/share/man/man1" / (std::string(page) + ".1.gz");
        const PipedRun unpacked = runPiped({"gzip", "-dc", packedPage.string()});
        EXPECT_EQ(0, unpacked.status) << unpacked.err;
        EXPECT_EQ(fileText(fs::path(QV_SOURCE_DIR) / "docs" / (std::string(page) + ".1")), unpacked.out);
        // gzip -n: no file name and no time stamp in the header (flags byte 3, time bytes 4-7).
        const std::string gz = fileText(packedPage);
        ASSERT_GE(gz.size(), 8u);
        EXPECT_EQ(0, gz[3] & 0x08) << "the original name is stored";
        EXPECT_EQ(std::string(4, '\0'), gz.substr(4, 4)) << "a time stamp is stored";
    }
    EXPECT_EQ(fileText(fs::path(QV_SOURCE_DIR) / "packaging/copyright"),
              fileText(root / "usr/share/doc/quenvarlith/copyright"));
    for (const char* program : {"quenvarlith", "qvtool"}) {
        SCOPED_TRACE(program);
        const PipedRun kind = runPiped({"file", "-b", (root / "usr/bin" / program).string()});
        EXPECT_NE(std::string::npos, kind.out.find(", stripped")) << kind.out;
    }
    // Stripped, the tool still runs.
    const PipedRun version = runPiped({(root / "usr/bin/qvtool").string(), "--version"});
    EXPECT_EQ(0, version.status);
    EXPECT_EQ("qvtool (Quenvarlith) 2.1\n", version.out);
}

}  // namespace
}  // namespace qv::e2e
