#pragma once
#include <string>
#include <vector>

#include "e2e/Tmux.hpp"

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

// The bytes of a file on the host, "" when it is missing.
std::string fileBytes(const std::string& hostPath);

TmuxOptions inDirectory(const std::string& path);

// Colour question answered N, the introduction passed: the short menu.
void startToTheShortMenu(Tmux& t);
// From the short menu: item 1 from the keyboard with the ten numbers (M to Block Size),
// raw output, confirmed, not saved: the full menu.
void enterKeysAtTheKeyboard(Tmux& t, const std::vector<std::string>& numbers);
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
