#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/Keys.hpp"
#include "support/rigs/TestRig.hpp"
#include "ui/LineEditor.hpp"
#include "ui/PromptedInput.hpp"

namespace qv {
namespace {

// Every case types its keys into inputLine at row 1, column 1: the returned line and its
// echo on row 1 must agree, and no key may leave a stale character behind.
TEST(LineEditorKeys, EachEditingKeyChangesTheLineAndItsEcho) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        std::string expected;
        int bells = 0;
    } const cases[] = {
        {"typed characters, lower case kept", {"a", "B", "c"}, "aBc"},
        {"Backspace removes the character before the cursor", {"a", "b", "c", kBackspace}, "ab"},
        {"DEL byte is Backspace too", {"a", "b", "c", "\x7f"}, "ab"},
        {"Backspace in the middle", {"a", "b", "c", kLeft, kBackspace}, "ac"},
        {"Backspace at the start does nothing", {"a", kHome, kBackspace}, "a"},
        {"Del removes the character at the cursor", {"a", "b", "c", kHome, kDel}, "bc"},
        {"Del at the end does nothing", {"a", "b", kDel}, "ab"},
        {"Left then typing inserts", {"a", "c", kLeft, "b"}, "abc"},
        {"Home then typing inserts at the start", {"b", "c", kHome, "a"}, "abc"},
        {"End goes back to the end", {"a", "b", kHome, kEnd, "c"}, "abc"},
        {"Right moves one on", {"a", "c", kHome, kRight, "b"}, "abc"},
        {"Right at the end stays", {"a", kRight, "b"}, "ab"},
        {"Left at the start stays", {kLeft, "a"}, "a"},
        {"Ins switches to overwriting", {"a", "b", "c", kHome, kIns, "x", "y"}, "xyc"},
        {"overwriting past the end extends the line", {"a", "b", kHome, kIns, "w", "x", "y", "z"}, "wxyz"},
        {"Ins twice inserts again", {"a", "b", kHome, kIns, kIns, "x"}, "xab"},
        {"Esc erases the whole line", {"a", "b", "c", "d", kEsc, "e"}, "e"},
        {"Tab fills blanks to the next multiple of 8", {"a", "b", kTab, "c"}, "ab      c"},
        {"Tab at a multiple of 8 gives eight blanks", {kTab, "x"}, "        x"},
        {"Tab in the middle inserts", {"a", "b", kHome, kTab}, "        ab"},
        {"Tab inserts while overwriting too", {"a", "b", "c", kHome, kRight, kIns, kTab, "x"}, "a       xc"},
        {"function and cursor keys without meaning beep", {"a", kF1, kUp, kDown, kPgUp, kF12, "b"}, "ab", 5},
        {"control characters without meaning beep", {"a", "\x01", "\x1a", "b"}, "ab", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRig rig;
        for (const std::string& key : c.keys) rig.typeKey(key);
        rig.typeKey(kEnter);
        EXPECT_EQ(c.expected, inputLine(rig.console));
        EXPECT_EQ(c.expected, rig.trimmedRow(1));
        EXPECT_EQ(c.bells, rig.terminal.bells);
        EXPECT_EQ(2, rig.console.row());  // the line end after Enter
        EXPECT_EQ(1, rig.console.column());
    }
}

TEST(LineEditorKeys, CursorFollowsTheMovementKeys) {
    TestRig rig;
    rig.console.locate(3, 10);
    rig.type("abcd");
    rig.typeKey(kLeft);
    rig.typeKey(kLeft);
    EXPECT_THROW(inputLine(rig.console), ScriptExhausted);
    EXPECT_EQ(3, rig.console.row());
    EXPECT_EQ(12, rig.console.column());
    rig.typeKey(kHome);
    EXPECT_THROW(inputLine(rig.console), ScriptExhausted);  // a fresh line at the cursor
    EXPECT_EQ(12, rig.console.column());
}

TEST(LineEditorInput, ReturnsBlanksCommasAndQuotesExactlyWithoutAPrompt) {
    TestRig rig;
    rig.typeLine("  a, \"b\" ,c  ");
    EXPECT_EQ("  a, \"b\" ,c  ", inputLine(rig.console));
    EXPECT_EQ("  a, \"b\" ,c", rig.trimmedRow(1));
    EXPECT_EQ(2, rig.console.row());
}

TEST(LineEditorInput, The256thCharacterBeepsAndTheLineKeeps255) {
    TestRig rig;
    rig.type(std::string(255, 'q'));
    rig.type("zz");
    rig.typeKey(kEnter);
    EXPECT_EQ(std::string(255, 'q'), inputLine(rig.console));
    EXPECT_EQ(2, rig.terminal.bells);
    // 255 characters from row 1 fill three rows and 15 columns of the fourth.
    EXPECT_EQ(std::string(15, 'q'), rig.trimmedRow(4));
    EXPECT_EQ(5, rig.console.row());
}

TEST(LineEditorInput, AFullLineStillTakesOverwritingAndEditing) {
    TestRig rig;
    rig.type(std::string(255, 'q'));
    rig.typeKey(kTab);  // would grow the line: refused whole
    rig.typeKey(kHome);
    rig.typeKey(kIns);
    rig.type("X");
    rig.typeKey(kEnter);
    const std::string line = inputLine(rig.console);
    EXPECT_EQ("X" + std::string(254, 'q'), line);
    EXPECT_EQ(1, rig.terminal.bells);
}

// A paste is typed, never pressed: its characters go in up to the line's room, the rest is
// dropped with one bell, and a line end inside it does not end the line.
TEST(LineEditorPaste, TypesThePasteUpToTheRoomAndPressesNoKey) {
    // The line before as its fields: g++ 12 takes a table holding a LineEdit for maybe
    // uninitialised.
    struct Case {
        const char* name;
        std::string before;
        std::size_t beforeCursor;
        bool insert;
        std::string paste;
        std::string text;
        std::size_t cursor, dropped;
    } const cases[] = {
        {"into an empty line", "", 0, true, "see 7 years", "see 7 years", 11, 0},
        {"at the cursor, inserting", "ab", 1, true, "XY", "aXYb", 3, 0},
        {"at the cursor, overwriting", "abcd", 1, false, "XY", "aXYd", 3, 0},
        {"line ends, tabs and Esc left out", "", 0, true, "a\r\nb\tc\x1b\x7f" "d", "abcd", 4, 0},
        {"up to the room", std::string(250, 'q'), 250, true, "1234567", std::string(250, 'q') + "12345", 255, 2},
        {"a full line takes nothing", std::string(255, 'q'), 0, true, "ab", std::string(255, 'q'), 0, 2},
        {"a full line still overwrites", std::string(255, 'q'), 0, false, "ab", "ab" + std::string(253, 'q'), 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineEdit edit{c.before, c.beforeCursor, c.insert};
        EXPECT_EQ(c.dropped, applyPaste(edit, c.paste));
        EXPECT_EQ(c.text, edit.text);
        EXPECT_EQ(c.cursor, edit.cursor);
    }
}

TEST(LineEditorPaste, APasteIsEchoedAndAnOverflowBeepsOnce) {
    TestRig rig;
    rig.type("ab");
    rig.typeKey(pasteKey("see https://example.org/doc 7 years ago\r"));
    rig.type("!");
    rig.typeKey(kEnter);
    EXPECT_EQ("absee https://example.org/doc 7 years ago!", inputLine(rig.console));
    EXPECT_EQ("absee https://example.org/doc 7 years ago!", rig.trimmedRow(1));
    EXPECT_EQ(0, rig.terminal.bells);

    TestRig full;
    full.type(std::string(250, 'q'));
    full.typeKey(pasteKey(std::string(300, 'p')));
    full.typeKey(kEnter);
    EXPECT_EQ(std::string(250, 'q') + std::string(5, 'p'), inputLine(full.console));
    EXPECT_EQ(1, full.terminal.bells);
}

TEST(LineEditorInput, TabNearTheLimitIsRefusedWhole) {
    LineEdit edit{std::string(250, 'a'), 250, true};
    EXPECT_EQ(EditResult::Refused, applyKey(edit, kTab));  // 6 blanks would make 256
    EXPECT_EQ(250u, edit.text.size());
    EXPECT_EQ(250u, edit.cursor);
    edit.text.resize(245);
    edit.cursor = 245;
    EXPECT_EQ(EditResult::Changed, applyKey(edit, kTab));
    EXPECT_EQ(std::string(245, 'a') + std::string(3, ' '), edit.text);
    EXPECT_EQ(248u, edit.cursor);
}

TEST(LineEditorEcho, WrapsAndScrollsAndFollowsItsStartUpTheScreen) {
    TestRig rig;
    rig.console.locate(1, 1);
    rig.console.print("top");
    rig.console.locate(24, 71);
    const std::string typed = "0123456789abcdefghij";  // 10 on row 24, 10 on the next row
    rig.type(typed);
    rig.typeKey(kHome);
    rig.type("X");
    rig.typeKey(kEnter);
    EXPECT_EQ("X" + typed, inputLine(rig.console));
    // Typing the 11th character scrolled once, the line end after Enter once more.
    EXPECT_EQ(2, rig.console.scrollCount());
    EXPECT_EQ(std::string(70, ' ') + "X012345678", rig.row(22));
    EXPECT_EQ("9abcdefghij", rig.trimmedRow(23));
    EXPECT_EQ("", rig.trimmedRow(24));
    EXPECT_EQ("", rig.trimmedRow(1));  // "top" scrolled away
    EXPECT_EQ(24, rig.console.row());
}

TEST(LineEditorEcho, ALineEndingInColumn80EndsWithoutAnEmptyRow) {
    TestRig rig;
    rig.typeLine(std::string(80, 'w'));
    EXPECT_EQ(std::string(80, 'w'), inputLine(rig.console));
    EXPECT_EQ(2, rig.console.row());
    EXPECT_EQ(1, rig.console.column());
}

TEST(LineEditorEcho, ShorteningAWrappedLineClearsTheSecondRow) {
    TestRig rig;
    rig.type(std::string(85, 'w'));
    rig.typeKey(kEsc);
    rig.type("v");
    rig.typeKey(kEnter);
    EXPECT_EQ("v", inputLine(rig.console));
    EXPECT_EQ("v", rig.trimmedRow(1));
    EXPECT_EQ("", rig.trimmedRow(2));
    EXPECT_EQ(2, rig.console.row());
}

// Ctrl+C is the terminal's: the run ends at the editor's wait, with "*Break*" where the
// cursor stands and the line as it was echoed; the editor itself writes nothing for it.
TEST(LineEditorBreak, CtrlCEndsTheRunAtTheCursorWithTheEchoAsItStands) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        std::string shownRow1;
    };
    const Case cases[] = {
        {"after the typed characters", {"a", "b"}, "ab*Break*"},
        {"the cursor moved back into the line", {"a", "b", "c", kLeft, kLeft}, "a*Break*"},
        {"nothing typed", {}, "*Break*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRig rig;
        for (const std::string& key : c.keys) rig.typeKey(key);
        rig.typeKey(kCtrlC);
        rig.type("z\r");  // never reached
        EXPECT_THROW(inputLine(rig.console), RunBroken);
        EXPECT_EQ(c.shownRow1, rig.shownRow(1));
        EXPECT_EQ("", rig.shownRow(2));
        EXPECT_EQ(0, rig.terminal.bells) << "Ctrl+C is no refused key";
        EXPECT_EQ(2u, rig.terminal.pending());
    }
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST(LineEditorEcho, AfterTextEndingInColumn80TheLineStartsOnTheNextRow) {
    {
        SCOPED_TRACE("typed line");
        TestRig rig;
        rig.console.print(std::string(80, '-'));
        rig.typeLine("ab");
        EXPECT_EQ("ab", inputLine(rig.console));
        EXPECT_EQ(std::string(80, '-'), rig.row(1));
        EXPECT_EQ("ab", rig.trimmedRow(2));
        EXPECT_EQ(3, rig.console.row());
    }
    {
        SCOPED_TRACE("empty line");
        TestRig rig;
        rig.console.print(std::string(80, '-'));
        rig.typeKey(kEnter);
        EXPECT_EQ("", inputLine(rig.console));
        EXPECT_EQ(2, rig.console.row());
    }
}

}  // namespace
}  // namespace qv
