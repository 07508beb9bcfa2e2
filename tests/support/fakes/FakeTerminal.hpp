#pragma once
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/GraphicsScreen.hpp"
#include "platform/terminal/Keys.hpp"
#include "platform/terminal/Screen.hpp"
#include "platform/terminal/TerminalDevice.hpp"

namespace qv {

// Thrown by FakeTerminal when a dialogue waits for a key the script does not hold, so a
// test of a dialogue that would wait for ever ends cleanly (EXPECT_THROW(..., ScriptExhausted)).
struct ScriptExhausted {};

// Thrown by FakeTerminal where the real terminal ends the run on Ctrl+C: at the key poll or
// wait that would take a scripted Ctrl+C. Before it, `shown` becomes the followed model as it
// stands with "*Break*" written at the model's cursor, as the real terminal leaves its screen.
struct RunBroken {};

// A terminal driven by a script of keys. It records what the program did to it: the last
// screen presented, how many presents, bells and invalidations, and the graphics frames.
class FakeTerminal : public TerminalDevice {
public:
    // Queues one key per character of chars ("abc" is the keys a, b, c; "\r" is Enter).
    void type(std::string_view chars);
    // Queues one key text as it is (kF1, kLeft, kCtrlC, ...).
    void typeKey(const std::string& key);
    // Queues a key that pollKey hands out only after `polls` further polls that found it not
    // yet there (a key pressed while a loop is busy). nextKey takes it at once.
    void typeAfterPolls(std::size_t polls, const std::string& key);
    // Keys still queued.
    std::size_t pending() const { return script_.size(); }

    void present(const Screen& screen) override;
    void invalidate() override { ++invalidations; }
    void bell() override { ++bells; }
    // The next queued key, or "" while none is due. With nothing queued at all it throws
    // ScriptExhausted after idlePollLimit consecutive empty polls (a loop that only a key ends).
    // A Ctrl+C due ends the run (RunBroken).
    std::string pollKey() override;
    // The next queued key; throws ScriptExhausted when the script is empty, RunBroken when
    // the key is Ctrl+C.
    std::string nextKey() override;
    void enterGraphics() override;
    void showGraphics(const GraphicsScreen& screen) override;
    void leaveGraphics() override;
    void followModel(const Screen* model) override { model_ = model; }

    // What the program left behind; tests read and set these directly.
    Screen shown;            // the last screen presented
    int presents = 0;
    int bells = 0;
    int invalidations = 0;
    // The graphics calls in order: 'E' enter, 'F' a frame, 'L' leave, and 'P' a present
    // while the graphics were shown; and every frame shown.
    std::string graphicsLog;
    std::vector<GraphicsScreen> frames;
    std::size_t idlePollLimit = 50'000'000;
    std::size_t keysTaken = 0;

private:
    std::string take();
    [[noreturn]] void endTheRun();

    struct Scripted {
        std::string key;
        std::size_t pollsBefore = 0;
    };
    std::deque<Scripted> script_;
    std::size_t idlePolls_ = 0;
    bool graphics_ = false;
    const Screen* model_ = nullptr;
};

}  // namespace qv
