#include "platform/terminal/TerminalReplies.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qv {
namespace {

TEST(TerminalReplies, EachReplyIsReadIntoItsFacts) {
    struct Case {
        const char* name;
        std::string reply;
        std::function<bool(const TerminalFacts&)> holds;
    };
    const Case cases[] = {
        {"device attributes with sixel", "\x1b[?62;4;22c", [](const TerminalFacts& f) { return f.sixel && f.attributeReplies == 1; }},
        {"device attributes without", "\x1b[?62;44;22c", [](const TerminalFacts& f) { return !f.sixel && f.attributeReplies == 1; }},
        {"4 as the class is no sixel", "\x1b[?4;1c", [](const TerminalFacts& f) { return !f.sixel; }},
        {"sixel scrolling reset", "\x1b[?80;2$y", [](const TerminalFacts& f) { return f.sixelScrolling == 2; }},
        {"sixel scrolling set", "\x1b[?80;1$y", [](const TerminalFacts& f) { return f.sixelScrolling == 1; }},
        {"another mode's report changes nothing", "\x1b[?25;1$y", [](const TerminalFacts& f) { return f.sixelScrolling == 0; }},
        {"cell size, height first", "\x1b[6;20;10t", [](const TerminalFacts& f) { return f.cellWidth == 10 && f.cellHeight == 20; }},
        {"text area, height first", "\x1b[4;500;800t",
         [](const TerminalFacts& f) { return f.textAreaWidth == 800 && f.textAreaHeight == 500; }},
        {"largest image", "\x1b[?2;0;1000;975S",
         [](const TerminalFacts& f) { return f.graphicsMaxWidth == 1000 && f.graphicsMaxHeight == 975; }},
        {"largest image refused: no size", "\x1b[?2;3;0S", [](const TerminalFacts& f) { return f.graphicsMaxWidth == 0; }},
        {"a colour in four digits, ended by ST", "\x1b]4;4;rgb:0000/0000/eeee\x1b\\",
         [](const TerminalFacts& f) { return f.colours[4] == Rgb{0, 0, 238} && f.coloursKnown == (1u << 4); }},
        {"a colour in two digits, ended by BEL", "\x1b]4;12;rgb:5c/5c/ff\a",
         [](const TerminalFacts& f) { return f.colours[12] == Rgb{92, 92, 255} && f.coloursKnown == (1u << 12); }},
        {"a colour rounded to the nearest, not cut", "\x1b]4;7;rgb:8000/0080/0081\a",
         [](const TerminalFacts& f) { return f.colours[7] == Rgb{128, 0, 1}; }},
        {"a colour in one digit", "\x1b]4;1;rgb:f/8/0\a",
         [](const TerminalFacts& f) { return f.colours[1] == Rgb{255, 136, 0}; }},
        {"a colour beyond the sixteen is read and left", "\x1b]4;200;rgb:ff/ff/ff\a",
         [](const TerminalFacts& f) { return f.coloursKnown == 0; }},
        {"a huge number is held", "\x1b[6;99999999;10t", [](const TerminalFacts& f) { return f.cellHeight == 65535; }},
        {"the Linux console's attributes", "\x1b[?6c", [](const TerminalFacts& f) { return f.consoleAttributes && !f.sixel; }},
        {"a VT220's are not the console's", "\x1b[?62;6c", [](const TerminalFacts& f) { return !f.consoleAttributes; }},
        {"a VT102's with more attributes are not the console's", "\x1b[?6;2c", [](const TerminalFacts& f) { return !f.consoleAttributes; }},
        {"kitty graphics answered", "\x1b_Gi=31;OK\x1b\\", [](const TerminalFacts& f) { return f.kittyGraphics; }},
        {"kitty graphics answered, the id after other keys", "\x1b_Ga=q,i=31;OK\x1b\\", [](const TerminalFacts& f) { return f.kittyGraphics; }},
        {"kitty graphics, an id that only begins with 31", "\x1b_Ga=q,i=311;OK\x1b\\", [](const TerminalFacts& f) { return !f.kittyGraphics; }},
        {"kitty graphics refused", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\", [](const TerminalFacts& f) { return !f.kittyGraphics; }},
        {"kitty graphics, another image's answer", "\x1b_Gi=3;OK\x1b\\", [](const TerminalFacts& f) { return !f.kittyGraphics; }},
        {"the version of kitty itself", "\x1bP>|kitty(0.26.5)\x1b\\", [](const TerminalFacts& f) { return f.kittyEdits; }},
        {"another terminal's version", "\x1bP>|Konsole 22.12.3\x1b\\", [](const TerminalFacts& f) { return !f.kittyEdits; }},
        {"a version that only mentions kitty", "\x1bP>|not-kitty(1)\x1b\\", [](const TerminalFacts& f) { return !f.kittyEdits; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalFacts facts;
        std::size_t used = 0;
        // A key typed right after it is not part of it.
        ASSERT_EQ(ReplyScan::Reply, readTerminalReply(c.reply + "x", used, facts));
        EXPECT_EQ(c.reply.size(), used);
        EXPECT_TRUE(c.holds(facts));
        // Every part of it short of the whole waits for the rest.
        for (std::size_t k = 1; k < c.reply.size(); ++k) {
            TerminalFacts part;
            std::size_t partUsed = 99;
            EXPECT_EQ(ReplyScan::Incomplete, readTerminalReply(c.reply.substr(0, k), partUsed, part)) << k;
            EXPECT_EQ(0u, partUsed);
        }
    }
}

TEST(TerminalReplies, KeysAreNoReplies) {
    const std::string keys[] = {
        "a", "\x1b[A", "\x1b[3~", "\x1b[1;2S", "\x1bOP", "\x1b[[A", "\x1b]x", "\x1b]4;1;hsl:1/2/3\a", "\x1b]4;1;rgb:1/2/3x",
        "\r", "\x1b_x",
        // An ESC inside a kitty answer ends it: what follows is keys, however the bytes came.
        "\x1b_Gi=31\x1bx;OK\x1b\\", "\x1b_Gi=31;O\x1bK\x1b\\",
    };
    for (const std::string& k : keys) {
        SCOPED_TRACE(k);
        TerminalFacts facts;
        std::size_t used = 99;
        const ReplyScan scan = readTerminalReply(k, used, facts);
        EXPECT_NE(ReplyScan::Reply, scan);
        EXPECT_EQ(0u, used);
        EXPECT_EQ(0, facts.attributeReplies);
        EXPECT_EQ(0u, facts.coloursKnown);
    }
    // A sequence that goes on far longer than any reply is keys, not a reply on its way.
    TerminalFacts facts;
    std::size_t used = 0;
    EXPECT_EQ(ReplyScan::NotAReply, readTerminalReply("\x1b[?" + std::string(200, '1'), used, facts));
    // The kitty answer may hold a long error message, but not one without end.
    EXPECT_EQ(ReplyScan::Reply, readTerminalReply("\x1b_Gi=31;" + std::string(300, 'E') + "\x1b\\", used, facts));
    EXPECT_EQ(ReplyScan::NotAReply, readTerminalReply("\x1b_Gi=31;" + std::string(400, 'E'), used, facts));
}

TEST(TerminalReplies, TextAreaFromTheBestSourceAtHand) {
    struct Case {
        const char* name;
        WindowSize window;
        TerminalFacts facts;
        TextArea expected;
    };
    TerminalFacts cell;
    cell.cellWidth = 10;
    cell.cellHeight = 20;
    TerminalFacts area;
    area.textAreaWidth = 1000;
    area.textAreaHeight = 600;
    TerminalFacts small = cell;
    small.graphicsMaxWidth = 700;
    small.graphicsMaxHeight = 2000;
    const TerminalFacts narrowArea{.textAreaWidth = 79, .textAreaHeight = 600};
    const TerminalFacts flatArea{.textAreaWidth = 1000, .textAreaHeight = 24};
    TerminalFacts giant;
    giant.cellWidth = 5000;
    giant.cellHeight = 5000;
    const Case cases[] = {
        {"window pixels with a border of 4", {80, 25, 484, 329}, {}, {480, 325, 318}},
        {"window pixels win over the replies", {100, 30, 1000, 600}, cell, {800, 500, 500}},
        {"the cell size reply", {80, 25, 0, 0}, cell, {800, 500, 486}},
        {"the text area reply over the window's cells", {100, 30, 0, 0}, area, {800, 500, 500}},
        {"one row more than 25: drawn whole", {80, 26, 0, 0}, cell, {800, 500, 500}},
        {"nothing known", {80, 25, 0, 0}, {}, {640, 350, 342}},
        {"pixels too few to mean anything", {80, 25, 40, 10}, {}, {640, 350, 342}},
        {"a text area narrower than its columns means nothing", {80, 25, 0, 0}, narrowArea, {640, 350, 342}},
        {"a text area lower than its rows means nothing", {80, 25, 0, 0}, flatArea, {640, 350, 342}},
        {"held to the largest image", {80, 25, 0, 0}, small, {700, 500, 486}},
        {"an absurd cell is held", {80, 25, 0, 0}, giant, {80 * 128, 25 * 256, 24 * 256 + 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, textAreaPixels(c.facts, c.window));
    }
}

}  // namespace
}  // namespace qv
