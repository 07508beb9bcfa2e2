#include "support/terminal/Steps.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

namespace qv::e2e {

WorkDirectory::WorkDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-e2e-XXXXXX").string();
    path = ::mkdtemp(pattern.data()) ? pattern : std::string();
}

WorkDirectory::~WorkDirectory() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

void WorkDirectory::put(const std::string& name, const std::string& bytes) const {
    std::ofstream(file(name), std::ios::binary) << bytes;
}

std::string WorkDirectory::get(const std::string& name) const {
    // What the program under test wrote: a file it did not make is an outcome, not a fault.
    return std::filesystem::exists(file(name)) ? fileBytes(file(name)) : "";
}

TmuxOptions inDirectory(const std::string& path) {
    TmuxOptions options;
    options.workingDirectory = path;
    return options;
}

void askForAKeyFileOnC(Tmux& t) {
    startKeyEntry(t, "f");
    ASSERT_TRUE(t.waitForRow(8, "    What Drive Is The File Located On [ A...F ] ?")) << t.dump();
    t.type("c");
    ASSERT_TRUE(t.waitFor("    What File Would You Like To Use [ Filenam.Ext ] ? ")) << t.dump();
}

void loadKeysFromFile(Tmux& t, const std::string& name) {
    askForAKeyFileOnC(t);
    t.type(name);
    t.press("Enter");
    ASSERT_TRUE(t.waitFor("[ Y / N ]")) << t.dump();
    t.type("y");
    t.press("Enter");
    ASSERT_TRUE(t.waitForRow(25, "{Press 1,...7}")) << t.dump();
}

void chooseFilesToEncrypt(Tmux& t, const std::string& source, const std::string& destination) {
    t.type("2");
    ASSERT_TRUE(t.waitFor("On What Drive Is The File You Wish To Encrypt ?")) << t.dump();
    t.type("c");
    ASSERT_TRUE(t.waitFor("What File To Encrypt [file.Nam]")) << t.dump();
    t.type(source);
    t.press("Enter");
    ASSERT_TRUE(t.waitFor("Do You Wish To Pad The File [ Y / N ] ?")) << t.dump();
    t.type("n");
    ASSERT_TRUE(t.waitFor("What Drive Do You Wish To Send The Encrypted File To ?")) << t.dump();
    t.type("c");
    ASSERT_TRUE(t.waitFor("What File To Store Encrypted Data In [file.Nam]")) << t.dump();
    t.type(destination);
    t.press("Enter");
    ASSERT_TRUE(t.waitFor("Press [ Y ] To Confirm, [ N ] To Enter New File Names.")) << t.dump();
    EXPECT_TRUE(t.waitFor("[ C:" + source + " ]")) << t.dump();
    t.type("y");
    ASSERT_TRUE(t.waitFor("If You Wish, You May Now Enter A One Line Message")) << t.dump();
}

void leave(Tmux& t) {
    t.type("7");
    ASSERT_TRUE(t.waitFor("Are You Sure That You Want To Leave - Quenvarlith -  [ Y / N ] ?")) << t.dump();
    t.type("y");
    ASSERT_TRUE(t.waitForExit()) << t.dump();
    EXPECT_EQ(0, t.exitStatus());
}

bool cookedModes(const std::string& modes) {
    std::set<std::string> words;
    std::istringstream in(modes);
    for (std::string w; in >> w;) words.insert(w);
    for (const char* flag : {"icanon", "echo", "isig", "icrnl", "opost"})
        if (!words.count(flag)) return false;
    return true;
}

}  // namespace qv::e2e
