#pragma once
#include <string>
#include <string_view>

#include "platform/terminal/Keys.hpp"
#include "support/fakes/FakeClock.hpp"
#include "support/fakes/FakeDrives.hpp"
#include "support/fakes/FakeSpeaker.hpp"
#include "support/fakes/FakeTerminal.hpp"
#include "support/files/FileBytes.hpp"
#include "ui/Console.hpp"
#include "ui/Session.hpp"

namespace qv {

// Everything a dialogue test needs: fake devices, drives over a fresh temporary directory
// (C:\, removed at destruction), the console on them and a session on the console. A test
// that needs a device of its own names it (a fake deriving from the usual one, constructible
// as the usual one is: the speaker from the clock); the rest stay the usual fakes.
//
//   TestRig rig;
//   rig.typeLine("12");               // keys 1, 2, Enter
//   rig.typeKey(kF1);
//   runKeyEntry(rig.session);         // EXPECT_THROW(..., ScriptExhausted) when it waits on
//   EXPECT_EQ("...", rig.trimmedRow(11));
//   EXPECT_EQ(rig.golden("keyentry_keyboard_entry"), rig.screenText());
//
//   TestRigWith<BellSnapshots> rig;   // the screen at each bell in rig.terminal.atBell
template <class Terminal = FakeTerminal, class Speaker = FakeSpeaker, class Drives = FakeDrives,
          class Clock = FakeClock>
struct TestRigWith {
    Terminal terminal;
    Clock clock;
    Speaker speaker{&clock};
    Drives drives;
    Console console{terminal, speaker, clock};
    Session session{console, drives, clock};

    // Keys: one per character; one key text; the characters followed by Enter.
    void type(std::string_view chars) { terminal.type(chars); }
    void typeKey(const std::string& key) { terminal.typeKey(key); }
    void typeLine(std::string_view chars) {
        terminal.type(chars);
        terminal.typeKey(kEnter);
    }

    // Row n (1..25) of the console's screen: all 80 characters, or without trailing blanks.
    std::string row(int n) const { return console.rowText(n); }
    std::string trimmedRow(int n) const { return trimmed(console.rowText(n)); }
    // Row n of what the terminal shows (after a broken run: what the user is left with),
    // without trailing blanks.
    std::string shownRow(int n) const { return rowOf(terminal.shown, n); }
    // Row n of a screen kept aside (at a tone, a write, a bell), without trailing blanks.
    static std::string rowOf(const Screen& screen, int n) {
        std::string text(kColumns, ' ');
        for (int c = 1; c <= kColumns; ++c) text[c - 1] = static_cast<char>(screen.at(n, c).ch);
        return trimmed(text);
    }

    // The whole screen as 25 lines without trailing blanks, each ending in "\n": the form of
    // the golden files.
    std::string screenText() const {
        std::string text;
        for (int r = 1; r <= kRows; ++r) text += trimmed(console.rowText(r)) + "\n";
        return text;
    }

    // The golden screen tests/data/golden/<name>.txt (test::fileBytes: a missing one fails).
    static std::string golden(std::string_view name) {
#ifdef QV_TEST_DATA
        return test::fileBytes(std::string(QV_TEST_DATA) + "/golden/" + std::string(name) + ".txt");
#else
        (void)name;
        return "";
#endif
    }

    static std::string trimmed(std::string text) {
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
};

using TestRig = TestRigWith<>;

}  // namespace qv
