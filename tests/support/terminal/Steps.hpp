#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files/FileBytes.hpp"
#include "support/terminal/Tmux.hpp"

// The steps many end-to-end tests share: a start directory of their own, the way to the
// menu, a key set typed or loaded, and the way out.
namespace qv::e2e {

// A fresh directory, removed afterwards; started in it, the program sees its files as C:NAME.
struct WorkDirectory {
    WorkDirectory();
    ~WorkDirectory();
    WorkDirectory(const WorkDirectory&) = delete;
    WorkDirectory& operator=(const WorkDirectory&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
    void put(const std::string& name, const std::string& bytes) const;
    std::string get(const std::string& name) const;  // "" when the file is missing
    std::string path;                                 // "" when it could not be made
};

// The bytes of a file on the host (test::fileBytes: a file that cannot be read fails).
using test::fileBytes;

TmuxOptions inDirectory(const std::string& path);

// Colour question answered N, the introduction passed: the short menu. (Terminal: Tmux, or
// any terminal with its type, press, waitFor, waitForRow and dump.)
template <class Terminal>
void startToTheShortMenu(Terminal& t) {
    ASSERT_TRUE(t.waitFor("Do You Have A Color Monitor [ Y / N ] ?")) << t.dump();
    t.type("n");
    ASSERT_TRUE(t.waitFor("{Press Any Key When Ready}")) << t.dump();
    t.type(" ");
    ASSERT_TRUE(t.waitForRow(25, "{Press 1 Or 7}")) << t.dump();
}

// From a menu: item 1, and the question of a file or the keyboard answered ("f" or "k").
template <class Terminal>
void startKeyEntry(Terminal& t, const std::string& answer) {
    t.type("1");
    ASSERT_TRUE(t.waitFor("Do You Want To Use A File, Or Keyboard Input For Initialization ?")) << t.dump();
    t.type(answer);
}

// The everyday key set, M to Block Size, as typed at the keyboard.
inline const std::vector<std::string> kEverydayKeys = {"2147483647", "10",       "28",        "2.6666666667", ".01",
                                                       "1000000007", "999999937", "123456789", "1",            "16"};

// Each number typed and ended with Enter.
template <class Terminal>
void typeNumbers(Terminal& t, const std::vector<std::string>& numbers) {
    for (const std::string& n : numbers) {
        t.type(n);
        t.press("Enter");
    }
}

// From a menu: item 1 from the keyboard with the ten numbers (M to Block Size) typed: the
// question of printable output is asked.
template <class Terminal>
void typeKeysAtTheKeyboard(Terminal& t, const std::vector<std::string>& numbers) {
    startKeyEntry(t, "k");
    typeNumbers(t, numbers);
    ASSERT_TRUE(t.waitFor("Do You Want The Encrypted File To Be Printable")) << t.dump();
}

// From the short menu: item 1 from the keyboard with the ten numbers (M to Block Size),
// raw output, confirmed, not saved: the full menu.
template <class Terminal>
void enterKeysAtTheKeyboard(Terminal& t, const std::vector<std::string>& numbers) {
    typeKeysAtTheKeyboard(t, numbers);
    t.type("n");
    ASSERT_TRUE(t.waitFor("Are You Absolutely Sure These Are The Keys You Want To Use")) << t.dump();
    // Texts that begin with "-" reach the program as typed, not as options of tmux.
    for (const std::string& n : numbers) {
        if (!n.empty() && n[0] == '-') {
            ASSERT_TRUE(t.waitFor(n)) << t.dump();
        }
    }
    t.type("y");
    ASSERT_TRUE(t.waitFor("Do You Want To Save This Information In A File")) << t.dump();
    t.type("n");
    ASSERT_TRUE(t.waitForRow(25, "{Press 1,...7}")) << t.dump();
}
// From the full menu: item 4, Y to the graphics question, the section chosen and the key that
// begins it typed: the histogram is starting.
template <class Terminal>
void startTheHistogram(Terminal& t, char section) {
    t.type("4");
    ASSERT_TRUE(t.waitFor("Do You Have An Ega Or Vga System [ Y / N ] ?")) << t.dump();
    t.type("y");
    ASSERT_TRUE(t.waitFor("Select Section To View")) << t.dump();
    t.type(std::string(1, section));
    ASSERT_TRUE(t.waitFor("Press Any Key To Begin, And Any Key To End")) << t.dump();
    t.type(" ");
}

// From the short menu: item 1 from a key file on C:, up to the question for its name, with
// the listing of C:'s current directory above it.
void askForAKeyFileOnC(Tmux& t);
// From the short menu: item 1 from the key file C:name, confirmed: the full menu.
void loadKeysFromFile(Tmux& t, const std::string& name);
// From the full menu: item 2 with C:source, no pad, into C:destination, confirmed; the
// message is asked for next.
void chooseFilesToEncrypt(Tmux& t, const std::string& source, const std::string& destination);
// Item 7 and Y: the program ends with status 0.
void leave(Tmux& t);

// Whether `stty -a` shows the terminal back in its line mode: echo, line editing, signal keys.
bool cookedModes(const std::string& modes);

}  // namespace qv::e2e
