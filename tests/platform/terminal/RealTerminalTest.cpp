#include "platform/terminal/RealTerminal.hpp"
#include "platform/terminal/TerminalIo.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <optional>
#include <vector>

#include "platform/graphics/BrailleRenderer.hpp"
#include "platform/graphics/HalfBlockRenderer.hpp"
#include "platform/graphics/KittyRenderer.hpp"
#include "platform/terminal/Keys.hpp"
#include "platform/terminal/Renderer.hpp"
#include "support/terminal/PseudoTerminal.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;

std::size_t occurrences(const std::string& s, const std::string& part, std::size_t from = 0) {
    std::size_t n = 0;
    for (auto at = s.find(part, from); at != std::string::npos; at = s.find(part, at + 1)) ++n;
    return n;
}

// Opens the terminal on the pseudo terminal while it plays the terminal's part: each round
// of questions ends with the device attributes question, and is answered with the next reply
// (an empty one, or none left: the terminal keeps silent).
std::unique_ptr<TerminalDevice> openAnsweringRounds(PseudoTerminal& pty, std::vector<std::string> replies) {
    const auto answered = static_cast<std::size_t>(
        std::count_if(replies.begin(), replies.end(), [](const std::string& r) { return !r.empty(); }));
    pty.answerAttributes(std::move(replies));
    std::string error;
    auto t = openTerminalOn(pty.slave, pty.slave, error);
    EXPECT_TRUE(t) << error;
    // The start is all read (its title ends with ST, as an image does), so what a test clears
    // afterwards holds none of it.
    if (t) {
        EXPECT_TRUE(pty.waitForOutput(std::string(kTakeTerminal) + "\x1b[0m\x1b[H\x1b[2J"));
    }
    // Every round that was answered was asked.
    EXPECT_GE(occurrences(pty.output(), "\x1b[c"), answered);
    return t;
}
std::unique_ptr<TerminalDevice> openAnswering(PseudoTerminal& pty, const std::string& reply) {
    return openAnsweringRounds(pty, {reply});
}

constexpr const char* kSixelAttributes = "\x1b[?62;4;22c";
constexpr const char* kTextAttributes = "\x1b[?1;2c";
constexpr const char* kKittyAnswer = "\x1b_Gi=31;OK\x1b\\";
const std::string kKittyAttributes = std::string(kKittyAnswer) + "\x1b[?62;c";

// The environment variable set for one scope, as it was afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A screen with a mark in each corner, drawn in colour 15 on 1.
GraphicsScreen markedScreen() {
    GraphicsScreen g;
    setGraphicsColours(g, 15, 1);
    clearGraphics(g);
    g.at(0, 0) = 15;
    g.at(639, 349) = 14;
    return g;
}

// The raster attributes of the last sixel image written after `from`: "width;height", or "".
std::string lastImageSize(const std::string& out, std::size_t from = 0) {
    const auto at = out.rfind("\x1bP0;1;0q\"1;1;");
    if (at == std::string::npos || at < from) return "";
    const auto start = at + std::string("\x1bP0;1;0q\"1;1;").size();
    const auto end = out.find('#', start);
    return end == std::string::npos ? "" : out.substr(start, end - start);
}

// Whether a whole sixel image was written after `from` (a reply's terminator alone is not one).
bool imageWritten(const std::string& out, std::size_t from = 0) {
    const auto at = out.find("\x1bP", from);
    return at != std::string::npos && out.find("\x1b\\", at) != std::string::npos;
}

bool hasBraille(const std::string& out) { return out.find("\xe2\xa0") != std::string::npos || out.find("\xe2\xa3") != std::string::npos; }

TEST(RealTerminal, RefusesWhatIsNotATerminal) {
    int p[2];
    ASSERT_EQ(0, ::pipe(p));
    std::string error;
    EXPECT_EQ(nullptr, openTerminalOn(p[0], p[1], error));
    EXPECT_NE(std::string::npos, error.find("must both be a terminal")) << error;
    EXPECT_EQ(std::string::npos, error.find('\n'));
    ::close(p[0]);
    ::close(p[1]);
}

