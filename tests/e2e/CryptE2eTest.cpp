// Items 2 and 3 in the real program in a real terminal: a file encrypted, decrypted back and
// compared with its source, in raw and printable form; a printable file without its header
// decrypted after the warning.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/KeySet.hpp"
#include "formats/KeyFile.hpp"
#include "support/rigs/CryptRig.hpp"
#include "support/terminal/Steps.hpp"
#include "support/terminal/Tmux.hpp"

namespace qv::e2e {
namespace {

// Plays the encrypt and decrypt dialogues in tmux and checks the files they leave on disk. Both
// helpers wait for each prompt before typing and finish at the "{Press 1,...7}" menu, so calls can
// follow one another. The tests put a key file and a source into a fresh directory and load the
// keys before the first call. An ASSERT that fails in a helper ends only the helper; the test goes
// on to its own checks.
void encrypt(Tmux& t, const std::string& source, const std::string& destination, const std::string& message) {
    chooseFilesToEncrypt(t, source, destination);
    t.type(message);
    t.press("Enter");
    ASSERT_TRUE(t.waitFor("That Only Took ")) << t.dump();
    EXPECT_TRUE(t.waitFor("{Press Any Key To Return}")) << t.dump();
    t.type("x");
    ASSERT_TRUE(t.waitFor("{Press 1,...7}")) << t.dump();
}

// Decrypts; warningAnswer is typed when the header is not recognised ("" when it must be).
void decrypt(Tmux& t, const std::string& source, const std::string& destination, const std::string& warningAnswer) {
    t.type("3");
    ASSERT_TRUE(t.waitFor("On What Drive Is The File You Wish To Decrypt ?")) << t.dump();
    t.type("c");
    ASSERT_TRUE(t.waitFor("What File To Decrypt [file.Nam]")) << t.dump();
    t.type(source);
    t.press("Enter");
    ASSERT_TRUE(t.waitFor("What Drive Do You Wish To Send The Decrypted File To ?")) << t.dump();
    t.type("c");
    ASSERT_TRUE(t.waitFor("What File To Store Decrypted Data In [file.Nam]")) << t.dump();
    t.type(destination);
    t.press("Enter");
    // With an empty answer an unexpected warning is left standing, so the wait for the closing
    // line below runs out and fails.
    if (!warningAnswer.empty()) {
        ASSERT_TRUE(t.waitFor("This File Is Probably Not A Virgin Quenvarlith File")) << t.dump();
        ASSERT_TRUE(t.waitFor("Do You Want To Process It Any Way [ Y / N ] ?")) << t.dump();
        t.type(warningAnswer);
    }
    ASSERT_TRUE(t.waitFor("That Only Took ")) << t.dump();
    t.type("x");
    ASSERT_TRUE(t.waitFor("{Press 1,...7}")) << t.dump();
}

// These are 87 bytes, not a multiple of 16, so the last block has to be completed: reaching 96
// takes 9 more bytes, the line end and 7 others.
const std::string kSource =
    "Dear Anna,\r\nthe keys are in the usual place. Bring the disk on Tuesday.\r\n\tRegards, B.\r\n";

TEST(CryptE2e, EncryptThenDecryptGivesTheSourceBack) {
    for (const bool printable : {false, true}) {
        SCOPED_TRACE(printable ? "printable" : "raw");
        WorkDirectory dir;
        ASSERT_FALSE(dir.path.empty());
        dir.put("KEYS.KEY", writeKeyFile(crypt::e1Keys(printable), "crypt e2e"));
        dir.put("SRC.TXT", kSource);
        Tmux t(TmuxOptions{.workingDirectory = dir.path});
        startToTheShortMenu(t);
        loadKeysFromFile(t, "KEYS.KEY");
        encrypt(t, "SRC.TXT", "OUT.ENC", "For Anna");

        const std::string encrypted = dir.get("OUT.ENC");
        // The 33 bytes are 10 for the message line, 8 for the mark, 14 for the name line and one
        // blank after them. The checks below cut the file at that length, so a different header
        // stops the test here.
        ASSERT_EQ("For Anna\r\n ({*})\r\n Quenvarlith\r\n ", encrypted.substr(0, 33));
        EXPECT_EQ(std::string::npos, encrypted.find("Dear Anna"));
        if (printable) {
            EXPECT_EQ(std::string::npos, encrypted.substr(33).find_first_not_of("0123456789ABCDEF \r\n"));
        }

        decrypt(t, "OUT.ENC", "BACK.TXT", "");
        const std::string back = dir.get("BACK.TXT");
        ASSERT_GE(back.size(), kSource.size());
        EXPECT_EQ(kSource, back.substr(0, kSource.size()));
        // The last block: a line end, then the random completion.
        EXPECT_EQ("\r\n", back.substr(kSource.size(), 2));
        EXPECT_EQ(0u, back.size() % 16);
        leave(t);
    }
}

// The bare file is cut from the encrypted one, so both decryptions read the same data and must
// agree to the last byte, the completion included: it was drawn when encrypting, not when
// decrypting.
TEST(CryptE2e, PrintableFileWithoutItsHeaderDecryptsAfterTheWarning) {
    WorkDirectory dir;
    ASSERT_FALSE(dir.path.empty());
    dir.put("KEYS.KEY", writeKeyFile(crypt::e1Keys(true), "crypt e2e"));
    dir.put("SRC.TXT", kSource);
    Tmux t(TmuxOptions{.workingDirectory = dir.path});
    startToTheShortMenu(t);
    loadKeysFromFile(t, "KEYS.KEY");
    encrypt(t, "SRC.TXT", "OUT.ENC", "");
    const std::string encrypted = dir.get("OUT.ENC");
    // An empty message leaves no empty line: the file starts directly with the mark. The blank
    // after the name line is not counted here, so it stays at the front of BARE.TXT.
    const std::string header = " ({*})\r\n Quenvarlith\r\n";
    ASSERT_EQ(header, encrypted.substr(0, header.size()));
    dir.put("BARE.TXT", encrypted.substr(header.size()));

    decrypt(t, "OUT.ENC", "WHOLE.TXT", "");
    decrypt(t, "BARE.TXT", "BARE.OUT", "y");
    const std::string whole = dir.get("WHOLE.TXT");
    EXPECT_EQ(kSource, whole.substr(0, kSource.size()));
    EXPECT_EQ(whole, dir.get("BARE.OUT"));
    leave(t);
}

}  // namespace
}  // namespace qv::e2e
