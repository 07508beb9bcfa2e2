// tools/install-deps decides what a machine lacks and how to install it. Each test builds a
// fake machine: a dpkg database of its own, apt package lists that are there or not, and
// stand-ins for apt-cache (what the lists offer), id (who runs it), sudo and apt-get. The
// script runs with nothing else on its PATH, so it can neither install nor update: in its
// dry-run mode it shows the commands, otherwise the stand-in apt-get records them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/terminal/Steps.hpp"
#include "support/terminal/Tmux.hpp"

namespace qv::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kClang14 = "1:14.0-55.7~deb12u1";

// What building and starting the program needs, and what every test needs besides.
const std::vector<std::string> kRunPackages = {"g++", "cmake", "ninja-build", "make", "zlib1g-dev", "libdeflate-dev"};
// What the Debian package needs besides what the program needs; the tests need it too.
const std::vector<std::string> kDebOnlyPackages = {"dpkg-dev", "file"};
const std::vector<std::string> kTestOnlyPackages = {
    "libgtest-dev", "libbenchmark-dev", "clang", "libclang-rt-14-dev", "tmux", "groff-base", "mandoc", "locales",
    "libasound2", "lintian", "dosfstools", "fusefat"};

// What the cross check needs besides what the program needs.
const std::vector<std::string> kCrossOnlyPackages = {"g++-aarch64-linux-gnu", "g++-arm-linux-gnueabihf",
                                                     "g++-i686-linux-gnu", "qemu-user", "googletest"};

// What the page needs besides what the program needs.
const std::vector<std::string> kWebOnlyPackages = {"emscripten", "chromium", "npm"};

std::vector<std::string> debPackages() {
    std::vector<std::string> deb = kRunPackages;
    deb.insert(deb.end(), kDebOnlyPackages.begin(), kDebOnlyPackages.end());
    return deb;
}

std::vector<std::string> allPackages() {
    std::vector<std::string> all = debPackages();
    all.insert(all.end(), kTestOnlyPackages.begin(), kTestOnlyPackages.end());
    return all;
}

std::vector<std::string> crossPackages() {
    std::vector<std::string> cross = kRunPackages;
    cross.insert(cross.end(), kCrossOnlyPackages.begin(), kCrossOnlyPackages.end());
    return cross;
}

std::vector<std::string> webPackages() {
    std::vector<std::string> web = kRunPackages;
    web.insert(web.end(), kWebOnlyPackages.begin(), kWebOnlyPackages.end());
    return web;
}

// Every package of every group.
std::vector<std::string> everyPackage() {
    std::vector<std::string> every = allPackages();
    every.insert(every.end(), kCrossOnlyPackages.begin(), kCrossOnlyPackages.end());
    every.insert(every.end(), kWebOnlyPackages.begin(), kWebOnlyPackages.end());
    return every;
}

enum class Sudo { Missing, Works, NeedsPassword };

struct Result {
    int status = -1;
    std::string out, err;
    std::string output;  // both, for failure messages
    bool updates = false;
    std::set<std::string> installs;  // the packages of the install command, shown or run
    std::string installCommand;      // that command's line
};

Result parse(const PipedRun& run) {
    Result r;
    r.status = run.status;
    r.out = run.out;
    r.err = run.err;
    r.output = run.out + run.err;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("apt-get -o DPkg::Lock::Timeout=600 update") != std::string::npos) r.updates = true;
        const std::string marker = "install -y --no-install-recommends ";
        const auto at = line.find(marker);
        if (at == std::string::npos) continue;
        r.installCommand = line;
        std::istringstream names(line.substr(at + marker.size()));
        for (std::string name; names >> name;) r.installs.insert(name);
    }
    return r;
}

