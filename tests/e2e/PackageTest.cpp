// The Debian package as `make deb` builds it, each time in a Release tree of the test's own:
// what the package holds, what Debian's checker says of it, and that a second build from
// another clone, somewhere else and later, gives the same bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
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

// `make deb` in `source` with its Release tree in `build` (passed on unless it is the usual
// build-deb), under `umask` and the time zone `zone`, with nothing of the make or the
// environment that runs the tests handed down (the jobs of an outer make, a
// SOURCE_DATE_EPOCH or CMAKE_FLAGS of the caller's). Returns the package it made, "" (and a
// failure) when there is not exactly one.
std::string makeDeb(const fs::path& source, const fs::path& build, const std::string& umask, const std::string& zone) {
    std::vector<std::string> command = {"env", "-u", "MAKEFLAGS", "-u", "MFLAGS", "-u", "MAKELEVEL",
                                        "-u", "SOURCE_DATE_EPOCH", "-u", "CMAKE_FLAGS", "-u", "DESTDIR",
                                        "TZ=" + zone, "sh", "-c", "umask \"$1\" && shift && exec \"$@\"",
                                        "sh", umask, "make", "-C", source.string(), "deb", "JOBS=4"};
    if (build != source / "build-deb") command.push_back("DEB_BUILD=" + build.string());
    const PipedRun made = runPiped(command, 900);
    EXPECT_EQ(0, made.status) << made.out << made.err;
    std::vector<fs::path> debs;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(build, error))
        if (entry.path().extension() == ".deb") debs.push_back(entry.path());
    EXPECT_EQ(1u, debs.size()) << made.out;
    return debs.size() == 1 ? debs.front().string() : std::string();
}

// dpkg-deb and the rest of what make deb needs (tools/install-deps deb), or the reason to skip.
std::string packagingToolsMissing() {
    if (!onPath("dpkg-deb")) return "dpkg-deb is not installed";
    // The rest of the packaging tools are needed wherever dpkg-deb is: a missing one fails.
    EXPECT_TRUE(onPath("dpkg-buildflags")) << "the package needs dpkg-buildflags (Debian package dpkg-dev)";
    EXPECT_TRUE(onPath("dpkg-shlibdeps")) << "the package needs dpkg-shlibdeps (Debian package dpkg-dev)";
    EXPECT_TRUE(onPath("file")) << "the package needs file (Debian package file)";
    return "";
}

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

// "Name <address>" from the line that signs the changelog's latest entry.
std::string changelogSignature(const std::string& changelog) {
    const std::size_t start = changelog.find("\n -- ");
    if (start == std::string::npos) return "";
    const std::size_t end = changelog.find("  ", start + 5);
    return changelog.substr(start + 5, end == std::string::npos ? std::string::npos : end - start - 5);
}

const fs::path kSource = QV_SOURCE_DIR;

