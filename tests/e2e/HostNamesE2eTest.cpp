// File names beyond ASCII in the real program: the listing and the path line show UTF-8
// names in their code page glyphs, a name typed with an accented capital opens its file, an
// alias opens a long name, and a new name is created in UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "formats/KeyFile.hpp"
#include "support/terminal/Steps.hpp"
#include "support/terminal/Tmux.hpp"
#include "support/vectors/SampleKeys.hpp"

namespace qv::e2e {
namespace {

TEST(HostNamesE2e, AccentedNamesAreListedAsTheyAreAndOpenByName) {
    WorkDirectory dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string folder = dir.file("Données");
    std::filesystem::create_directory(folder);
    const auto put = [&](const std::string& name, const std::string& bytes) { dir.put("Données/" + name, bytes); };
    put("café.key", writeKeyFile(sampleKeys(), "accented name"));
    put("Résumé de l'année.txt", "A year in one line.\r\n");
    put("caf\xe9.old", "Latin-1 name");

    Tmux t(inDirectory(folder));
    startToTheShortMenu(t);
    askForAKeyFileOnC(t);
    // The path line shows the folder's own name, not the glyphs of its UTF-8 bytes.
    std::string pathLine = "C:" + folder;
    std::replace(pathLine.begin(), pathLine.end(), '/', '\\');
    EXPECT_TRUE(t.waitForRow(1, pathLine)) << t.dump();
    // Four entries a row: "." and ".." first, a name that is not UTF-8 by its alias, and the
    // long name by its alias, accented capitals kept.
    EXPECT_TRUE(t.waitForRow(2, ".           <DIR> ..          <DIR> café    .key      CAF_~1  .OLD")) << t.dump();
    EXPECT_TRUE(t.waitForRow(3, "RÉSUMÉ~1.TXT")) << t.dump();

    // É is typed as UTF-8 and reaches the program as its code page byte.
    t.type("CAFÉ.KEY");
    t.press("Enter");
    ASSERT_TRUE(t.waitForRow(17, "Are You Absolutely Sure These Are The Keys You Want To Use ?")) << t.dump();
    EXPECT_EQ("accented name", t.row(4).substr(0, 13)) << t.dump();
    EXPECT_EQ("     Key     M    =  2147483647", t.row(5).substr(0, 31)) << t.dump();
    t.type("y");
    t.press("Enter");
    ASSERT_TRUE(t.waitForRow(25, "{Press 1,...7}")) << t.dump();

    chooseFilesToEncrypt(t, "RÉSUMÉ~1.TXT", "résumé.enc");
    t.press("Enter");
    ASSERT_TRUE(t.waitFor("{Press Any Key To Return}")) << t.dump();
    EXPECT_EQ(" ({*})\r\n Quenvarlith\r\n", dir.get("Données/résumé.enc").substr(0, 22));
    EXPECT_FALSE(std::filesystem::exists(folder + "/r\x82sum\x82.enc"));
    EXPECT_EQ(0, t.bells());
    t.type("x");
    ASSERT_TRUE(t.waitForRow(25, "{Press 1,...7}")) << t.dump();
    leave(t);
}

}  // namespace
}  // namespace qv::e2e
