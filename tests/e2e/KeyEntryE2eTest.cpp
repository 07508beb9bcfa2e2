// Key entry in a real terminal: a typed key set saved with a comment, loaded again by a
// second run from C:, and the failure trap once a listing has armed it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/KeyFile.hpp"
#include "support/terminal/Steps.hpp"
#include "support/terminal/Tmux.hpp"

namespace qv::e2e {
namespace {

std::string trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

const std::string kComment = "  Set A, \"first\" try, see notes, \"x\"";
const std::vector<std::string> kFullMenu = {
    "    Initialize  - Enter Keys     -----------------       1",
    "    Encrypt A File     ---------------------------       2",
    "    Decrypt A File     ---------------------------       3",
    "    View An Encryption Number Distribution  {Ega/Vga}    4",
    "    Output An Encryption Number Stream     -------       5",
    "    Check An Input Key Set For Negative Stream Errors    6",
    "    Exit To System     ---------------------------       7",
};

void expectFullMenu(Tmux& t) {
    ASSERT_TRUE(t.waitForRow(25, "{Press 1,...7}")) << t.dump();
    for (std::size_t i = 0; i < kFullMenu.size(); ++i) {
        SCOPED_TRACE(kFullMenu[i]);
        EXPECT_EQ(kFullMenu[i], trimmed(t.row(4 + 2 * static_cast<int>(i))));
    }
}

// At the question whether to save: Y, saved as C:name with the comment typed: the full menu.
void saveTypedKeys(Tmux& t, const std::string& name, const std::string& comment) {
    ASSERT_TRUE(t.waitForRow(18, "   Do You Want To Save This Information In A File [ Y / N ] ?")) << t.dump();
    t.type("y");
    ASSERT_TRUE(t.waitFor("   What File Name Would You Like [ D:Filenam.Ext ] ? ")) << t.dump();
    t.type(name);
    t.press("Enter");
    ASSERT_TRUE(t.waitForRow(21, "You May Now Enter A One Line Comment If You Wish")) << t.dump();
    t.type(comment);
    t.press("Enter");
    expectFullMenu(t);
}

TEST(KeyEntryE2e, SavedKeySetLoadsAgainInTheNextRun) {
    WorkDirectory dir;
    ASSERT_FALSE(dir.path.empty());
    {
        Tmux t(inDirectory(dir.path));
        startToTheShortMenu(t);
        typeKeysAtTheKeyboard(t, kEverydayKeys);
        ASSERT_TRUE(t.waitForRow(22, "   Do You Want The Encrypted File To Be Printable [ Y / N ] ?")) << t.dump();
        t.type("y");
        ASSERT_TRUE(t.waitForRow(16, "Are You Absolutely Sure These Are The Keys You Want To Use [ Y / N ] ?"))
            << t.dump();
        EXPECT_EQ("     Key     M    =  2147483647", trimmed(t.row(4)));
        EXPECT_EQ("     Printable    =  Y", trimmed(t.row(14)));
        t.type("y");
        saveTypedKeys(t, "SETA.KEY", kComment);
        leave(t);
        EXPECT_EQ(0, t.bells());
    }

    // The same bytes as the key file of these keys and this comment, readable by its owner alone.
    const KeySet setA{2147483647, 10, 28, 2.6666666667, .01, 1000000007, 999999937, 123456789, 1, 16, "Y"};
    EXPECT_EQ(writeKeyFile(setA, kComment), dir.get("SETA.KEY"));
    EXPECT_EQ(fileBytes(std::string(QV_TEST_DATA) + "/keyfiles/k1_comment_commas_quotes.key"),
              dir.get("SETA.KEY"));
    struct stat st {};
    ASSERT_EQ(0, ::stat(dir.file("SETA.KEY").c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777u);

    Tmux t(inDirectory(dir.path));
    startToTheShortMenu(t);
    askForAKeyFileOnC(t);
    EXPECT_TRUE(t.waitFor("SETA    .KEY")) << t.dump();
    EXPECT_EQ("C:\\", trimmed(t.row(1)).substr(0, 3));
    t.type("SETA.KEY");
    t.press("Enter");
    ASSERT_TRUE(t.waitForRow(17, "Are You Absolutely Sure These Are The Keys You Want To Use ?")) << t.dump();
    EXPECT_EQ(kComment, trimmed(t.row(4)));
    EXPECT_EQ("     Key     M    =  2147483647", trimmed(t.row(5)));
    EXPECT_EQ("     Key     B    =  2.6666666667", trimmed(t.row(8)));
    EXPECT_EQ("     Block Size   =  16", trimmed(t.row(14)));
    EXPECT_EQ("     Printable    =  Y", trimmed(t.row(15)));
    EXPECT_TRUE(t.waitForRow(25, "{Press Y Or N Then <Cr>}")) << t.dump();
    t.type(" y ");
    t.press("Enter");
    expectFullMenu(t);
    EXPECT_EQ(0, t.bells());
    leave(t);
}

// Comments with accents between the two programs, in a real terminal: one saved by qvtool
// (from UTF-8) shows on the review screen as typed, and one typed in the program and saved
// by it prints as typed through qvtool keys.
TEST(KeyEntryE2e, AccentedCommentsBetweenTheTwoPrograms) {
    WorkDirectory dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string typed = "Gr\xc3\xbc\xc3\x9f" "e \xc3\xa0 \xe2\x95\x94\xe2\x95\x90 \xc2\xa3";  // "Grüße à ╔═ £"
    const PipedRun made = runPiped({QV_BINARY_DIR "/qvtool", "keyfile", dir.file("TOOL.KEY"), "2147483647", "10", "28",
                                    "2.6666666667", ".01", "1000000007", "999999937", "123456789", "1", "16", "N",
                                    "--comment", typed});
    ASSERT_EQ(0, made.status) << made.err;
    {
        Tmux t(inDirectory(dir.path));
        startToTheShortMenu(t);
        askForAKeyFileOnC(t);
        t.type("TOOL.KEY");
        t.press("Enter");
        ASSERT_TRUE(t.waitForRow(17, "Are You Absolutely Sure These Are The Keys You Want To Use ?")) << t.dump();
        EXPECT_EQ(typed, trimmed(t.row(4)));
        t.type(" n ");
        t.press("Enter");
        ASSERT_TRUE(t.waitFor("[ F / K ]")) << t.dump();
        t.type("k");
        ASSERT_TRUE(t.waitFor("Key   M     = ? ")) << t.dump();
        typeNumbers(t, kEverydayKeys);
        ASSERT_TRUE(t.waitForRow(22, "   Do You Want The Encrypted File To Be Printable [ Y / N ] ?")) << t.dump();
        t.type("n");
        ASSERT_TRUE(t.waitForRow(16, "Are You Absolutely Sure These Are The Keys You Want To Use [ Y / N ] ?"))
            << t.dump();
        t.type("y");
        saveTypedKeys(t, "PROGRAM.KEY", typed);
        leave(t);
    }
    // The program stored the code page's bytes, as qvtool did.
    EXPECT_EQ(dir.get("TOOL.KEY"), dir.get("PROGRAM.KEY"));
    const PipedRun shown = runPiped({QV_BINARY_DIR "/qvtool", "keys", dir.file("PROGRAM.KEY")});
    EXPECT_EQ(0, shown.status) << shown.err;
    EXPECT_EQ(typed + "\n", shown.out.substr(0, shown.out.find('\n') + 1));
}

TEST(KeyEntryE2e, ZeroModulusAfterAListingIsReportedAndTheProgramGoesOn) {
    WorkDirectory dir;
    ASSERT_FALSE(dir.path.empty());
    const KeySet zero{0, 10, 28, 2.5, .01, 1000, 500, 100, 1, 16, "N"};
    std::ofstream(dir.file("ZERO.KEY"), std::ios::binary) << writeKeyFile(zero, "no modulus");

    Tmux t(inDirectory(dir.path));
    startToTheShortMenu(t);
    askForAKeyFileOnC(t);
    t.type("ZERO.KEY");
    t.press("Enter");
    ASSERT_TRUE(t.waitForRow(4, "no modulus")) << t.dump();
    t.type("y");
    t.press("Enter");
    expectFullMenu(t);
    // The warm-up divides by the zero modulus: the armed trap beeps and the check goes on;
    // its first step fails the same way, so it stops there with its result and key wait.
    t.type("6");
    EXPECT_TRUE(t.waitForBells(2)) << t.dump();
    ASSERT_TRUE(t.waitForRow(25, "{Press Any Key To Return}")) << t.dump();
    EXPECT_EQ("         The Check Stopped: Division by zero", t.row(17).substr(0, 44)) << t.dump();
    EXPECT_EQ("         After 0  Iterations, With 0  Errors", t.row(18).substr(0, 44)) << t.dump();
    t.type("x");
    expectFullMenu(t);
    EXPECT_FALSE(t.exited());
    leave(t);
    EXPECT_EQ(2, t.bells());
}

}  // namespace
}  // namespace qv::e2e