TEST(Package, HoldsTheProgramsTheirPagesTheChangelogAndTheCopyright) {
    if (const std::string missing = packagingToolsMissing(); !missing.empty()) GTEST_SKIP() << missing;
    const WorkDirectory work;
    ASSERT_FALSE(work.path.empty());
    const fs::path dir = work.path;
    const std::string deb = makeDeb(kSource, dir / "build-deb", "022", "UTC");
    ASSERT_FALSE(deb.empty());
    EXPECT_EQ(0u, fs::path(deb).filename().string().rfind("quenvarlith_2.1_", 0)) << deb;

    const PipedRun listing = runPiped({"dpkg-deb", "--contents", deb});
    ASSERT_EQ(0, listing.status) << listing.err;
    const std::map<std::string, std::string> expected = {
        {"./usr/bin/quenvarlith", "-rwxr-xr-x root/root"},
        {"./usr/bin/qvtool", "-rwxr-xr-x root/root"},
        {"./usr/share/man/man1/quenvarlith.1.gz", "-rw-r--r-- root/root"},
        {"./usr/share/man/man1/qvtool.1.gz", "-rw-r--r-- root/root"},
        {"./usr/share/doc/quenvarlith/changelog.gz", "-rw-r--r-- root/root"},
        {"./usr/share/doc/quenvarlith/copyright", "-rw-r--r-- root/root"},
        {"./usr/share/bash-completion/completions/qvtool", "-rw-r--r-- root/root"},
    };
    EXPECT_EQ(expected, packedFiles(listing.out)) << listing.out;

    EXPECT_EQ("quenvarlith", field(deb, "Package"));
    EXPECT_EQ("2.1", field(deb, "Version"));
    const std::string changelog = fileText(kSource / "packaging/changelog");
    EXPECT_EQ(0u, changelog.rfind("quenvarlith (2.1) ", 0)) << "the changelog's latest entry is not this version";
    const std::string maintainer = field(deb, "Maintainer");
    EXPECT_EQ(changelogSignature(changelog), maintainer);
    EXPECT_NE(std::string::npos, maintainer.find('@')) << maintainer;
    const std::string depends = field(deb, "Depends");
    for (const char* library : {"libc6 (", "libstdc++6 ("}) EXPECT_NE(std::string::npos, depends.find(library)) << depends;
    // The speaker loads ALSA only when it is there: a recommendation, never a dependency.
    EXPECT_EQ("libasound2", field(deb, "Recommends"));
    EXPECT_EQ(std::string::npos, depends.find("libasound")) << depends;

    const fs::path root = dir / "root";
    ASSERT_EQ(0, runPiped({"dpkg-deb", "--extract", deb, root.string()}).status);
    // Compressed as Debian wants them, each from its one source in the repository.
    const std::pair<const char*, const char*> kCompressed[] = {
        {"usr/share/man/man1/quenvarlith.1.gz", "docs/quenvarlith.1"},
        {"usr/share/man/man1/qvtool.1.gz", "docs/qvtool.1"},
        {"usr/share/doc/quenvarlith/changelog.gz", "packaging/changelog"},
    };
    for (const auto& [packed, source] : kCompressed) {
        SCOPED_TRACE(packed);
        const PipedRun unpacked = runPiped({"gzip", "-dc", (root / packed).string()});
        EXPECT_EQ(0, unpacked.status) << unpacked.err;
        EXPECT_EQ(fileText(kSource / source), unpacked.out);
        // gzip -n: no file name and no time stamp in the header (flags byte 3, time bytes 4-7).
        const std::string gz = fileText(root / packed);
        ASSERT_GE(gz.size(), 8u);
        EXPECT_EQ(0, gz[3] & 0x08) << "the original name is stored";
        EXPECT_EQ(std::string(4, '\0'), gz.substr(4, 4)) << "a time stamp is stored";
    }
    EXPECT_EQ(fileText(kSource / "packaging/copyright"), fileText(root / "usr/share/doc/quenvarlith/copyright"));
    EXPECT_EQ(fileText(kSource / "packaging/bash-completion/qvtool"),
              fileText(root / "usr/share/bash-completion/completions/qvtool"));
    for (const char* program : {"quenvarlith", "qvtool"}) {
        SCOPED_TRACE(program);
        const std::string path = (root / "usr/bin" / program).string();
        const PipedRun kind = runPiped({"file", "-b", path});
        EXPECT_NE(std::string::npos, kind.out.find(", stripped")) << kind.out;
        const PipedRun sections = runPiped({"readelf", "-S", "-W", path});
        ASSERT_EQ(0, sections.status) << sections.err;
        EXPECT_EQ(std::string::npos, sections.out.find(" .comment ")) << sections.out;
    }
    // Stripped, the tool still runs.
    const PipedRun version = runPiped({(root / "usr/bin/qvtool").string(), "--version"});
    EXPECT_EQ(0, version.status);
    EXPECT_EQ("qvtool (Quenvarlith) 2.1\n", version.out);

    // Debian's checker where it is installed (tools/install-deps test installs it), with its
    // pedantic and informational tags: no error or warning, no missing hardening, no section
    // a Debian binary drops. Other tags it may show are named in the output, not failed.
    if (!onPath("lintian")) {
        std::cout << "lintian is not installed: the package is not checked by it\n";
        return;
    }
    const PipedRun lint = runPiped({"lintian", "-I", "--pedantic", deb}, 300);
    std::istringstream tags(lint.out);
    for (std::string tag; std::getline(tags, tag);) {
        const bool fails = tag.rfind("E: ", 0) == 0 || tag.rfind("W: ", 0) == 0 ||
                           tag.find(": hardening-") != std::string::npos ||
                           tag.find(": binary-has-unneeded-section") != std::string::npos;
        EXPECT_FALSE(fails) << tag;
        if (!fails) std::cout << "lintian: " << tag << "\n";
    }
}

// The same commit cloned to two places (paths of different lengths; make takes no blanks in
// them), each built by a plain `make deb` a while apart
// under another umask and time zone: every byte of the two packages is the same.
TEST(Package, TwoClonesBuiltApartGiveTheSameBytes) {
    if (const std::string missing = packagingToolsMissing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!onPath("git") || runPiped({"git", "-C", kSource.string(), "rev-parse", "HEAD"}).status != 0)
        GTEST_SKIP() << "the sources are not a git repository to clone";
    const WorkDirectory work;
    ASSERT_FALSE(work.path.empty());
    const fs::path dir = work.path;
    struct Build {
        fs::path clone;
        const char* umask;
        const char* zone;
    };
    const Build kBuilds[] = {
        {dir / "a", "022", "UTC"},
        {dir / "somewhere-else" / "the-second-clone", "002", "Pacific/Kiritimati"},
    };
    std::vector<std::string> debs;
    for (const auto& build : kBuilds) {
        SCOPED_TRACE(build.clone.string());
        const PipedRun cloned = runPiped({"git", "clone", "--quiet", kSource.string(), build.clone.string()}, 120);
        ASSERT_EQ(0, cloned.status) << cloned.err;
        debs.push_back(makeDeb(build.clone, build.clone / "build-deb", build.umask, build.zone));
        ASSERT_FALSE(debs.back().empty());
    }
    ASSERT_EQ(fs::path(debs[0]).filename(), fs::path(debs[1]).filename());
    const std::string first = fileText(debs[0]), second = fileText(debs[1]);
    ASSERT_FALSE(first.empty());
    if (first != second) {
        // Where they part: the members and each file's checksum, side by side.
        for (const auto& deb : debs) {
            ADD_FAILURE() << deb << ":\n"
                          << runPiped({"ar", "tv", deb}).out << runPiped({"dpkg-deb", "--contents", deb}).out
                          << runPiped({"sh", "-c", "dpkg-deb --ctrl-tarfile \"$1\" | tar -xOf - ./md5sums", "sh", deb}).out;
        }
    }
}

}  // namespace
}  // namespace qv::e2e
