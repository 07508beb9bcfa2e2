#include "platform/terminal/TerminalOutput.hpp"

#include <gtest/gtest.h>
#include <termios.h>

#include <string>

#include "platform/graphics/GraphicsScreen.hpp"
#include "platform/terminal/TerminalIo.hpp"
#include "support/terminal/PseudoTerminal.hpp"

namespace qv {
namespace {

std::string gLastWayOut;
void recordLastWayOut(std::string_view bytes) { gLastWayOut = std::string(bytes); }

GraphicsScreen oneMark() {
    GraphicsScreen g;
    setGraphicsColours(g, 15, 1);
    clearGraphics(g);
    g.at(320, 175) = 15;
    return g;
}

// Suspended on each screen: the terminal is handed back as at the end of the run (the image
// taken away, the last way out disarmed while the process is stopped), and on going on the
// whole screen, text or picture, is drawn again, the last way out armed again for the image.
TEST(TerminalOutput, SuspendHandsTheTerminalBackAndDrawsEverythingAgain) {
    struct Case {
        const char* name;
        PictureKind picture;
        bool graphics;
        std::string drawnAgain;  // a piece of what is drawn after going on
    };
    const Case cases[] = {
        {"text", PictureKind::Braille, false, "Z"},
        {"braille picture", PictureKind::Braille, true, "\xe2\xa0"},
        {"sixel picture", PictureKind::Sixel, true, "\x1bP0;1;0q"},
        {"kitty picture", PictureKind::Kitty, true, "\x1b_Ga=T"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PseudoTerminal pty(80, 25, 800, 500);
        // Raw, as the real terminal sets it: the bytes arrive as written.
        termios raw{};
        ASSERT_EQ(0, ::tcgetattr(pty.slave, &raw));
        ::cfmakeraw(&raw);
        ASSERT_EQ(0, ::tcsetattr(pty.slave, TCSANOW, &raw));
        TerminalFacts facts;
        TerminalOutput out(pty.slave, facts, c.picture, recordLastWayOut);
        out.start();
        Screen s;
        s.at(3, 3).ch = 'Z';
        out.present(s);
        if (c.graphics) {
            out.enterGraphics();
            out.showGraphics(oneMark());
        }
        const bool image = c.picture == PictureKind::Sixel || c.picture == PictureKind::Kitty;
        EXPECT_EQ(image && c.graphics, !gLastWayOut.empty());
        ASSERT_TRUE(pty.waitForOutput(c.drawnAgain));
        pty.clearOutput();
        std::string whileStopped, armedWhileStopped = "unset";
        out.suspend([&] {
            ASSERT_TRUE(pty.waitForOutput(std::string(kGiveTerminalBack)));
            whileStopped = pty.output();
            armedWhileStopped = gLastWayOut;
            pty.clearOutput();
        });
        if (c.picture == PictureKind::Kitty && c.graphics) {
            EXPECT_NE(std::string::npos, whileStopped.find("\x1b_Ga=d"));
        }
        EXPECT_EQ("", armedWhileStopped) << "the last way out would take away an image already gone";
        EXPECT_TRUE(pty.waitForOutput(std::string(kTakeTerminal))) << "the modes not taken back";
        EXPECT_TRUE(pty.waitForOutput(c.drawnAgain)) << "not drawn again";
        EXPECT_EQ(image && c.graphics, !gLastWayOut.empty()) << "the last way out not armed again";
        gLastWayOut.clear();
    }
}

}  // namespace
}  // namespace qv
