#pragma once
#include <string>
#include <string_view>

namespace qv {

// Key texts: a key with a character is that one character; a key without one is the
// character with code 0 followed by its PC scan code.
inline std::string scanKey(int scanCode) { return std::string(1, '\0') + static_cast<char>(scanCode); }

inline const std::string kEnter = "\r";
inline const std::string kBackspace = "\b";
inline const std::string kTab = "\t";
inline const std::string kEsc = "\x1b";
inline const std::string kCtrlC = "\x03";
inline const std::string kF1 = scanKey(59);   // F1..F10 are 59..68
inline const std::string kF10 = scanKey(68);
inline const std::string kF11 = scanKey(133);
inline const std::string kF12 = scanKey(134);
inline const std::string kHome = scanKey(71);
inline const std::string kUp = scanKey(72);
inline const std::string kPgUp = scanKey(73);
inline const std::string kLeft = scanKey(75);
inline const std::string kRight = scanKey(77);
inline const std::string kEnd = scanKey(79);
inline const std::string kDown = scanKey(80);
inline const std::string kPgDn = scanKey(81);
inline const std::string kIns = scanKey(82);
inline const std::string kDel = scanKey(83);

// A paste (the terminal's bracketed paste): code 0, the mark 255, then the pasted text in
// code page bytes. It is no key: only a line being edited takes it, as typed characters.
inline const std::string kPasteMark = scanKey(255);
inline std::string pasteKey(std::string_view text) { return kPasteMark + std::string(text); }
inline bool isPaste(std::string_view key) { return key.size() >= 2 && key.substr(0, 2) == kPasteMark; }
inline std::string_view pastedText(std::string_view key) { return key.substr(2); }

}  // namespace qv
