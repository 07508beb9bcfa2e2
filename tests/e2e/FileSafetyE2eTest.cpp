// The program and qvtool when the host stops a write or another writer shares the directory:
// a terminating signal in the middle of an encryption, a file size limit below what the
// encryption writes, writers of one destination in separate PID namespaces (two containers
// sharing a volume), another user's link or file in a shared sticky directory. None may leave
// a temporary file, touch the earlier file or another writer's, or report a false success,
// and the terminal comes back restored.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/KeyFile.hpp"
#include "support/terminal/Steps.hpp"
#include "support/terminal/Tmux.hpp"
#include "support/vectors/SampleKeys.hpp"

namespace qv::e2e {
namespace {

// The names in the directory, sorted.
std::vector<std::string> names(const std::string& directory) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A directory with a key set of the given Block Size, a source of 10000 bytes and an
// earlier OUT.ENC.
void prepare(const WorkDirectory& dir, double blockSize) {
    dir.put("KEYS.KEY", writeKeyFile(sampleKeys(blockSize, "N"), "file safety"));
    dir.put("SRC.TXT", std::string(10000, 's'));
    dir.put("OUT.ENC", "earlier contents");
}

// Each terminating signal a user or a tool may send (TERM, HUP and INT end the run through
// the reader thread, the others at once in the handler).
TEST(FileSafetyE2e, TerminationWhileEncryptingLeavesNoTemporaryFile) {
    for (const int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGPIPE, SIGXCPU}) {
        SCOPED_TRACE(strsignal(signal));
        WorkDirectory dir;
        ASSERT_FALSE(dir.path.empty());
        prepare(dir, 16);  // 625 blocks, each with its tones: the work takes many seconds
        const std::vector<std::string> before = names(dir.path);
        Tmux t(inDirectory(dir.path));
        startToTheShortMenu(t);
        loadKeysFromFile(t, "KEYS.KEY");
        chooseFilesToEncrypt(t, "SRC.TXT", "OUT.ENC");
        t.press("Enter");  // no message
        ASSERT_TRUE(t.waitFor("Working On Block ")) << t.dump();
        ASSERT_EQ(before.size() + 1, names(dir.path).size()) << "the encrypted file is written beside its place";
        ASSERT_EQ(0, ::kill(t.pid(), signal));
        ASSERT_TRUE(t.waitForExit()) << t.dump();
        EXPECT_EQ(128 + signal, t.exitStatus());
        EXPECT_TRUE(cookedModes(t.modesAfterExit())) << t.modesAfterExit();
        EXPECT_EQ(before, names(dir.path));
        EXPECT_EQ("earlier contents", dir.get("OUT.ENC"));
    }
}

TEST(FileSafetyE2e, FileSizeLimitFailsTheWriteLikeAFullDisk) {
    WorkDirectory dir;
    ASSERT_FALSE(dir.path.empty());
    prepare(dir, 1000);  // ten blocks: quickly at the write, which is far above the limit
    const std::vector<std::string> before = names(dir.path);
    TmuxOptions options = inDirectory(dir.path);
    options.fileSizeBlocks = 8;  // 4 or 8 KB, whatever the shell's block: below 10000 bytes
    Tmux t(options);
    startToTheShortMenu(t);
    loadKeysFromFile(t, "KEYS.KEY");
    chooseFilesToEncrypt(t, "SRC.TXT", "OUT.ENC");
    t.press("Enter");  // no message
    ASSERT_TRUE(t.waitFor("The Output File Could Not Be Written.")) << t.dump();
    EXPECT_TRUE(t.waitFor("No Files Found")) << t.dump();
    EXPECT_TRUE(t.waitFor("Reason: write failed: File too large")) << t.dump();
    EXPECT_TRUE(t.waitForRow(25, "{Press Any Key To Return}")) << t.dump();
    EXPECT_EQ(std::string::npos, t.dump().find("That Only Took")) << t.dump();
    EXPECT_EQ(before, names(dir.path));
    EXPECT_EQ("earlier contents", dir.get("OUT.ENC"));
    t.type("x");
    ASSERT_TRUE(t.waitForRow(25, "{Press 1,...7}")) << t.dump();
    leave(t);
    EXPECT_TRUE(cookedModes(t.modesAfterExit())) << t.modesAfterExit();
}

const std::string kTool = std::string(QV_BINARY_DIR) + "/qvtool";

// Why this machine cannot run a process in a PID namespace of its own, "" when it can.
std::string noPidNamespaces() {
    const PipedRun run = runPiped({"unshare", "-pf", "true"});
    return run.status == 0 ? "" : "needs root and PID namespaces (unshare -pf): " + run.err;
}

// The bytes qvtool decrypts from the file, cut to the length of what was encrypted.
std::string decrypted(const WorkDirectory& dir, const std::string& name, std::size_t length) {
    const PipedRun run = runPiped({kTool, "decrypt", dir.file("KEYS.KEY"), dir.file(name), "-"});
    return run.status == 0 ? run.out.substr(0, length) : "(not decrypted: " + run.err + ")";
}

// Two writers of one destination, each in a PID namespace of its own (as in two containers),
// where both have the same process id: the first is held at its flush while the second writes
// the whole file, then goes on. Neither may take the other's temporary for stale: both succeed
// and the last one's bytes stand there. Then rounds of two at once: each succeeds, and the
// destination holds one writer's bytes whole, never an empty or a foreign file.
TEST(FileSafetyE2e, QvtoolWritersInSeparatePidNamespacesKeepEachOthersFiles) {
    if (const std::string why = noPidNamespaces(); !why.empty()) GTEST_SKIP() << why;
    WorkDirectory dir;
    ASSERT_FALSE(dir.path.empty());
    prepare(dir, 1000);
    const std::string first(5000, 'a'), second(7000, 'b');
    dir.put("a.txt", first);
    dir.put("b.txt", second);
    const PipedRun held = runPiped({"/bin/sh", "-c", R"(T=$0 K=$1 D=$2
        LD_PRELOAD=$3 QV_FSYNC=hold:$D/a unshare -pf "$T" encrypt "$K" "$D/a.txt" "$D/OUT.ENC" &
        A=$!
        n=0; while [ ! -e "$D/a.held" ]; do sleep 0.01; n=$((n+1)); [ $n -lt 2000 ] || exit 90; done
        unshare -pf "$T" encrypt "$K" "$D/b.txt" "$D/OUT.ENC"; echo "second $?"
        : > "$D/a.go"; wait $A; echo "first $?")",
                                     kTool, dir.file("KEYS.KEY"), dir.path, QV_FSYNC_HOOK}, 60);
    EXPECT_EQ("second 0\nfirst 0\n", held.out) << held.err;
    EXPECT_EQ(first, decrypted(dir, "OUT.ENC", first.size()));
    // What each writer alone makes, to tell whose bytes stand there after a round.
    ASSERT_EQ(0, runPiped({kTool, "encrypt", dir.file("KEYS.KEY"), dir.file("a.txt"), dir.file("A.ENC")}).status);
    ASSERT_EQ(0, runPiped({kTool, "encrypt", dir.file("KEYS.KEY"), dir.file("b.txt"), dir.file("B.ENC")}).status);
    const PipedRun rounds = runPiped({"/bin/sh", "-c", R"(T=$0 K=$1 D=$2
        for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
            unshare -pf "$T" encrypt "$K" "$D/a.txt" "$D/OUT.ENC" & A=$!
            unshare -pf "$T" encrypt "$K" "$D/b.txt" "$D/OUT.ENC" & B=$!
            wait $A; a=$?; wait $B; b=$?
            if cmp -s "$D/OUT.ENC" "$D/A.ENC"; then w=first; elif cmp -s "$D/OUT.ENC" "$D/B.ENC"; then w=second; else w=neither; fi
            echo "$a $b $w"
        done)",
                                      kTool, dir.file("KEYS.KEY"), dir.path}, 120);
    std::size_t lines = 0;
    for (std::size_t at = 0; at < rounds.out.size(); ++lines) {
        const std::size_t end = rounds.out.find('\n', at);
        const std::string line = rounds.out.substr(at, end - at);
        EXPECT_TRUE(line == "0 0 first" || line == "0 0 second") << "round " << lines + 1 << ": " << line;
        at = end == std::string::npos ? rounds.out.size() : end + 1;
    }
    EXPECT_EQ(20u, lines) << rounds.out << rounds.err;
    for (const std::string& name : names(dir.path)) EXPECT_NE(0u, name.rfind(".OUT.ENC.qv-", 0)) << name << " is left";
}

