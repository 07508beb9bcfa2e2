// Files made by the encrypt dialogue decrypt with the command-line tool, and files made by
// the tool decrypt in the dialogue.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "formats/KeyFile.hpp"
#include "support/rigs/CryptRig.hpp"
#include "ui/Commands.hpp"

namespace qv::crypt {
namespace {

// Checks that the dialogue, run inside the test through a CryptRig, and the qvtool binary, run
// through the shell, can read each other's files. The key file is written from the rig's own
// session keys, so both sides share one key set. One side encrypts, the other decrypts, and the
// result must begin with the source and fill whole blocks. The dialogue's answers are given to the
// rig before its command is run.
int qvtool(const std::string& arguments) {
    const std::string command = std::string(QV_BINARY_DIR) + "/qvtool " + arguments + " 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives exactly n bytes, cutting the last line where needed. The first lines have 22 bytes each,
// so for 64 the loop stops at 66 and the cut removes the third line's "\r\n".
std::string sample(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; text.size() < n; ++i) text += "Line " + std::to_string(i) + " of the sample\r\n";
    text.resize(n);
    return text;
}

struct Case {
    const char* name;
    bool printable;
    double blockSize;
    std::size_t length;
};
// 64 is exactly four blocks of 16. The others leave a part block: 75 is three blocks of 20 and 15
// over, 100 is six of 16 and 4 over, 300 is four of 64 and 44 over.
const Case kCases[] = {
    {"raw, Block Size 16, whole blocks", false, 16, 64},
    {"raw, Block Size 20, a last block", false, 20, 75},
    {"printable, Block Size 16, a last block", true, 16, 100},
    {"printable, Block Size 64", true, 64, 300},
};

KeySet keysOf(const Case& c) {
    KeySet keys = e1Keys(c.printable);
    keys.BlockSize = c.blockSize;
    return keys;
}

TEST(CryptQvtool, DialogueEncryptsToolDecrypts) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CryptRig rig(keysOf(c));
        rig.speaker.keepScreens = false;
        const std::string source = sample(c.length);
        rig.drives.putFile("SRC.TXT", source);
        rig.drives.putFile("KEYS.KEY", writeKeyFile(rig.session.keys, "interop"));
        rig.encryptKeys("SRC.TXT", false, "OUT.ENC", "made by the dialogue");
        runEncryptCommand(rig.session);
        ASSERT_TRUE(rig.exists("OUT.ENC"));

        ASSERT_EQ(0, qvtool("decrypt " + rig.drives.hostPath("KEYS.KEY") + " " + rig.drives.hostPath("OUT.ENC") +
                            " " + rig.drives.hostPath("BACK.TXT")));
        // The tool decrypts every complete group as the dialogue does: the source first.
        const std::string back = rig.file("BACK.TXT");
        EXPECT_EQ(source, back.substr(0, source.size()));
        EXPECT_EQ(0u, back.size() % static_cast<std::size_t>(c.blockSize));
    }
}

TEST(CryptQvtool, ToolEncryptsDialogueDecrypts) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CryptRig rig(keysOf(c));
        rig.speaker.keepScreens = false;
        const std::string source = sample(c.length);
        rig.drives.putFile("SRC.TXT", source);
        rig.drives.putFile("KEYS.KEY", writeKeyFile(rig.session.keys, "interop"));
        ASSERT_EQ(0, qvtool("encrypt " + rig.drives.hostPath("KEYS.KEY") + " " + rig.drives.hostPath("SRC.TXT") +
                            " " + rig.drives.hostPath("OUT.ENC") + " --message 'made by the tool'"));
        // 18 is the 16 characters of the message and its line end.
        ASSERT_EQ("made by the tool\r\n", rig.file("OUT.ENC").substr(0, 18));

        rig.decryptNames("OUT.ENC", "BACK.TXT");
        rig.type(" ");
        runDecryptCommand(rig.session);
        const std::string back = rig.file("BACK.TXT");
        EXPECT_EQ(source, back.substr(0, source.size()));
        EXPECT_EQ(0u, back.size() % static_cast<std::size_t>(c.blockSize));
    }
}

// A message line with accents is the same code-page bytes whichever program wrote it: typed in
// the dialogue (its keys are code-page characters) or given to the tool in UTF-8.
TEST(CryptQvtool, AccentedMessagesAreTheSameBytesFromBoth) {
    CryptRig rig(e1Keys(false));
    rig.speaker.keepScreens = false;
    rig.drives.putFile("SRC.TXT", sample(40));
    rig.drives.putFile("KEYS.KEY", writeKeyFile(rig.session.keys, "interop"));
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows it, and "e" is one. The UTF-8 text for the tool is split for the same reason.
    const std::string codePage = "Gr\x81\xe1" "e \x85 la \x9c";  // "Grüße à la £"
    rig.encryptKeys("SRC.TXT", false, "DIALOGUE.ENC", codePage);
    runEncryptCommand(rig.session);
    ASSERT_TRUE(rig.exists("DIALOGUE.ENC"));
    ASSERT_EQ(0, qvtool("encrypt " + rig.drives.hostPath("KEYS.KEY") + " " + rig.drives.hostPath("SRC.TXT") + " " +
                        rig.drives.hostPath("TOOL.ENC") + " --message 'Gr\xc3\xbc\xc3\x9f" "e \xc3\xa0 la \xc2\xa3'"));
    // The message is 12 characters, so 12 bytes in the code page but 16 in the UTF-8 given to the
    // tool. Both files must start with the same 14 bytes, line end included.
    EXPECT_EQ(codePage + "\r\n", rig.file("DIALOGUE.ENC").substr(0, codePage.size() + 2));
    EXPECT_EQ(codePage + "\r\n", rig.file("TOOL.ENC").substr(0, codePage.size() + 2));
}

}  // namespace
}  // namespace qv::crypt
