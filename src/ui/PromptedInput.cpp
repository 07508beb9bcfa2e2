#include "ui/PromptedInput.hpp"

#include "formats/NumberReading.hpp"
#include "platform/terminal/Keys.hpp"
#include "ui/LineEditor.hpp"

namespace qv {
namespace {

// The echo of the line being edited. Characters follow one another through the screen's
// cells from the start position, wrapping at column 80; when the echo scrolls the screen,
// the start moves up with it.
class LineEcho {
public:
    explicit LineEcho(Console& console) : console_(console) {
        row_ = console.row();
        column_ = console.column();
        // A prompt that ended in column 80 leaves the line to start on the next row, but only
        // once something is typed: an empty line then ends without an empty row.
        startsPastEnd_ = console.pastEnd();
    }

    // Redraws the line from its start, blanks what is left of a longer earlier echo, and puts
    // the cursor where the edit has it.
    void show(const LineEdit& edit) {
        if (startsPastEnd_) {
            if (edit.text.empty()) return;
            console_.lineEnd();
            row_ = console_.row();
            column_ = 1;
            startsPastEnd_ = false;
        }
        std::string cells = edit.text;
        if (shown_ > cells.size()) cells.append(shown_ - cells.size(), ' ');
        console_.locate(row_, column_);
        const long before = console_.scrollCount();
        console_.printRaw(cells);
        row_ -= static_cast<int>(console_.scrollCount() - before);
        shown_ = edit.text.size();
        placeCursor(edit.text, edit.cursor);
    }

    // The cursor after the whole line, as if it had just been typed.
    void toEnd(const LineEdit& edit) {
        if (startsPastEnd_) return;
        placeCursor(edit.text, edit.text.size());
    }

private:
    void placeCursor(const std::string& text, std::size_t index) {
        const std::size_t start = static_cast<std::size_t>(row_ - 1) * kColumns + static_cast<std::size_t>(column_ - 1);
        if (index == text.size() && index > 0 && (start + index) % kColumns == 0) {
            // The line ends in column 80: rewrite its last character so the cursor stands
            // past the end of that row, exactly as after typing it.
            const std::size_t last = start + index - 1;
            console_.locate(static_cast<int>(last / kColumns) + 1, static_cast<int>(last % kColumns) + 1);
            console_.printRaw(std::string_view(&text[index - 1], 1));
            return;
        }
        const std::size_t at = start + index;
        console_.locate(static_cast<int>(at / kColumns) + 1, static_cast<int>(at % kColumns) + 1);
    }

    Console& console_;
    int row_ = 1, column_ = 1;
    bool startsPastEnd_ = false;
    std::size_t shown_ = 0;  // characters of the line on the screen
};

std::string editLine(Console& console) {
    LineEdit edit;
    LineEcho echo(console);
    for (;;) {
        const std::string key = console.waitKeyRaw();
        if (isPaste(key)) {
            const std::string before = edit.text;
            const std::size_t dropped = applyPaste(edit, pastedText(key));
            if (edit.text != before) echo.show(edit);
            if (dropped > 0) console.beep();
            continue;
        }
        switch (applyKey(edit, key)) {
            case EditResult::Changed:
            case EditResult::Moved:
                echo.show(edit);
                break;
            case EditResult::Ignored:
                break;
            case EditResult::Refused:
                console.beep();
                break;
            case EditResult::Done:
                echo.toEnd(edit);
                console.lineEnd();
                return edit.text;
        }
    }
}

void prompt(Console& console, std::string_view text) {
    console.printRaw(text);
    console.printRaw("? ");
}

// A refused line: an empty row (the typed line has already been ended), the message, and
// the prompt again on the next row.
void redo(Console& console, bool overflow) {
    if (overflow) {
        console.lineEnd();
        console.print("Overflow");
    }
    console.lineEnd();
    console.print("Redo from start");
    console.lineEnd();
}

}  // namespace

double inputNumber(Console& console, std::string_view text) {
    for (;;) {
        prompt(console, text);
        const TypedNumber item = typedNumberItem(editLine(console));
        if (item.status == ItemStatus::Valid) return item.value;
        redo(console, item.status == ItemStatus::Overflow);
    }
}

std::string inputText(Console& console, std::string_view text) {
    for (;;) {
        prompt(console, text);
        if (std::optional<std::string> item = typedTextItem(editLine(console))) return *item;
        redo(console, false);
    }
}

std::string inputLine(Console& console) { return editLine(console); }

}  // namespace qv