// The program waits at the message question with its temporary made; qvtool, in a PID
// namespace of its own where the program's id means nothing, writes the same destination
// meanwhile. The program's temporary survives: its encryption ends well, its bytes stand there.
TEST(FileSafetyE2e, QvtoolInAnotherPidNamespaceLeavesTheProgramsFile) {
    if (const std::string why = noPidNamespaces(); !why.empty()) GTEST_SKIP() << why;
    WorkDirectory dir;
    ASSERT_FALSE(dir.path.empty());
    prepare(dir, 1000);
    dir.put("OTHER.TXT", std::string(3000, 'o'));
    const std::vector<std::string> before = names(dir.path);
    Tmux t(inDirectory(dir.path));
    startToTheShortMenu(t);
    loadKeysFromFile(t, "KEYS.KEY");
    chooseFilesToEncrypt(t, "SRC.TXT", "OUT.ENC");
    ASSERT_EQ(before.size() + 1, names(dir.path).size()) << "the temporary is made before the message is asked for";
    const PipedRun other =
        runPiped({"unshare", "-pf", kTool, "encrypt", dir.file("KEYS.KEY"), dir.file("OTHER.TXT"), dir.file("OUT.ENC")});
    EXPECT_EQ(0, other.status) << other.err;
    EXPECT_EQ(std::string(3000, 'o'), decrypted(dir, "OUT.ENC", 3000));
    t.press("Enter");  // no message
    ASSERT_TRUE(t.waitFor("That Only Took ")) << t.dump();
    EXPECT_EQ(std::string(10000, 's'), decrypted(dir, "OUT.ENC", 10000));
    EXPECT_EQ(before, names(dir.path));
    t.type("x");
    ASSERT_TRUE(t.waitForRow(25, "{Press 1,...7}")) << t.dump();
    leave(t);
}