struct FakeMachine {
    // package -> (dpkg status, version)
    std::map<std::string, std::pair<std::string, std::string>> dpkg;
    std::map<std::string, std::string> candidates;  // what apt-cache policy offers
    // What it offers once `apt-get update` has run, when that differs (fresh lists).
    std::optional<std::map<std::string, std::string>> updatedCandidates;
    bool listsPresent = true;
    int uid = 0;
    Sudo sudo = Sudo::Missing;
    bool hasDpkg = true;  // false: a system of another family
    // What apt-get's simulation of the install says it would remove. There is an apt-get only
    // where it removes something or updatedCandidates are given.
    std::vector<std::string> simulationRemoves;

    // Everything every group needs installed, and apt offering each of them.
    static FakeMachine complete() {
        FakeMachine m;
        for (const auto& p : everyPackage()) {
            const std::string version = p == "clang" ? kClang14 : "1.0-1";
            m.install(p, version);
            m.candidates[p] = version;
        }
        return m;
    }
    void install(const std::string& package, const std::string& version = "1.0-1") {
        dpkg[package] = {"install ok installed", version};
    }
    void remove(const std::string& package) { dpkg.erase(package); }

    Result run(const std::vector<std::string>& arguments) {
        WorkDirectory dir;
        EXPECT_FALSE(dir.path.empty());
        fs::create_directories(dir.file("bin"));
        fs::create_directories(dir.file("lists"));

        std::string status;
        for (const auto& [package, state] : dpkg)
            status += "Package: " + package + "\nStatus: " + state.first + "\nMaintainer: nobody\nArchitecture: amd64\n"
                      "Version: " + state.second + "\nDescription: stand-in\n\n";
        dir.put("status", status);
        if (listsPresent) dir.put("lists/deb.debian.org_debian_dists_bookworm_main_binary-amd64_Packages", "");

        // apt-cache policy, as apt prints it: a package apt does not know is left out. Once
        // the stand-in apt-get has updated the lists, it offers updatedCandidates.
        const std::string updated = dir.file("updated");
        std::string aptCache = "#!/bin/sh\n[ \"$1\" = policy ] || exit 100\nshift\n";
        const auto offer = [](const std::map<std::string, std::string>& offered) {
            std::string text = "for p; do\n  case $p in\n";
            for (const auto& [package, version] : offered)
                text += "    '" + package + "') printf '%s:\\n  Installed: (none)\\n  Candidate: %s\\n  Version table:\\n' "
                        "\"$p\" '" + version + "' ;;\n";
            return text + "  esac\ndone\nexit 0\n";
        };
        if (updatedCandidates) aptCache += "[ -e '" + updated + "' ] && {\n" + offer(*updatedCandidates) + "}\n";
        aptCache += offer(candidates);
        putCommand(dir, "apt-cache", aptCache);
        putCommand(dir, "id", "#!/bin/sh\necho " + std::to_string(uid) + "\n");
        if (sudo != Sudo::Missing)
            putCommand(dir, "sudo", "#!/bin/sh\necho \"$*\" >> '" + dir.file("sudo-calls") + "'\nexit " +
                                        (sudo == Sudo::Works ? "0" : "1") + "\n");
        // apt-get records each call (with the DEBIAN_FRONTEND it was given), simulates an
        // install, fetches the lists on update and installs nothing.
        if (!simulationRemoves.empty() || updatedCandidates) {
            std::string aptGet = "#!/bin/sh\necho \"${DEBIAN_FRONTEND:-} $*\" >> '" + dir.file("apt-get-calls") +
                                 "'\ncase \" $* \" in\n  *' --simulate '*)\n";
            for (const auto& package : simulationRemoves) aptGet += "    echo 'Remv " + package + " [1.0-1]'\n";
            aptGet += "    echo 'Inst tmux (3.3a-3 Debian:12/stable [amd64])' ;;\n  *' update '*) : > '" + updated +
                      "'; : > '" + dir.file("lists/fetched_Packages") + "' ;;\nesac\n";
            putCommand(dir, "apt-get", aptGet);
            fs::create_symlink("/usr/bin/env", dir.file("bin/env"));
        }
        if (hasDpkg) fs::create_symlink("/usr/bin/dpkg-query", dir.file("bin/dpkg-query"));

        std::vector<std::string> argv = {"/usr/bin/env", "-u", "DEBIAN_FRONTEND", "PATH=" + dir.file("bin"),
                                         "INSTALL_DEPS_ADMINDIR=" + dir.path,
                                         "INSTALL_DEPS_LISTS=" + dir.file("lists"), "/bin/bash",
                                         std::string(QV_SOURCE_DIR) + "/tools/install-deps"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const PipedRun ran = runPiped(argv);
        sudoCalls = dir.get("sudo-calls");
        aptGetCalls = dir.get("apt-get-calls");
        return parse(ran);
    }

    std::string sudoCalls;    // what the last run asked of sudo, a line a call
    std::string aptGetCalls;  // what it asked of apt-get: DEBIAN_FRONTEND and arguments, a line a call

private:
    static void putCommand(const WorkDirectory& dir, const std::string& name, const std::string& script) {
        dir.put("bin/" + name, script);
        fs::permissions(dir.file("bin/" + name), fs::perms::owner_all);
    }
};

std::set<std::string> setOf(std::vector<std::string> v) { return {v.begin(), v.end()}; }

// A machine lacking one package: each group installs just that one when it needs it, and
// `run` needs none of what only the tests need, nor `deb` any of the test tools.
TEST(InstallDeps, EachGroupInstallsWhatItNeedsOfWhatIsLacking) {
    const std::pair<const char*, std::set<std::string>> groups[] = {
        {"test", setOf(allPackages())},
        {"run", setOf(kRunPackages)},
        {"deb", setOf(debPackages())},
        {"cross", setOf(crossPackages())},
        {"web", setOf(webPackages())}};
    for (const auto& [group, needs] : groups) {
        for (const auto& lacking : everyPackage()) {
            SCOPED_TRACE(std::string(group) + " lacking " + lacking);
            FakeMachine m = FakeMachine::complete();
            m.remove(lacking);
            const Result r = m.run({"--dry-run", group});
            EXPECT_EQ(0, r.status) << r.output;
            EXPECT_FALSE(r.updates) << r.output;
            const std::set<std::string> expected =
                needs.count(lacking) == 1 ? std::set<std::string>{lacking} : std::set<std::string>{};
            EXPECT_EQ(expected, r.installs) << r.output;
        }
    }
}

TEST(InstallDeps, ListNamesEveryPackageOfTheGroup) {
    FakeMachine m = FakeMachine::complete();
    Result r = m.run({"--list", "test"});
    EXPECT_EQ(0, r.status);
    std::istringstream lines(r.out);
    std::vector<std::string> listed;
    for (std::string line; std::getline(lines, line);) listed.push_back(line);
    EXPECT_EQ(setOf(allPackages()), setOf(listed)) << r.output;
    EXPECT_EQ(allPackages().size(), listed.size()) << "each package once:\n" << r.output;
}

TEST(InstallDeps, CompleteMachineNeedsNothingAndAsksNobody) {
    for (int uid : {0, 1000}) {
        SCOPED_TRACE(uid);
        FakeMachine m = FakeMachine::complete();
        m.uid = uid;
        m.sudo = Sudo::Works;
        const Result r = m.run({"--dry-run", "test"});
        EXPECT_EQ(0, r.status) << r.output;
        EXPECT_EQ("nothing to install\n", r.out);
        EXPECT_EQ("", r.err);
        EXPECT_EQ("", m.sudoCalls);
    }
}

TEST(InstallDeps, PackagesDpkgDoesNotHoldAsInstalled) {
    struct Case {
        const char* name;
        const char* status;
        bool counts;
    };
    const Case cases[] = {
        {"removed, its configuration files kept", "deinstall ok config-files", false},
        {"unpacked, never configured", "install ok unpacked", false},
        {"half installed", "install reinstreq half-installed", false},
        {"held at its version", "hold ok installed", true},
        {"marked for removal, still installed", "deinstall ok installed", true},
        // dpkg reads the state only with the triggers it waits for.
        {"installed, its triggers still to run", "install ok triggers-pending\nTriggers-Pending: /usr/share/man", true},
        {"installed, awaiting another package's triggers", "install ok triggers-awaited\nTriggers-Awaited: man-db", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMachine m = FakeMachine::complete();
        m.dpkg["tmux"].first = c.status;
        const Result r = m.run({"--dry-run", "test"});
        EXPECT_EQ(0, r.status) << r.output;
        EXPECT_EQ(c.counts ? std::set<std::string>{} : std::set<std::string>{"tmux"}, r.installs) << r.output;
    }
}

TEST(InstallDeps, FetchesThePackageListsWhenTheyAreMissingOrLackAPackage) {
    struct Case {
        const char* name;
        bool listsPresent;
        bool tmuxOffered;
        bool updates;
    };
    const Case cases[] = {
        {"lists present, offering what is missing", true, true, false},
        {"no lists at all", false, true, true},
        {"lists present, a missing package not in them", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMachine m = FakeMachine::complete();
        m.remove("tmux");
        m.listsPresent = c.listsPresent;
        if (!c.tmuxOffered) m.candidates.erase("tmux");
        const Result r = m.run({"--dry-run", "test"});
        EXPECT_EQ(0, r.status) << r.output;
        EXPECT_EQ(c.updates, r.updates) << r.output;
        EXPECT_EQ(std::set<std::string>{"tmux"}, r.installs) << r.output;
        if (c.updates) {
            EXPECT_LT(r.out.find(" update"), r.out.find(" install ")) << "the update comes first";
        }
    }
}

TEST(InstallDeps, ClangRuntimeFollowsTheClangInstalledOrToBeInstalled) {
    struct Case {
        const char* name;
        const char* installedClang;  // "" none
        const char* offeredClang;    // "" none
        std::set<std::string> installs;
        bool updates;
    };
    const Case cases[] = {
        {"clang 16 installed, the runtime of 14 only", "1:16.0-57", kClang14.c_str(), {"libclang-rt-16-dev"}, false},
        {"clang 14 installed", kClang14.c_str(), "1:16.0-57", {}, false},
        {"no clang, apt offers 15", "", "1:15.0-1", {"clang", "libclang-rt-15-dev"}, false},
        {"no clang, no epoch in its version", "", "17.0.6-1", {"clang", "libclang-rt-17-dev"}, false},
        // Nothing to go by: the unversioned package follows the default clang, as clang does.
        {"no clang, apt does not offer one", "", "", {"clang", "libclang-rt-dev"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMachine m = FakeMachine::complete();
        m.remove("clang");
        m.candidates.erase("clang");
        if (*c.installedClang) m.install("clang", c.installedClang);
        if (*c.offeredClang) m.candidates["clang"] = c.offeredClang;
        for (const char* runtime : {"libclang-rt-15-dev", "libclang-rt-16-dev", "libclang-rt-17-dev", "libclang-rt-dev"})
            m.candidates[runtime] = "1:1.0-1";
        const Result r = m.run({"--dry-run", "test"});
        EXPECT_EQ(0, r.status) << r.output;
        EXPECT_EQ(c.installs, r.installs) << r.output;
        EXPECT_EQ(c.updates, r.updates) << r.output;
    }
}

TEST(InstallDeps, BareMachineGetsTheListsThenEverything) {
    FakeMachine m;
    m.install("make");
    m.listsPresent = false;
    const Result r = m.run({"--dry-run", "test"});
    EXPECT_EQ(0, r.status) << r.output;
    EXPECT_TRUE(r.updates) << r.output;
    std::set<std::string> expected = setOf(allPackages());
    expected.erase("make");
    // Before the lists are fetched apt knows no clang, so a dry run names the unversioned
    // runtime; a real run names the versioned one once the lists are in.
    expected.erase("libclang-rt-14-dev");
    expected.insert("libclang-rt-dev");
    // Nor either name of the renamed library: the dry run names the newer.
    expected.erase("libasound2");
    expected.insert("libasound2t64");
    EXPECT_EQ(expected, r.installs) << r.output;
    EXPECT_NE(std::string::npos, r.installCommand.find("env DEBIAN_FRONTEND=noninteractive apt-get")) << r.output;
}

// Debian 13 renamed libraries for the 64-bit time_t (libasound2 is libasound2t64 there): the
// name installed counts, else the one the release's lists offer.
TEST(InstallDeps, LibraryRenamedBetweenReleasesIsFoundUnderEitherName) {
    struct Case {
        const char* name;
        const char* installed;  // "" none
        std::vector<std::string> offered;
        std::set<std::string> installs;
    };
    const Case cases[] = {
        {"Debian 12: the old name installed", "libasound2", {"libasound2"}, {}},
        {"Debian 13: the new name installed", "libasound2t64", {"libasound2t64"}, {}},
        {"Debian 12: neither installed", "", {"libasound2"}, {"libasound2"}},
        {"Debian 13: neither installed, the old name a virtual package", "", {"libasound2t64"}, {"libasound2t64"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMachine m = FakeMachine::complete();
        m.remove("libasound2");
        m.candidates.erase("libasound2");
        if (*c.installed) m.install(c.installed);
        for (const auto& name : c.offered) m.candidates[name] = "1.2.14-1";
        const Result r = m.run({"--dry-run", "test"});
        EXPECT_EQ(0, r.status) << r.output;
        EXPECT_EQ(c.installs, r.installs) << r.output;
        EXPECT_FALSE(r.updates) << r.output;
        const Result listed = m.run({"--list", "test"});
        const std::string expected = *c.installed ? c.installed : c.offered.front();
        EXPECT_NE(std::string::npos, ("\n" + listed.out).find("\n" + expected + "\n")) << listed.output;
    }
}

// Installing never removes: the command says --no-remove, and where apt's simulation would
// remove a package to make room the script names it and installs nothing.
TEST(InstallDeps, NeverRemovesAPackageToInstallOne) {
    FakeMachine m = FakeMachine::complete();
    m.remove("tmux");
    const Result allowed = m.run({"--dry-run", "test"});
    EXPECT_EQ(0, allowed.status) << allowed.output;
    EXPECT_NE(std::string::npos, allowed.installCommand.find(" --no-remove ")) << allowed.output;

    // One package to remove is as many as two.
    const std::vector<std::vector<std::string>> removals = {{"screen"}, {"libevent-core-2.1-7", "screen"}};
    for (const auto& removal : removals) {
        m.simulationRemoves = removal;
        std::string named;
        for (const auto& package : removal) named += (named.empty() ? "" : " ") + package;
        const Result refused = m.run({"--dry-run", "test"});
        EXPECT_EQ(1, refused.status) << refused.output;
        EXPECT_TRUE(refused.installs.empty()) << refused.output;
        EXPECT_NE(std::string::npos, refused.err.find("would remove installed packages: " + named + "\n"))
            << refused.output;
        EXPECT_NE(std::string::npos, refused.err.find("never removes")) << refused.output;
    }
}

// A real run: the lists fetched by the update are read again, so the clang they offer names
// its runtime (before them apt knows no clang, and the unversioned runtime would come, with
// whatever clang it follows beside the one installed).
TEST(InstallDeps, BareMachineUpdatesThenInstallsTheRuntimeOfTheClangTheListsOffer) {
    FakeMachine m = FakeMachine::complete();
    m.updatedCandidates = m.candidates;
    m.candidates.clear();
    m.listsPresent = false;
    m.dpkg.clear();
    m.install("make");
    const Result r = m.run({"test"});
    EXPECT_EQ(0, r.status) << r.output;
    std::vector<std::string> expected = allPackages();
    std::erase(expected, "make");
    std::string installed;
    for (const auto& p : expected) installed += " " + p;
    const std::string options = "-o DPkg::Lock::Timeout=600";
    EXPECT_EQ(" " + options + " update\n" +
              " " + options + " --simulate install -y --no-install-recommends" + installed + "\n" +
              "noninteractive " + options + " --no-remove install -y --no-install-recommends" + installed + "\n",
              m.aptGetCalls)
        << r.output;
}

TEST(InstallDeps, RootInstallsOthersUseSudoOrAreToldWhatToRun) {
    struct Case {
        const char* name;
        int uid;
        Sudo sudo;
        int status;
        const char* commandStart;  // how the install command line starts
        bool askedSudo;
        bool offersSudoWithPassword;
    };
    const Case cases[] = {
        {"root", 0, Sudo::Works, 0, "would run: env DEBIAN_FRONTEND", false, false},
        {"a user whom sudo lets in", 1000, Sudo::Works, 0, "would run: sudo -n env DEBIAN_FRONTEND", true, false},
        {"a user whom sudo asks for a password", 1000, Sudo::NeedsPassword, 1, "  env DEBIAN_FRONTEND", true, true},
        {"a user without sudo", 1000, Sudo::Missing, 1, "  env DEBIAN_FRONTEND", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMachine m = FakeMachine::complete();
        m.remove("groff-base");
        m.listsPresent = false;
        m.uid = c.uid;
        m.sudo = c.sudo;
        const Result r = m.run({"--dry-run", "test"});
        EXPECT_EQ(c.status, r.status) << r.output;
        EXPECT_EQ(0u, r.installCommand.rfind(c.commandStart, 0)) << r.output;
        EXPECT_EQ(std::set<std::string>{"groff-base"}, r.installs) << r.output;
        EXPECT_TRUE(r.updates) << r.output;
        EXPECT_EQ(c.askedSudo ? "-n true\n" : "", m.sudoCalls) << "only whether it works";
        if (c.status != 0) {
            EXPECT_NE(std::string::npos, r.err.find("needs root")) << r.output;
            EXPECT_EQ(std::string::npos, r.output.find("would run")) << r.output;
        }
        EXPECT_EQ(c.offersSudoWithPassword, r.err.find("/tools/install-deps test\n") != std::string::npos) << r.output;
    }
}

TEST(InstallDeps, WithoutDpkgItNamesThePackagesAndLetsTheBuildGoOn) {
    FakeMachine m;
    m.hasDpkg = false;
    m.listsPresent = false;
    m.uid = 1000;
    const Result r = m.run({"--dry-run", "run"});
    EXPECT_EQ(0, r.status) << r.output;
    EXPECT_EQ("", r.out);
    EXPECT_NE(std::string::npos, r.err.find("no dpkg here")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(": g++ cmake ninja-build make")) << r.err;
    EXPECT_TRUE(r.installs.empty()) << r.output;
}

TEST(InstallDeps, RefusesWhatItDoesNotKnow) {
    const std::vector<std::vector<std::string>> refused = {{}, {"--dry-run"}, {"--dry-run", "tests"}, {"--force", "test"}};
    for (const auto& arguments : refused) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        FakeMachine m = FakeMachine::complete();
        m.remove("tmux");
        const Result r = m.run(arguments);
        EXPECT_EQ(2, r.status) << r.output;
        EXPECT_NE(std::string::npos, r.output.find("usage: tools/install-deps")) << r.output;
        EXPECT_TRUE(r.installs.empty()) << r.output;
    }
}

}  // namespace
}  // namespace qv::e2e
