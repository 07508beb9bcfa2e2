// The program in a real terminal when the host stops a write: a termination signal in the
// middle of an encryption, and a file size limit below what the encryption writes. Neither
// may leave a temporary file or touch the earlier file, and the terminal comes back restored.
#include <gtest/gtest.h>
#include <signal.h>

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

TEST(FileSafetyE2e, TerminationWhileEncryptingLeavesNoTemporaryFile) {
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
    ASSERT_EQ(0, ::kill(t.pid(), SIGTERM));
    ASSERT_TRUE(t.waitForExit()) << t.dump();
    EXPECT_EQ(128 + SIGTERM, t.exitStatus());
    EXPECT_TRUE(cookedModes(t.modesAfterExit())) << t.modesAfterExit();
    EXPECT_EQ(before, names(dir.path));
    EXPECT_EQ("earlier contents", dir.get("OUT.ENC"));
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

}  // namespace
}  // namespace qv::e2e
