// The page's terminal. One thread runs everything: the program computes on it and hands it
// back to the page (pageWait) at its key polls, its screens and its key waits, and the keys
// typed meanwhile are read when it comes back. A hand-back costs a trip through the page's
// event loop (a few milliseconds in a browser), so a polling loop hands back at most every
// kYieldInterval and looks at the clock only every kPollsBetweenLooks polls.
#include <emscripten.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>

#include "platform/signals/ExitCleanup.hpp"
#include "platform/page/PageBridge.hpp"
#include "platform/page/PageDevices.hpp"
#include "platform/terminal/KeyDecoder.hpp"
#include "platform/terminal/Keys.hpp"
#include "platform/terminal/PictureOutput.hpp"
#include "platform/terminal/Renderer.hpp"
#include "platform/terminal/TerminalReplies.hpp"

namespace qv {

void pageWait(int milliseconds) { emscripten_sleep(static_cast<unsigned>(milliseconds)); }

namespace {

constexpr double kYieldInterval = 30;         // ms of computing between hand-backs
constexpr unsigned kPollsBetweenLooks = 1024;  // key polls between looks at the clock
constexpr double kQuestionWait = 1000;         // ms for the terminal to answer a round
constexpr int kBreakStatus = 130;

void write(std::string_view bytes) {
    if (!bytes.empty()) qv_page_write(bytes.data(), bytes.size());
}

class PageTerminal final : public TerminalDevice {
public:
    PageTerminal() {
        // The same questions as on a tty that shows images, in two rounds: the first tells
        // what it is; only one that shows images is asked its sizes and colours.
        ask(std::string(kAskKittyGraphics) + std::string(kAskDeviceAttributes));
        if (facts_.sixel || facts_.kittyGraphics) {
            const bool sixel = facts_.sixel || !facts_.kittyGraphics;
            std::string questions;
            for (std::string_view q : {sixel ? kAskSixelScrolling : "", kAskCellSize, kAskTextAreaSize,
                                       sixel ? kAskGraphicsMax : "", askColours(), kAskDeviceAttributes})
                questions += q;
            ask(questions);
        }
        picture_ = choosePicture(facts_);
        write("\x1b[0m\x1b[2J\x1b[H");
        lastYield_ = qv_page_now();
    }

    void present(const Screen& screen) override {
        write(renderChanges(shown_, screen, style_));
        shown_ = screen;
        yieldIfDue();
    }

    void invalidate() override { shown_ = unknownScreen(); }

    void bell() override { write("\a"); }

    std::string pollKey() override {
        if (++polls_ % kPollsBetweenLooks == 0) yieldIfDue();
        if (keys_.empty()) return "";
        std::string key = std::move(keys_.front());
        keys_.pop_front();
        return key;
    }

    std::string nextKey() override {
        read();
        while (keys_.empty()) {
            pageWait(10);
            read();
        }
        lastYield_ = qv_page_now();
        std::string key = std::move(keys_.front());
        keys_.pop_front();
        return key;
    }

    void enterGraphics() override {
        write(enterPictureBytes(picture_));
        graphics_ = true;
    }

    void showGraphics(const GraphicsScreen& screen) override {
        write(pictureFrameBytes(picture_, screen, facts_, window_, style_.form));
        yieldIfDue();
    }

    void leaveGraphics() override {
        write(leavePictureBytes(picture_, facts_));
        graphics_ = false;
        shown_ = unknownScreen();
    }

    void followModel(const Screen* model) override { model_ = model; }

    void setMonochrome(bool monochrome) override {
        if (style_.monochrome == monochrome) return;
        style_.monochrome = monochrome;
        shown_ = unknownScreen();
    }

private:
    void yieldIfDue() {
        const double now = qv_page_now();
        if (now - lastYield_ < kYieldInterval) return;
        pageWait(0);
        lastYield_ = qv_page_now();
        read();
    }

    // Asks and waits for the round's last answer, the device attributes.
    void ask(const std::string& questions) {
        const int before = facts_.attributeReplies;
        write(questions);
        const double until = qv_page_now() + kQuestionWait;
        do {
            pageWait(5);
            read();
        } while (facts_.attributeReplies == before && qv_page_now() < until);
    }

    // Everything the terminal sent: replies into the facts, keys into the queue, in order.
    void read() {
        char chunk[4096];
        while (const std::size_t n = qv_page_read(chunk, sizeof chunk)) pending_.append(chunk, n);
        // The page's terminal hands over whole sequences, so nothing waits for more.
        while (!pending_.empty()) {
            const Input input = nextInput(pending_, false);
            if (input.kind == Input::Kind::Reply) {
                std::size_t used = 0;
                readTerminalReply(std::string_view(pending_).substr(0, input.used), used, facts_);
            } else if (input.kind == Input::Kind::Key) {
                if (input.key == kCtrlC) endTheRun();
                keys_.push_back(input.key);
            } else if (input.kind == Input::Kind::Refused) {
                bell();
            }
            pending_.erase(0, input.used == 0 ? pending_.size() : input.used);
        }
    }

    // Ctrl+C: the run ends as it does on a tty, the model screen drawn as it stands.
    [[noreturn]] void endTheRun() {
        std::string bytes;
        if (graphics_) bytes += leavePictureBytes(picture_, facts_);
        bytes += renderLastScreen(graphics_ ? unknownScreen() : shown_, model_ ? *model_ : shown_, style_);
        bytes += "*Break*\x1b[0m\x1b[?25h";
        write(bytes);
        removeTemporaryFiles();
        emscripten_force_exit(kBreakStatus);
        std::abort();
    }

    TerminalFacts facts_;
    // xterm.js draws direct colour: the PC's own colours, as a terminal that says so gets them.
    TextStyle style_{ColourForm::Exact, false};
    PictureKind picture_ = PictureKind::Braille;
    WindowSize window_{80, 25, 0, 0};
    Screen shown_ = unknownScreen();
    const Screen* model_ = nullptr;
    bool graphics_ = false;
    std::string pending_;
    std::deque<std::string> keys_;
    unsigned polls_ = 0;
    double lastYield_ = 0;
};

}  // namespace

std::unique_ptr<TerminalDevice> openPageTerminal() { return std::make_unique<PageTerminal>(); }

}  // namespace qv
