#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// The longest line the line editor takes.
constexpr std::size_t kMaxLineLength = 255;

// One line being edited: its text, the cursor as the number of characters before it, and
// whether typed characters are inserted (or overwrite the one at the cursor).
struct LineEdit {
    std::string text;
    std::size_t cursor = 0;
    bool insert = true;
};

enum class EditResult {
    Changed,  // the text changed (and maybe the cursor)
    Moved,    // only the cursor or the insert mode changed
    Ignored,  // a key with a meaning that had nothing to act on (Backspace at the start, ...)
    Refused,  // the line would grow beyond 255, or a key without editing meaning: beep
    Done,     // Enter
};

// Applies one key text to the line. Characters are single bytes from 32 up (127 is taken as
// Backspace); Backspace, Del, Left, Right, Home, End, Ins, Esc (erase the line), Tab (inserts
// blanks to the next multiple of 8 characters, also while overwriting) and Enter have their
// editing meanings. Ctrl+C never gets here: the terminal ends the run on it.
EditResult applyKey(LineEdit& edit, const std::string& key);

// Types pasted text at the cursor, character by character as if typed, while the line has
// room. A paste presses no key: its control characters (line ends, tabs) are left out.
// Returns how many characters found no room (the caller beeps).
std::size_t applyPaste(LineEdit& edit, std::string_view text);

}  // namespace qv
