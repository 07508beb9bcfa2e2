#include "ui/LineEditor.hpp"

#include <algorithm>

#include "platform/terminal/Keys.hpp"

namespace qv {
namespace {

// Typing n copies of ch at the cursor, all or nothing: a key whose characters would not all
// fit is refused whole, so the line never takes half a Tab.
EditResult typeCharacters(LineEdit& edit, char ch, std::size_t n, bool insert) {
    const std::size_t end = edit.cursor + n;
    const std::size_t length = insert ? edit.text.size() + n : std::max(edit.text.size(), end);
    if (length > kMaxLineLength) return EditResult::Refused;
    if (insert) {
        edit.text.insert(edit.cursor, n, ch);
    } else {
        if (end > edit.text.size()) edit.text.resize(end);
        edit.text.replace(edit.cursor, n, n, ch);
    }
    edit.cursor = end;
    return EditResult::Changed;
}

}  // namespace

EditResult applyKey(LineEdit& edit, const std::string& key) {
    if (key == kEnter) return EditResult::Done;
    if (key == kBackspace || key == "\x7f") {
        if (edit.cursor == 0) return EditResult::Ignored;
        edit.text.erase(--edit.cursor, 1);
        return EditResult::Changed;
    }
    if (key == kDel) {
        if (edit.cursor == edit.text.size()) return EditResult::Ignored;
        edit.text.erase(edit.cursor, 1);
        return EditResult::Changed;
    }
    if (key == kEsc) {
        if (edit.text.empty()) return EditResult::Ignored;
        edit.text.clear();
        edit.cursor = 0;
        return EditResult::Changed;
    }
    // Tab inserts its blanks in either mode: overwriting only concerns typed characters, and a
    // Tab must never wipe out what was typed after the cursor.
    if (key == kTab) return typeCharacters(edit, ' ', 8 - edit.cursor % 8, true);
    if (key == kLeft || key == kRight || key == kHome || key == kEnd) {
        const std::size_t before = edit.cursor;
        if (key == kLeft && edit.cursor > 0) --edit.cursor;
        if (key == kRight && edit.cursor < edit.text.size()) ++edit.cursor;
        if (key == kHome) edit.cursor = 0;
        if (key == kEnd) edit.cursor = edit.text.size();
        return edit.cursor == before ? EditResult::Ignored : EditResult::Moved;
    }
    if (key == kIns) {
        edit.insert = !edit.insert;
        return EditResult::Moved;
    }
    if (key.size() == 1 && static_cast<unsigned char>(key[0]) >= 32) return typeCharacters(edit, key[0], 1, edit.insert);
    return EditResult::Refused;
}

std::size_t applyPaste(LineEdit& edit, std::string_view text) {
    std::size_t dropped = 0;
    for (const char ch : text) {
        const unsigned char byte = static_cast<unsigned char>(ch);
        if (byte < 32 || byte == 127) continue;
        if (dropped > 0 || typeCharacters(edit, ch, 1, edit.insert) == EditResult::Refused) ++dropped;
    }
    return dropped;
}

}  // namespace qv