// qvtool in a shared sticky directory (as /tmp), as root and as nobody: another user's link
// there, pointing at root's file in a directory that user cannot even list, and another
// user's file there, are refused with the rule named, and nothing changes.
TEST(FileSafetyE2e, QvtoolRefusesOtherUsersLinksAndFilesInASharedStickyDirectory) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make another user's link and to write as nobody";
    WorkDirectory dir;
    ASSERT_FALSE(dir.path.empty());
    prepare(dir, 1000);
    ASSERT_EQ(0, ::chmod(dir.path.c_str(), 0755));
    const std::string shared = dir.file("shared"), hidden = dir.file("private");
    ASSERT_EQ(0, ::mkdir(shared.c_str(), 01777));
    ASSERT_EQ(0, ::chmod(shared.c_str(), 01777));
    ASSERT_EQ(0, ::mkdir(hidden.c_str(), 0700));
    dir.put("private/mine", "root's own file");
    ASSERT_EQ(0, ::symlink((hidden + "/mine").c_str(), (shared + "/out").c_str()));
    ASSERT_EQ(0, ::lchown((shared + "/out").c_str(), 4242, 4242));
    dir.put("shared/theirs", "another user's file");
    ASSERT_EQ(0, ::chmod((shared + "/theirs").c_str(), 0666));
    ASSERT_EQ(0, ::chown((shared + "/theirs").c_str(), 4242, 4242));
    dir.put("shared/KEYS.KEY", dir.get("KEYS.KEY"));
    ASSERT_EQ(0, ::chown((shared + "/KEYS.KEY").c_str(), 65534, 65534));
    const std::vector<std::string> asNobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    const std::string links = "another user's link in a shared sticky directory (protected_symlinks)";
    const std::string files = "another user's file in a shared sticky directory (protected_regular)";
    struct Case {
        const char* name;
        bool nobody;
        const char* destination;
        const std::string& reason;
    };
    const Case cases[] = {
        {"root, another user's link", false, "out", links},
        {"root, another user's file", false, "theirs", files},
        {"nobody, another user's link", true, "out", links},
        {"nobody, another user's file", true, "theirs", files},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv = c.nobody ? asNobody : std::vector<std::string>{};
        const std::string destination = shared + "/" + c.destination;
        for (const std::string& a : {kTool, std::string("encrypt"), shared + "/KEYS.KEY", dir.file("SRC.TXT"), destination})
            argv.push_back(a);
        const PipedRun run = runPiped(argv);
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("qvtool: " + destination + ": Permission denied: " + c.reason + "\n", run.err);
        EXPECT_EQ("root's own file", dir.get("private/mine"));
        EXPECT_EQ("another user's file", dir.get("shared/theirs"));
        EXPECT_EQ((std::vector<std::string>{"KEYS.KEY", "out", "theirs"}), names(shared));
    }
}

}  // namespace
}  // namespace qv::e2e