TEST(RealTerminal, GraphicsAreSixelWhereTheDeviceAttributesListIt) {
    struct Case { const char* name; std::string reply; bool sixel; };
    const Case cases[] = {
        {"lists 4", "\x1b[?63;1;2;4;6c", true},
        {"4 alone after the class", "\x1b[?62;4c", true},
        {"no 4 (44 is not 4)", "\x1b[?62;44;22c", false},
        {"no reply", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PseudoTerminal pty;
        auto t = openAnsweringRounds(pty, {c.reply, c.sixel ? kSixelAttributes : ""});
        ASSERT_TRUE(t);
        // Only a terminal with sixel images is asked more than its attributes.
        EXPECT_EQ(c.sixel, pty.output().find("\x1b[?80$p") != std::string::npos);
        pty.clearOutput();
        t->enterGraphics();
        t->showGraphics(markedScreen());
        if (c.sixel) {
            EXPECT_TRUE(pty.waitForOutput("\x1b\\"));
            EXPECT_LT(pty.output().find("\x1b[?80h"), pty.output().find("\x1bP")) << "sixel scrolling off first";
            EXPECT_FALSE(hasBraille(pty.output()));
        } else {
            EXPECT_TRUE(pty.waitForOutput(renderBraille(markedScreen())));
            EXPECT_EQ(std::string::npos, pty.output().find("\x1bP"));
            EXPECT_EQ(std::string::npos, pty.output().find("\x1b[?80"));
        }
        t->leaveGraphics();
    }
}

TEST(RealTerminal, KeysTypedDuringTheQueryAreKept) {
    PseudoTerminal pty;
    auto t = openAnsweringRounds(pty, {"y\x1b[?62;4cn", "\x1b[?80;2$yq\x1b]4;1;rgb:cd/00/00\x1b\\\x1b[?62;4c"});
    ASSERT_TRUE(t);
    EXPECT_EQ("y", t->nextKey());
    EXPECT_EQ("n", t->nextKey());
    EXPECT_EQ("q", t->nextKey());
    EXPECT_EQ("", t->pollKey());
}

TEST(RealTerminal, ThePictureIsChosenByTheRepliesBestFirst) {
    enum Kind { Kitty, Sixel, HalfBlocks, Braille };
    struct Case {
        const char* name;
        std::string reply;
        const char* term;
        const char* forced;
        Kind kind;
        bool kittyAsked = true;
    };
    const Case cases[] = {
        {"kitty answered", kKittyAttributes, "xterm-kitty", nullptr, Kitty},
        {"kitty and sixel: kitty first", std::string(kKittyAnswer) + kSixelAttributes, "xterm", nullptr, Kitty},
        {"not answered", "\x1b[?62;22c", "xterm", nullptr, Braille},
        {"refused", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;c", "xterm", nullptr, Braille},
        {"garbled", "\x1b_Gi=31;OK\x1b[?62;c", "xterm", nullptr, Braille},
        {"sixel only", kSixelAttributes, "xterm", nullptr, Sixel},
        {"the Linux console by name: not asked", "\x1b[?6c", "linux", nullptr, HalfBlocks, false},
        {"the Linux console by its attributes", "\x1b[?6c", "vt100", nullptr, HalfBlocks},
        {"forced sixel", "\x1b[?62;22c", "xterm", "sixel", Sixel},
        {"forced braille over kitty", kKittyAttributes, "xterm-kitty", "braille", Braille},
        {"forced half blocks", kKittyAttributes, "xterm-kitty", "halfblocks", HalfBlocks},
        {"forced kitty", "\x1b[?62;22c", "xterm", "kitty", Kitty},
        {"an unknown forced kind is no force", kSixelAttributes, "xterm", "pixels", Sixel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnvironment term("TERM", c.term);
        const ScopedEnvironment forced("QUENVARLITH_GRAPHICS", c.forced);
        PseudoTerminal pty;
        const bool images = c.kind == Kitty || c.kind == Sixel;
        auto t = openAnsweringRounds(pty, {c.reply, images ? kSixelAttributes : ""});
        ASSERT_TRUE(t);
        EXPECT_EQ(c.kittyAsked, pty.output().find("\x1b_Gi=31,s=1,v=1,a=q") != std::string::npos);
        const bool announced = c.reply.starts_with(kKittyAnswer) || c.reply.find(";4;") != std::string::npos;
        const bool forcedImages = c.forced && (std::string(c.forced) == "sixel" || std::string(c.forced) == "kitty");
        EXPECT_EQ(announced || forcedImages, pty.output().find("\x1b[16t") != std::string::npos)
            << "asked more only where images are shown or forced";
        pty.clearOutput();
        t->enterGraphics();
        t->showGraphics(markedScreen());
        const std::string frameEnd = c.kind == Braille ? renderBraille(markedScreen())
                                     : c.kind == HalfBlocks ? renderHalfBlocks(markedScreen())
                                                            : "\x1b\\";
        ASSERT_TRUE(pty.waitForOutput(frameEnd));
        const std::string out = pty.output();
        EXPECT_EQ(c.kind == Kitty, out.find("\x1b_Ga=T,f=24") != std::string::npos);
        EXPECT_EQ(c.kind == Sixel, out.find("\x1bP0;1;0q") != std::string::npos);
        t->leaveGraphics();
    }
}

TEST(RealTerminal, AKittyAnswerAfterTheWaitIsNoKeyAndChangesNothing) {
    PseudoTerminal pty;
    auto t = openAnswering(pty, kTextAttributes);
    ASSERT_TRUE(t);
    pty.type(std::string(kKittyAnswer) + "k");
    EXPECT_EQ("k", t->nextKey());
    pty.clearOutput();
    t->enterGraphics();
    t->showGraphics(markedScreen());
    EXPECT_TRUE(pty.waitForOutput(renderBraille(markedScreen())));
    EXPECT_EQ(std::string::npos, pty.output().find("\x1b_G"));
    t->leaveGraphics();
}

TEST(RealTerminal, AFrameIsSentOnlyWhenItLooksDifferent) {
    for (const bool kitty : {true, false}) {
        SCOPED_TRACE(kitty ? "kitty" : "sixel");
        PseudoTerminal pty(80, 25, 640, 400);
        auto t = openAnsweringRounds(pty, {kitty ? kKittyAttributes : kSixelAttributes, kSixelAttributes});
        ASSERT_TRUE(t);
        pty.clearOutput();
        t->enterGraphics();
        GraphicsScreen g = markedScreen();
        t->showGraphics(g);
        const std::string frameStart = kitty ? "\x1b_Ga=T" : "\x1bP0;1;0q";
        // Frames written, each ended (the image, then the cursor hidden again) before the output
        // is: a kitty frame of a small change edits the shown image (one rectangle here) in
        // place of sending it whole.
        const auto frames = [&](std::size_t n) {
            return [&, n](const std::string& out) {
                const std::size_t sent = occurrences(out, frameStart) + (kitty ? occurrences(out, "\x1b_Ga=f,r=1,") : 0);
                return sent == n && out.ends_with("\x1b\\\x1b[?25l");
            };
        };
        ASSERT_TRUE(pty.waitForOutput(frames(1)));
        // The same pixels again, with another world window and cursor: nothing is sent. The
        // bell after it shows everything before it has been written.
        setWorldWindow(g, 0, 0, 17, 500);
        locateGraphics(g, 3, 3);
        pty.clearOutput();
        t->showGraphics(g);
        t->bell();
        ASSERT_TRUE(pty.waitForOutput("\a"));
        EXPECT_EQ("\a", pty.output());
        // A pixel, a text cell, a colour each make a frame.
        pty.clearOutput();
        g.at(5, 5) = 14;
        t->showGraphics(g);
        ASSERT_TRUE(pty.waitForOutput(frames(1)));
        printGraphics(g, "7");
        t->showGraphics(g);
        ASSERT_TRUE(pty.waitForOutput(frames(2)));
        g.background = 0;
        t->showGraphics(g);
        ASSERT_TRUE(pty.waitForOutput(frames(3)));
        // A resize and a colour reply draw the frame again on their own.
        pty.resize(100, 30, 1000, 600);
        ::raise(SIGWINCH);
        ASSERT_TRUE(pty.waitForOutput(frames(4)));
        // (Another blue than the usual default: a kitty frame that would look the same is not sent.)
        pty.type("\x1b]4;4;rgb:0000/0000/aaaa\x1b\\");
        ASSERT_TRUE(pty.waitForOutput(frames(5)));
        // Left and entered again: the window was cleared, so the same pixels are a frame again.
        t->leaveGraphics();
        t->enterGraphics();
        pty.clearOutput();
        t->showGraphics(g);
        ASSERT_TRUE(pty.waitForOutput(frames(1))) << "the picture entered again was not drawn";
        // Entered again without leaving: the window is cleared all the same, so drawn again.
        t->enterGraphics();
        pty.clearOutput();
        t->showGraphics(g);
        ASSERT_TRUE(pty.waitForOutput(frames(1))) << "the picture entered twice was not drawn";
        t->leaveGraphics();
    }
}

TEST(RealTerminal, TheKittyImageIsDeletedOnEveryWayOutOfTheGraphics) {
    for (const char* way : {"left", "closed while shown", "too small"}) {
        SCOPED_TRACE(way);
        PseudoTerminal pty(80, 25, 640, 400);
        auto t = openAnswering(pty, kKittyAttributes);
        ASSERT_TRUE(t);
        t->enterGraphics();
        t->showGraphics(markedScreen());
        ASSERT_TRUE(pty.waitForOutput("\x1b\\"));
        pty.clearOutput();
        const std::string way_ = way;
        if (way_ == "left") {
            t->leaveGraphics();
        } else if (way_ == "closed while shown") {
            t.reset();
        } else {
            pty.resize(70, 20);
            ::raise(SIGWINCH);
            ASSERT_TRUE(pty.waitForOutput("at least 80 x 25"));
        }
        ASSERT_TRUE(pty.waitForOutput(std::string(kKittyDelete)));
        if (way_ == "too small") {
            EXPECT_LT(pty.output().find(kKittyDelete), pty.output().find("at least 80 x 25"));
            // Grown again: the picture again.
            pty.clearOutput();
            pty.resize(80, 25, 640, 400);
            ::raise(SIGWINCH);
            ASSERT_TRUE(pty.waitForOutput("\x1b_Ga=T"));
        }
    }
}

TEST(RealTerminal, SixelImageCoversTheTextAreaInTheTerminalsColours) {
    struct Case {
        const char* name;
        int columns, rows, pixelWidth, pixelHeight;  // the window as the kernel knows it
        std::string replies;                          // to the questions after the attributes
        std::string size;                             // the image
    };
    const Case cases[] = {
        {"the window's pixels, with a border", 80, 25, 484, 329, "", "480;325"},
        {"a larger window's pixels", 100, 30, 1804, 1174, "", "1440;975"},
        {"the cell size reply", 80, 25, 0, 0, "\x1b[6;20;10t", "800;500"},
        {"the text area reply", 100, 30, 0, 0, "\x1b[4;600;1000t", "800;500"},
        {"nothing known", 80, 25, 0, 0, "", "640;350"},
        {"held to the largest image", 80, 25, 1444, 979, "\x1b[?2;0;1000;1000S", "1000;975"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PseudoTerminal pty(c.columns, c.rows, c.pixelWidth, c.pixelHeight);
        // Colour 4 (the text screen's blue) is told; the others are the usual defaults.
        auto t = openAnsweringRounds(pty, {kSixelAttributes, c.replies + "\x1b]4;4;rgb:1010/2020/8080\x1b\\" + kSixelAttributes});
        ASSERT_TRUE(t);
        pty.clearOutput();
        t->enterGraphics();
        t->showGraphics(markedScreen());
        ASSERT_TRUE(pty.waitForOutput("\x1b\\"));
        const std::string out = pty.output();
        EXPECT_EQ(c.size, lastImageSize(out));
        // PC blue is ANSI 4: its register has the colour the terminal told; PC 15 has the default white.
        EXPECT_NE(std::string::npos, out.find("#1;2;6;13;50#")) << out.substr(0, 300);
        EXPECT_NE(std::string::npos, out.find("#15;2;100;100;100")) << out.substr(0, 300);
        // One margin colour: the window is cleared before the image in the terminal's own
        // colours, as it is for the text screen, never in the picture's background.
        const auto cleared = out.find("\x1b[0m\x1b[2J");
        EXPECT_NE(std::string::npos, cleared);
        EXPECT_LT(cleared, out.find("\x1bP"));
        EXPECT_EQ(std::string::npos, out.find("\x1b[0;44m\x1b[2J"));
        t->leaveGraphics();
    }
}

// Where the terminal has direct colour (or it is chosen by hand) the text and the picture have
// the PC's own colours, whatever the terminal's palette says; elsewhere its palette entries.
TEST(RealTerminal, ExactColoursForTheTextAndThePictureAlike) {
    struct Case {
        const char* name;
        const char* colorterm;
        const char* chosen;
        bool exact;
    };
    const Case cases[] = {
        {"truecolor", "truecolor", nullptr, true},
        {"24bit", "24bit", nullptr, true},
        {"no direct colour", nullptr, nullptr, false},
        {"another COLORTERM", "yes", nullptr, false},
        {"chosen exact", nullptr, "exact", true},
        {"chosen terminal", "truecolor", "terminal", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnvironment colorterm("COLORTERM", c.colorterm);
        const ScopedEnvironment chosen("QUENVARLITH_COLOURS", c.chosen);
        for (const bool sixel : {false, true}) {
            SCOPED_TRACE(sixel ? "sixel" : "braille");
            PseudoTerminal pty;
            // The terminal tells a blue of its own theme; the exact colours do not take it.
            const std::string told = "\x1b]4;4;rgb:1010/2020/8080\x1b\\";
            auto t = sixel ? openAnsweringRounds(pty, {kSixelAttributes, told + kSixelAttributes})
                           : openAnswering(pty, kTextAttributes);
            ASSERT_TRUE(t);
            Screen s;
            s.at(1, 1) = Cell{'Y', 14, 1};
            pty.clearOutput();
            t->present(s);
            EXPECT_TRUE(pty.waitForOutput("Y"));
            EXPECT_EQ(c.exact, pty.output().find("38;2;255;255;85;48;2;0;0;170m") != std::string::npos) << pty.output();
            EXPECT_EQ(!c.exact, pty.output().find("93;44m") != std::string::npos) << pty.output();
            pty.clearOutput();
            t->enterGraphics();
            t->showGraphics(markedScreen());
            if (sixel) {
                ASSERT_TRUE(pty.waitForOutput("\x1b\\"));
                EXPECT_EQ(c.exact, pty.output().find("#1;2;0;0;67#") != std::string::npos) << pty.output().substr(0, 300);
                EXPECT_EQ(!c.exact, pty.output().find("#1;2;6;13;50#") != std::string::npos) << pty.output().substr(0, 300);
            } else {
                EXPECT_TRUE(pty.waitForOutput(renderBraille(markedScreen(), c.exact ? ColourForm::Exact : ColourForm::Palette)));
                EXPECT_EQ(c.exact, pty.output().find("38;2;255;255;255;48;2;0;0;170m") != std::string::npos);
            }
            t->leaveGraphics();
        }
    }
}

// The monochrome answer's colours (1 on 0) are shown as a monochrome display showed them:
// underlined normal text, and the picture in one colour on black.
TEST(RealTerminal, MonochromeTextIsUnderlinedAndThePictureInOneColour) {
    PseudoTerminal pty;
    auto t = openAnswering(pty, kTextAttributes);
    ASSERT_TRUE(t);
    t->setMonochrome(true);
    Screen s;
    s.at(1, 1) = Cell{'M', 1, 0};
    pty.clearOutput();
    t->present(s);
    EXPECT_TRUE(pty.waitForOutput("\x1b[0;4;37;40mM"));
    EXPECT_EQ(std::string::npos, pty.output().find("34;40m")) << "blue on black";
    GraphicsScreen g;
    setGraphicsColours(g, 1, 0);
    clearGraphics(g);
    g.at(0, 0) = 1;
    pty.clearOutput();
    t->enterGraphics();
    t->showGraphics(g);
    EXPECT_TRUE(pty.waitForOutput("\x1b[0;37;40m"));
    EXPECT_EQ(std::string::npos, pty.output().find("\x1b[0;34;40m")) << "the picture in blue";
    t->leaveGraphics();
}

// Whether the cursor shows at the end of the output on a terminal that shows it again after
// every image, as mlterm does after a sixel image (its box then stands over the picture).
bool cursorShowsAfterImages(const std::string& out) {
    bool shown = true;
    for (std::size_t at = 0; at < out.size(); ++at) {
        if (out.compare(at, 6, "\x1b[?25l") == 0) shown = false;
        else if (out.compare(at, 6, "\x1b[?25h") == 0) shown = true;
        else if (out.compare(at, 2, "\x1bP") == 0 || out.compare(at, 3, "\x1b_G") == 0) {
            const std::size_t end = out.find("\x1b\\", at);
            if (end == std::string::npos) break;
            shown = true;
            at = end + 1;
        }
    }
    return shown;
}

TEST(RealTerminal, TheCursorIsHiddenOverThePictureAfterEveryImage) {
    for (const bool kitty : {false, true}) {
        SCOPED_TRACE(kitty ? "kitty" : "sixel");
        PseudoTerminal pty;
        auto t = kitty ? openAnsweringRounds(pty, {kKittyAttributes, kSixelAttributes})
                       : openAnsweringRounds(pty, {kSixelAttributes, kSixelAttributes});
        ASSERT_TRUE(t);
        pty.clearOutput();
        t->enterGraphics();
        t->showGraphics(markedScreen());
        GraphicsScreen next = markedScreen();
        next.at(320, 175) = 14;
        t->showGraphics(next);
        ASSERT_TRUE(pty.waitForOutput([](const std::string& out) { return occurrences(out, "\x1b[?25l") >= 3; }));
        EXPECT_FALSE(cursorShowsAfterImages(pty.output()));
        t->leaveGraphics();
    }
}

TEST(RealTerminal, LeavingTheGraphicsPutsSixelScrollingBackAsItWas) {
    struct Case { const char* name; std::string report; std::string after; };
    const Case cases[] = {
        {"found on (reset)", "\x1b[?80;2$y", "\x1b[?80l"},
        {"found off (set)", "\x1b[?80;1$y", "\x1b[?80h"},
        {"permanently set", "\x1b[?80;3$y", "\x1b[?80h"},
        {"not told: on, as terminals start", "", "\x1b[?80l"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool leaveFirst : {true, false}) {
            SCOPED_TRACE(leaveFirst ? "left" : "closed while shown");
            PseudoTerminal pty;
            auto t = openAnsweringRounds(pty, {kSixelAttributes, c.report + kSixelAttributes});
            ASSERT_TRUE(t);
            pty.clearOutput();
            t->enterGraphics();
            t->showGraphics(markedScreen());
            ASSERT_TRUE(pty.waitForOutput("\x1b\\"));
            pty.clearOutput();
            if (leaveFirst) {
                t->leaveGraphics();
                // The picture is cleared and the mode put back, and nothing else.
                EXPECT_TRUE(pty.waitForOutput("\x1b[0m\x1b[2J" + c.after));
                pty.clearOutput();
                t.reset();
                EXPECT_TRUE(pty.waitForOutput("\x1b[25;1H"));
                EXPECT_EQ(std::string::npos, pty.output().find("\x1b[?80")) << "undone twice";
            } else {
                t.reset();  // the last way out while the picture shows
                EXPECT_TRUE(pty.waitForOutput("\x1b[25;1H"));
                const std::string out = pty.output();
                const auto undone = out.find("\x1b[0m\x1b[2J" + c.after);
                EXPECT_NE(std::string::npos, undone);
                EXPECT_LT(undone, out.find("\x1b[?25h")) << "before the terminal is given back";
            }
        }
    }
}

TEST(RealTerminal, ResizeDrawsTheGraphicsAgainAndKeysAtTheMessageAreDropped) {
    for (const bool sixel : {true, false}) {
        SCOPED_TRACE(sixel ? "sixel" : "braille");
        PseudoTerminal pty(80, 25, 640, 400);
        auto t = openAnsweringRounds(pty, {sixel ? kSixelAttributes : kTextAttributes, sixel ? kSixelAttributes : ""});
        ASSERT_TRUE(t);
        Screen text;
        text.at(3, 3).ch = 'T';
        t->present(text);
        ASSERT_TRUE(pty.waitForOutput("T"));
        pty.clearOutput();
        t->enterGraphics();
        t->showGraphics(markedScreen());
        const std::string frameEnd = sixel ? "\x1b\\" : renderBraille(markedScreen());
        ASSERT_TRUE(pty.waitForOutput(frameEnd));

        // Larger: the picture again, at the new size, and not the text screen.
        pty.clearOutput();
        pty.resize(100, 30, 1000, 600);
        ::raise(SIGWINCH);  // the pseudo terminal is not ours to signal us; do it in its place
        ASSERT_TRUE(pty.waitForOutput(frameEnd));
        if (sixel) {
            EXPECT_EQ("800;500", lastImageSize(pty.output()));
        }
        EXPECT_EQ(std::string::npos, pty.output().find('T')) << "the text screen came back";

        // Too small: the message; keys typed at it are dropped; grown: the picture again.
        pty.clearOutput();
        pty.resize(70, 20, 700, 400);
        ::raise(SIGWINCH);
        ASSERT_TRUE(pty.waitForOutput("at least 80 x 25"));
        pty.clearOutput();
        pty.type("ab");
        ASSERT_TRUE(pty.waitForOutput("\a\a")) << "each dropped key rings the bell";
        pty.clearOutput();
        pty.resize(80, 25, 640, 400);
        ::raise(SIGWINCH);
        ASSERT_TRUE(pty.waitForOutput(frameEnd));
        EXPECT_EQ(std::string::npos, pty.output().find('T'));
        pty.type("c");
        EXPECT_EQ("c", t->nextKey()) << "a key typed at the message was kept";
        t->leaveGraphics();
    }
}

TEST(RealTerminal, SizeRepliesAfterAResizeDrawThePictureAgain) {
    // A terminal that tells no pixels with the window's size is asked its cell size again.
    PseudoTerminal pty;
    auto t = openAnsweringRounds(pty, {kSixelAttributes, std::string("\x1b[6;16;8t") + kSixelAttributes});
    ASSERT_TRUE(t);
    pty.clearOutput();
    t->enterGraphics();
    t->showGraphics(markedScreen());
    ASSERT_TRUE(pty.waitForOutput("\x1b\\"));
    EXPECT_EQ("640;400", lastImageSize(pty.output()));
    pty.clearOutput();
    pty.resize(90, 25);
    ::raise(SIGWINCH);
    ASSERT_TRUE(pty.waitForOutput("\x1b[16t"));
    const std::size_t asked = pty.output().size();
    pty.type("\x1b[6;20;10t");
    ASSERT_TRUE(pty.waitForOutput([&](const std::string& out) { return lastImageSize(out, asked) == "800;500"; }));
    EXPECT_EQ("", t->pollKey()) << "the reply is no key";
    t->leaveGraphics();
}

TEST(RealTerminal, LateColourRepliesDrawThePictureAgain) {
    // Colours told after the picture is up change it: a new value, and also a first answer of
    // black for a colour that was drawn from the defaults until then.
    struct Case {
        const char* name;
        const char* reply;
    } const kCases[] = {
        {"a colour told anew", "\x1b]4;4;rgb:0000/0000/eeee\x1b\\"},
        {"black for a colour not told before", "\x1b]4;1;rgb:0000/0000/0000\x1b\\"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        PseudoTerminal pty;
        auto t = openAnsweringRounds(pty, {kSixelAttributes});
        ASSERT_TRUE(t);
        t->enterGraphics();
        t->showGraphics(markedScreen());
        ASSERT_TRUE(pty.waitForOutput([](const std::string& out) { return imageWritten(out); }));
        const std::size_t replied = pty.output().size();
        pty.type(c.reply);
        EXPECT_TRUE(pty.waitForOutput([&](const std::string& out) { return imageWritten(out, replied); }))
            << "the picture was not drawn again";
        EXPECT_EQ("", t->pollKey()) << "the reply is no key";
        t->leaveGraphics();
    }
}

TEST(RealTerminal, DeliversDecodedKeysInOrder) {
    PseudoTerminal pty;
    auto t = openAnswering(pty, kTextAttributes);
    ASSERT_TRUE(t);
    EXPECT_EQ("", t->pollKey());
    pty.type("a\x1b[A\x1b[21~\r\x7f");
    EXPECT_EQ("a", t->nextKey());
    EXPECT_EQ(kUp, t->nextKey());
    EXPECT_EQ(kF10, t->nextKey());
    EXPECT_EQ(kEnter, t->nextKey());
    EXPECT_EQ(kBackspace, t->nextKey());
    // A lone Esc is told apart by the silence after it.
    pty.type("\x1b");
    EXPECT_EQ(kEsc, t->nextKey());
    // A sequence split across two writes is still one key.
    pty.type("\x1b[");
    pty.type("3~");
    EXPECT_EQ(kDel, t->nextKey());
    // pollKey hands out a waiting key once the reader has queued it.
    pty.type("z");
    std::string polled;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (polled.empty() && std::chrono::steady_clock::now() < deadline) polled = t->pollKey();
    EXPECT_EQ("z", polled);
    EXPECT_EQ("", t->pollKey());
}

// Bracketed paste is on while the program runs and off once it has ended; what is pasted
// arrives as one paste, even cut in pieces across writes, never as the keys it holds.
TEST(RealTerminal, APasteArrivesAsOnePasteAndNeverAsKeys) {
    PseudoTerminal pty;
    {
        auto t = openAnswering(pty, kTextAttributes);
        ASSERT_TRUE(t);
        EXPECT_TRUE(pty.waitForOutput("\x1b[?2004h"));
        pty.type("a\x1b[200~see https://example.org/doc 7 y\x1b[A\r");
        pty.type("ears caf\xc3\xa9\x1b[20");
        pty.type("1~b");
        EXPECT_EQ("a", t->nextKey());
        EXPECT_EQ(pasteKey("see https://example.org/doc 7 y\x1b[A\rears caf\x82"), t->nextKey());
        EXPECT_EQ("b", t->nextKey());
        // A paste whose end never comes ends after a silence; the keys after it are keys.
        pty.type("\x1b[200~lost");
        EXPECT_EQ(pasteKey("lost"), t->nextKey());
        pty.type("c");
        EXPECT_EQ("c", t->nextKey());
        pty.clearOutput();
    }
    EXPECT_TRUE(pty.waitForOutput("\x1b[?2004l"));
}

TEST(RealTerminal, RefusedCharacterRingsTheBellAndDeliversNothing) {
    PseudoTerminal pty;
    auto t = openAnswering(pty, kTextAttributes);
    ASSERT_TRUE(t);
    pty.clearOutput();
    pty.type("\xe2\x82\xac" "b");  // the euro sign has no code page 437 byte
    EXPECT_EQ("b", t->nextKey());
    EXPECT_TRUE(pty.waitForOutput("\a"));
}

TEST(RealTerminal, PresentWritesTheChangesAndRestoreLeavesTheScreen) {
    PseudoTerminal pty;
    termios before{};
    ASSERT_EQ(0, ::tcgetattr(pty.slave, &before));
    {
        auto t = openAnswering(pty, kTextAttributes);
        ASSERT_TRUE(t);
        termios raw{};
        ASSERT_EQ(0, ::tcgetattr(pty.slave, &raw));
        EXPECT_EQ(0u, raw.c_lflag & (ICANON | ECHO | ISIG));
        // The screen is cleared, never switched to the alternate screen.
        EXPECT_TRUE(pty.waitForOutput("\x1b[2J"));
        EXPECT_EQ(std::string::npos, pty.output().find("\x1b[?1049h"));

        Screen first;
        first.at(1, 1).ch = 'Q';
        pty.clearOutput();
        t->present(first);
        const std::string full = renderChanges(unknownScreen(), first);
        EXPECT_TRUE(pty.waitForOutput(full));

        Screen second = first;
        second.at(3, 5).ch = 'x';
        pty.clearOutput();
        t->present(second);
        EXPECT_TRUE(pty.waitForOutput(renderChanges(first, second)));

        // After invalidate the next frame draws everything again.
        t->invalidate();
        pty.clearOutput();
        t->present(second);
        EXPECT_TRUE(pty.waitForOutput(renderChanges(unknownScreen(), second)));

        pty.clearOutput();
    }
    // Closing restores the modes and leaves the cursor shown, below the screen.
    EXPECT_TRUE(pty.waitForOutput("\x1b[0m\x1b[?25h\x1b[25;1H\r\n"));
    EXPECT_EQ(std::string::npos, pty.output().find("\x1b[2J"));
    termios after{};
    ASSERT_EQ(0, ::tcgetattr(pty.slave, &after));
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    EXPECT_EQ(before.c_iflag, after.c_iflag);
    EXPECT_EQ(before.c_oflag, after.c_oflag);
    // A second restore does nothing.
    pty.clearOutput();
    restoreRealTerminal();
    // Output on one terminal keeps its order: anything the restore wrote comes before this.
    ASSERT_EQ(3, ::write(pty.slave, "END", 3));
    EXPECT_TRUE(pty.waitForOutput("END"));
    EXPECT_EQ("END", pty.output());
}

TEST(RealTerminal, TooSmallTerminalWaitsUntilItHasGrown) {
    PseudoTerminal pty(79, 25);
    auto t = openAnswering(pty, kTextAttributes);
    ASSERT_TRUE(t);
    EXPECT_TRUE(pty.waitForOutput("at least 80 x 25"));
    // Its size ends the first row, broken between words: "79 x", then "25)." below.
    EXPECT_TRUE(pty.waitForOutput("this one is 79 x\x1b[2;1H25)."));
    Screen s;
    s.at(2, 2).ch = 'M';
    auto presented = std::async(std::launch::async, [&] { t->present(s); });
    EXPECT_EQ(std::future_status::timeout, presented.wait_for(100ms)) << "drew on a terminal too small";
    pty.clearOutput();
    pty.resize(80, 25);
    ::raise(SIGWINCH);  // the pseudo terminal is not ours to signal us; do it in its place
    ASSERT_EQ(std::future_status::ready, presented.wait_for(5s));
    EXPECT_TRUE(pty.waitForOutput([](const std::string& out) {
        return out.find("\x1b[2J") != std::string::npos && out.find('M') != std::string::npos;
    }));
}


// The ways a run ends on the terminal (Ctrl+C, a termination signal) end the process, so they
// run in a child of the test (a death test): the child opens the terminal, follows a model
// screen that is ahead of what was presented, and is ended; the test reads what it wrote.
class EndOfTheRun : public ::testing::Test {
protected:
    // The screen last presented, and the model written on since: the count has moved on, as
    // it does between two frames of the negative stream check.
    static Screen presented() {
        Screen s;
        put(s, 10, 10, "Iterations =  1100 ");
        put(s, 12, 10, "Errors     =  0 ");
        s.cursorRow = 10;
        s.cursorColumn = 23;  // drawn in the middle of writing the row
        return s;
    }
    static Screen model() {
        Screen s = presented();
        put(s, 10, 10, "Iterations =  1200 ");
        s.cursorRow = 12;
        s.cursorColumn = 26;
        return s;
    }
    static void put(Screen& s, int row, int column, const std::string& text) {
        for (std::size_t i = 0; i < text.size(); ++i) s.at(row, column + static_cast<int>(i)).ch = static_cast<unsigned char>(text[i]);
    }

    // In the child: the terminal open, the presented screen drawn, the model followed.
    static std::unique_ptr<TerminalDevice> openInTheChild(PseudoTerminal& pty, const Screen& followed) {
        std::string error;
        auto t = openTerminalOn(pty.slave, pty.slave, error);
        if (!t) std::_Exit(3);
        t->present(presented());
        t->followModel(&followed);
        return t;
    }

    // What the parent sees once the child has ended: all it wrote.
    static std::string writtenBy(PseudoTerminal& pty, const std::string& last) {
        EXPECT_TRUE(pty.waitForOutput(last));
        return pty.output();
    }
};

TEST_F(EndOfTheRun, CtrlCDrawsTheModelThenBreakAtItsCursor) {
    struct Case {
        const char* name;
        int wait;  // 0 the model's thread waits for a key, 1 it polls, 2 it computes without polling
    };
    const Case cases[] = {{"waiting for a key", 0}, {"polling", 1}, {"busy without polling", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PseudoTerminal pty;
        pty.answerAttributes({kTextAttributes});
        EXPECT_EXIT(
            {
                static const Screen followed = model();
                auto t = openInTheChild(pty, followed);
                pty.type("\x03");
                volatile unsigned long spin = 0;
                for (;;) {
                    if (c.wait == 0) t->nextKey();
                    else if (c.wait == 1) t->pollKey();
                    else spin = spin + 1;
                }
            },
            ::testing::ExitedWithCode(130), "");
        const std::string out = writtenBy(pty, "\x1b[25;1H\r\n");
        const std::string expected = renderChanges(presented(), model()) + "\x1b[12;26H*Break*";
        EXPECT_NE(std::string::npos, out.find(expected)) << out;
        EXPECT_EQ(1u, occurrences(out, "*Break*"));
    }
}

TEST_F(EndOfTheRun, OnTheGraphicsScreenTheTextScreenAndSixelScrollingComeBack) {
    struct Case {
        const char* name;
        std::string report;  // sixel scrolling as the terminal was found
        int signal;          // 0: Ctrl+C
    };
    const Case cases[] = {
        {"Ctrl+C, found off", "\x1b[?80;1$y", 0},
        {"Ctrl+C, found on", "\x1b[?80;2$y", 0},
        {"SIGTERM, found on", "\x1b[?80;2$y", SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PseudoTerminal pty;
        pty.answerAttributes({kSixelAttributes, c.report + kSixelAttributes});
        EXPECT_EXIT(
            {
                static const Screen followed = model();
                auto t = openInTheChild(pty, followed);
                t->enterGraphics();
                t->showGraphics(markedScreen());
                if (c.signal == 0) pty.type("\x03");
                else ::raise(c.signal);
                for (;;) t->pollKey();
            },
            ::testing::ExitedWithCode(c.signal == 0 ? 130 : 128 + c.signal), "");
        const std::string out = writtenBy(pty, "\x1b[25;1H\r\n");
        const std::string scrolling = c.report == "\x1b[?80;1$y" ? "\x1b[?80h" : "\x1b[?80l";
        // The picture goes, the mode is put back, the whole text screen is drawn, then the words.
        const std::string expected = "\x1b[0m\x1b[2J" + scrolling + renderChanges(unknownScreen(), model()) + "\x1b[12;26H" +
                                     (c.signal == 0 ? "*Break*" : "");
        const auto at = out.find(expected);
        EXPECT_NE(std::string::npos, at) << out.substr(out.rfind("\x1b\\") + 2);
        EXPECT_LT(out.rfind("\x1b\\"), at) << "a frame after the text";
        EXPECT_EQ(std::string::npos, out.find("\x1b[?80", at + expected.size())) << "undone twice";
        EXPECT_EQ(c.signal == 0 ? 1u : 0u, occurrences(out, "*Break*"));
    }
}

TEST_F(EndOfTheRun, TheKittyImageIsDeletedBeforeTheTextScreenComesBack) {
    for (const int signal : {0, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        PseudoTerminal pty;
        pty.answerAttributes({kKittyAttributes, kSixelAttributes});
        EXPECT_EXIT(
            {
                static const Screen followed = model();
                auto t = openInTheChild(pty, followed);
                t->enterGraphics();
                t->showGraphics(markedScreen());
                if (signal == 0) pty.type("\x03");
                else ::raise(signal);
                for (;;) t->pollKey();
            },
            ::testing::ExitedWithCode(signal == 0 ? 130 : 128 + signal), "");
        const std::string out = writtenBy(pty, "\x1b[25;1H\r\n");
        const auto deleted = out.find(std::string(kKittyDelete) + "\x1b[0m\x1b[2J" + renderChanges(unknownScreen(), model()));
        EXPECT_NE(std::string::npos, deleted) << out.substr(out.rfind("\x1b\\") + 2);
        EXPECT_LT(out.rfind("\x1b_Ga=T"), deleted);
        EXPECT_EQ(1u, occurrences(out, std::string(kKittyDelete))) << "deleted once";
    }
}

TEST_F(EndOfTheRun, TerminationSignalDrawsTheModelWithoutBreak) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        PseudoTerminal pty;
        pty.answerAttributes({kTextAttributes});
        EXPECT_EXIT(
            {
                static const Screen followed = model();
                auto t = openInTheChild(pty, followed);
                ::raise(signal);
                for (;;) t->nextKey();
            },
            ::testing::ExitedWithCode(128 + signal), "");
        const std::string out = writtenBy(pty, "\x1b[25;1H\r\n");
        EXPECT_NE(std::string::npos, out.find(renderChanges(presented(), model()))) << out;
        EXPECT_EQ(std::string::npos, out.find("*Break*"));
    }
}

}  // namespace
}  // namespace qv
