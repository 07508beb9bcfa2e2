#include "platform/RealTerminal.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <future>

#include "PseudoTerminal.hpp"
#include "platform/Keys.hpp"
#include "platform/Renderer.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;

// Opens the terminal on the pseudo terminal while the test answers the device attributes
// query with `reply` (nothing: the terminal keeps silent).
std::unique_ptr<TerminalDevice> openAnswering(PseudoTerminal& pty, const std::string& reply) {
    auto opened = std::async(std::launch::async, [&] {
        std::string error;
        auto t = openTerminalOn(pty.slave, pty.slave, error);
        EXPECT_TRUE(t) << error;
        return t;
    });
    if (!reply.empty()) {
        EXPECT_TRUE(pty.waitForOutput("\x1b[c"));
        pty.type(reply);
    }
    return opened.get();
}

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

TEST(RealTerminal, SixelFromTheDeviceAttributes) {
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
        auto t = openAnswering(pty, c.reply);
        ASSERT_TRUE(t);
        EXPECT_EQ(c.sixel, t->supportsSixel());
    }
}

TEST(RealTerminal, KeysTypedDuringTheQueryAreKept) {
    PseudoTerminal pty;
    auto t = openAnswering(pty, "y\x1b[?62;4cn");
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->supportsSixel());
    EXPECT_EQ("y", t->nextKey());
    EXPECT_EQ("n", t->nextKey());
}

TEST(RealTerminal, DeliversDecodedKeysInOrder) {
    PseudoTerminal pty;
    auto t = openAnswering(pty, "\x1b[?1;2c");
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

TEST(RealTerminal, RefusedCharacterRingsTheBellAndDeliversNothing) {
    PseudoTerminal pty;
    auto t = openAnswering(pty, "\x1b[?1;2c");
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
        auto t = openAnswering(pty, "\x1b[?1;2c");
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

        t->writeRaw("RAW");
        EXPECT_TRUE(pty.waitForOutput("RAW"));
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
    auto t = openAnswering(pty, "\x1b[?1;2c");
    ASSERT_TRUE(t);
    EXPECT_TRUE(pty.waitForOutput("at least 80 x 25"));
    EXPECT_TRUE(pty.waitForOutput("79 x 25"));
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

}  // namespace
}  // namespace qv
