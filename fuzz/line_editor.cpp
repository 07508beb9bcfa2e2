// Typed keys through the line editor and its echo: whatever the keys, the line stays within
// 255 characters, the cursor within the line and the screen, and nothing is written outside
// the screen. Each input byte is a key; a 0 byte takes the next byte as a scan code. A Ctrl+C
// byte ends the keys there: the terminal ends the run on it, and the editor never sees it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/Console.hpp"
#include "platform/terminal/Keys.hpp"
#include "ui/LineEditor.hpp"
#include "ui/PromptedInput.hpp"

namespace {

struct OutOfKeys {};

struct ScriptTerminal : qv::TerminalDevice {
    std::vector<std::string> keys;
    std::size_t next = 0;
    void present(const qv::Screen&) override {}
    void invalidate() override {}
    void bell() override {}
    std::string pollKey() override { return next < keys.size() ? keys[next++] : std::string(); }
    std::string nextKey() override {
        if (next == keys.size()) throw OutOfKeys{};
        return keys[next++];
    }
    void enterGraphics() override {}
    void showGraphics(const qv::GraphicsScreen&) override {}
    void leaveGraphics() override {}
};

struct Silent : qv::Speaker {
    void play(double, double) override {}
};

struct StillClock : qv::Clock {
    qv::TimeOfDay timeOfDay() override { return {}; }
    qv::CalendarDate date() override { return {}; }
    double monotonicSeconds() override { return 0; }
    void sleepUntil(double) override {}
};

void check(const qv::Console& console) {
    if (console.row() < 1 || console.row() > qv::kRows || console.column() < 1 || console.column() > qv::kColumns)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ScriptTerminal terminal;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && i + 1 < size) {
            terminal.keys.push_back(std::string(1, '\0') + static_cast<char>(data[++i]));
        } else {
            terminal.keys.push_back(std::string(1, static_cast<char>(data[i])));
        }
        if (terminal.keys.back() == qv::kCtrlC) {
            terminal.keys.pop_back();
            break;
        }
    }

    // The model alone.
    qv::LineEdit edit;
    for (const std::string& key : terminal.keys) {
        qv::applyKey(edit, key);
        if (edit.text.size() > qv::kMaxLineLength || edit.cursor > edit.text.size()) __builtin_trap();
    }

    // The same keys through the console, starting from a place picked by the first byte.
    Silent speaker;
    StillClock clock;
    qv::Console console(terminal, speaker, clock);
    if (size > 0) console.locate(1 + data[0] % 25, 1 + data[0] % 80);
    try {
        for (;;) {
            const std::string line = qv::inputLine(console);
            if (line.size() > qv::kMaxLineLength) __builtin_trap();
            check(console);
        }
    } catch (const OutOfKeys&) {
    }
    check(console);
    return 0;
}
