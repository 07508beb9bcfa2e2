#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/KeySet.hpp"
#include "formats/KeyFile.hpp"
#include "support/checks/Eventually.hpp"
#include "support/terminal/ScriptedTerminal.hpp"
#include "support/terminal/Steps.hpp"
#include "support/terminal/Tmux.hpp"
#include "support/vectors/SampleKeys.hpp"

namespace qv::e2e {
namespace {

// Braille patterns are U+2800..U+28FF: E2 A0..A3 xx in UTF-8.
bool showsBraille(const std::vector<std::string>& screen) {
    for (const std::string& line : screen)
        for (std::size_t i = 0; i + 1 < line.size(); ++i)
            if (static_cast<unsigned char>(line[i]) == 0xE2 && (static_cast<unsigned char>(line[i + 1]) & 0xFC) == 0xA0)
                return true;
    return false;
}

// What the terminal answers to the device attributes question decides how the picture is
// shown, so each test asks the terminal it drives for each answer in turn (whatever the
// installed tmux would say): braille cells, read back from the screen, or a sixel image, read
// from the record of the output (tmux 3.3 draws none; tmux 3.5 draws one capture-pane cannot
// read). In a sixel image the words of the graphics screen are pixels: only the braille row
// reads them.
struct GraphicsAnswer {
    const char* name;
    const char* attributes;  // the reply, after ESC [
    bool sixel;
};
constexpr GraphicsAnswer kAnswers[] = {
    {"a terminal without sixel: braille", "?1;2c", false},
    {"a terminal with sixel: an image", "?1;2;4c", true},
};

// A sixel image (a DCS, ESC P) begun at or after `from` in the record, and no whole-screen
// erase after it.
bool sixelShown(const std::string& out, std::size_t from = 0) {
    const auto image = out.rfind("\x1bP");
    if (image == std::string::npos || image < from) return false;
    const auto erase = out.rfind("\x1b[2J");
    return erase == std::string::npos || erase < image;
}

// The picture on the screen; for sixel, an image drawn after `from` bytes of the record.
bool waitForPicture(Tmux& t, const GraphicsAnswer& a, std::size_t from = 0, double seconds = 10) {
    return t.waitFor(
        [&](const std::vector<std::string>& screen) { return a.sixel ? sixelShown(t.output(), from) : showsBraille(screen); },
        seconds);
}

bool waitForNoPicture(Tmux& t, const GraphicsAnswer& a, double seconds = 5) {
    return t.waitFor(
        [&](const std::vector<std::string>& screen) { return a.sixel ? !sixelShown(t.output()) : !showsBraille(screen); },
        seconds);
}

TmuxOptions answering(const GraphicsAnswer& a, TmuxOptions options) {
    options.deviceAttributes = a.attributes;
    return options;
}

TEST(DistributionE2e, PictureAppearsAndReturnsToTheSectionMenu) {
    for (const GraphicsAnswer& a : kAnswers) {
        SCOPED_TRACE(a.name);
        WorkDirectory dir;
        ASSERT_FALSE(dir.path.empty());
        dir.put("KEYS.KEY", writeKeyFile(sampleKeys(), "distribution view"));
        Tmux t(answering(a, inDirectory(dir.path)));
        // The colour answer: the picture is drawn in the colour scheme's graphics foreground.
        ASSERT_TRUE(t.waitFor("Do You Have A Color Monitor [ Y / N ] ?")) << t.dump();
        t.type("y");
        ASSERT_TRUE(t.waitFor("{Press Any Key When Ready}")) << t.dump();
        t.type("x");
        ASSERT_TRUE(t.waitForRow(25, "{Press 1 Or 7}")) << t.dump();
        loadKeysFromFile(t, "KEYS.KEY");

        startTheHistogram(t, '1');
        ASSERT_TRUE(waitForPicture(t, a)) << "no histogram\n" << t.dump();
        EXPECT_FALSE(t.waitFor("Select Section To View", 0)) << "the text screen still shows\n" << t.dump();
        EXPECT_EQ(a.sixel, sixelShown(t.output())) << "the other kind of picture";

        const std::size_t beforeCount = t.output().size();
        t.type(" ");
        if (a.sixel) {
            ASSERT_TRUE(waitForPicture(t, a, beforeCount)) << "no picture with the count";
        } else {
            ASSERT_TRUE(t.waitFor(" Consecutive Values Shown")) << t.dump();
            // Row 1 from column 25: the count of steps drawn, then the words. Cells before it
            // may hold braille (several bytes each), so the text is found from the words back.
            const std::string first = t.row(1);
            const auto words = first.find(" Consecutive Values Shown");
            ASSERT_NE(std::string::npos, words) << t.dump();
            std::string before = first.substr(0, words);
            before.erase(before.find_last_not_of(' ') + 1);
            const std::string counted = before.substr(before.rfind(' ') + 1);
            ASSERT_FALSE(counted.empty()) << first;
            EXPECT_EQ(std::string::npos, counted.find_first_not_of("0123456789")) << first;
            EXPECT_GE(std::stod(counted), 1) << first;
        }

        t.type(" ");
        ASSERT_TRUE(t.waitFor("Select Section To View")) << t.dump();
        EXPECT_TRUE(waitForNoPicture(t, a)) << "the picture stayed behind the text\n" << t.dump();
        EXPECT_TRUE(t.waitFor("     {Press 0 To Return}")) << t.dump();
        // The record of the output may trail the screen a little: wait for it with a deadline.
        const auto cursorShown = [&] {
            const std::string out = t.output();
            const auto shown = out.rfind("\x1b[?25h"), hidden = out.rfind("\x1b[?25l");
            return shown != std::string::npos && (hidden == std::string::npos || shown > hidden);
        };
        EXPECT_TRUE(test::eventually(cursorShown, 5)) << "the cursor stayed hidden after the graphics";

        t.type("0");
        ASSERT_TRUE(t.waitFor("{Press 1,...7}")) << t.dump();
        leave(t);
    }
}

TEST(DistributionE2e, ResizeBringsTheGraphicsBackAndKeysAtTheMessageAreDropped) {
    for (const GraphicsAnswer& a : kAnswers) {
        SCOPED_TRACE(a.name);
        WorkDirectory dir;
        ASSERT_FALSE(dir.path.empty());
        dir.put("KEYS.KEY", writeKeyFile(sampleKeys(), "distribution view"));
        Tmux t(answering(a, inDirectory(dir.path)));
        startToTheShortMenu(t);
        loadKeysFromFile(t, "KEYS.KEY");
        startTheHistogram(t, '1');
        ASSERT_TRUE(waitForPicture(t, a)) << "no histogram\n" << t.dump();
        const int bellsBefore = t.bells();

        // Too small while the histogram runs: the message; a key typed at it does not end
        // the histogram, it only rings the bell.
        t.resize(70, 20);
        ASSERT_TRUE(t.waitFor("at least 80 x 25")) << t.dump();
        t.type("x");
        ASSERT_TRUE(t.waitForBells(bellsBefore + 1)) << "no bell for the dropped key";
        std::size_t mark = t.output().size();
        t.resize(80, 25);
        ASSERT_TRUE(waitForPicture(t, a, mark)) << "the graphics screen did not come back\n" << t.dump();
        EXPECT_FALSE(t.waitFor("at least 80 x 25", 0)) << t.dump();
        EXPECT_FALSE(t.waitFor("Press Any Key To Begin", 0)) << "the text screen came back over the graphics\n"
                                                             << t.dump();
        if (!a.sixel) {
            EXPECT_FALSE(t.waitFor(" Consecutive Values Shown", 0.5)) << "the dropped key ended the histogram\n"
                                                                      << t.dump();
        }

        // The histogram still takes its key. While the count waits for its own no frame is
        // drawn: what shows after a resize is the resize's doing.
        t.type(" ");
        if (!a.sixel) {
            ASSERT_TRUE(t.waitFor(" Consecutive Values Shown")) << t.dump();
        }
        t.resize(75, 25);
        ASSERT_TRUE(t.waitFor("at least 80 x 25")) << t.dump();
        mark = t.output().size();
        t.resize(80, 25);
        const auto pictureWithCount = [&](const std::vector<std::string>& screen) {
            if (a.sixel) return sixelShown(t.output(), mark);
            return showsBraille(screen) && screen[0].find(" Consecutive Values Shown") != std::string::npos;
        };
        ASSERT_TRUE(t.waitFor(pictureWithCount, 10)) << "the graphics screen did not come back\n" << t.dump();
        EXPECT_FALSE(t.waitFor("Press Any Key To Begin", 0)) << t.dump();
        t.type(" ");
        ASSERT_TRUE(t.waitFor("Select Section To View")) << t.dump();
        t.type("0");
        ASSERT_TRUE(t.waitFor("{Press 1,...7}")) << t.dump();
        leave(t);
    }
}

// The whole view on a terminal that shows images, each kind of the scripted terminal's table:
// the histogram's frames come while it grows and stop once the count is shown (a still
// picture costs nothing); the section menu takes the picture's place; a second section shows
// again, and Ctrl+C on it brings the text screen back with the words.
TEST(DistributionE2e, TheViewIsWalkedOnEachKindOfImageTerminal) {
    for (const ScriptedKindRow& row : kScriptedKinds) {
        SCOPED_TRACE(row.name);
        ScriptedTerminal t({.kind = row.kind});
        startToTheShortMenu(t);
        enterKeysAtTheKeyboard(t, kEverydayKeys);
        startTheHistogram(t, '1');
        ASSERT_TRUE(t.waitFor([&](const std::vector<std::string>&) { return t.images() >= 3; })) << t.dump();
        ASSERT_TRUE(t.pictureShown());
        EXPECT_FALSE(t.waitFor("Press Any Key To Begin", 0)) << "the text screen shows through\n" << t.dump();

        t.type(" ");
        // The count's frame, then nothing more while the picture stands still.
        const int grown = t.images();
        ASSERT_TRUE(t.waitFor([&](const std::vector<std::string>&) { return t.images() > grown; })) << t.dump();
        const int still = t.images();
        const std::size_t bytes = t.bytesWritten();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(still, t.images()) << "frames of a still picture";
        EXPECT_EQ(bytes, t.bytesWritten()) << "bytes for a still picture";

        t.type(" ");
        ASSERT_TRUE(t.waitFor("Select Section To View")) << t.dump();
        EXPECT_FALSE(t.pictureShown()) << "the picture stayed over the section menu";
        t.type("2");
        ASSERT_TRUE(t.waitFor("Press Any Key To Begin, And Any Key To End")) << t.dump();
        t.type(" ");
        ASSERT_TRUE(t.waitFor([&](const std::vector<std::string>&) { return t.pictureShown(); })) << t.dump();
        t.press("C-c");
        ASSERT_TRUE(t.waitForExit()) << t.dump();
        EXPECT_EQ(130, t.exitStatus());
        EXPECT_FALSE(t.pictureShown()) << "the picture stayed over the text";
        EXPECT_TRUE(t.waitFor("*Break*", 0)) << t.dump();
        EXPECT_TRUE(t.waitFor("    Press Any Key To Begin, And Any Key To End", 0)) << t.dump();
    }
}

}  // namespace
}  // namespace qv::e2e
