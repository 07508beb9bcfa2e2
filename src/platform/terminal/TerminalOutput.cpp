#include "platform/terminal/TerminalOutput.hpp"

#include "platform/terminal/TerminalIo.hpp"

namespace qv {

namespace {
// Never wait long on a frame being written for a late reply: its next frame has the new
// facts anyway.
constexpr auto kFrameWait = std::chrono::milliseconds(200);
}  // namespace

TerminalOutput::TerminalOutput(int outFd, const TerminalFacts& facts, PictureKind picture,
                               void (*lastWayOut)(std::string_view))
    : outFd_(outFd), picture_(picture), leaveGraphics_(leavePictureBytes(picture, facts)), lastWayOut_(lastWayOut),
      facts_(facts) {}

void TerminalOutput::start() {
    std::lock_guard lock(out_);
    // Bracketed paste, so a paste reaches the program as text and never as keys (the last way
    // out turns it off again).
    writeAll(outFd_, "\x1b[?2004h\x1b[0m\x1b[H\x1b[2J");
    checkSize();
}

void TerminalOutput::present(const Screen& screen) {
    std::unique_lock lock(out_);
    waitUntilItFits(lock);
    const std::string frame = renderChanges(shown_, screen);
    if (!frame.empty()) writeAll(outFd_, frame);
    shown_ = screen;
}

void TerminalOutput::invalidate() {
    std::lock_guard lock(out_);
    shown_ = unknownScreen();
}

void TerminalOutput::bell() {
    std::lock_guard lock(out_);
    writeAll(outFd_, "\a");
}

void TerminalOutput::enterGraphics() {
    std::unique_lock lock(out_);
    waitUntilItFits(lock);
    // From here on the last way out must take the image away and undo its modes.
    if (showsImages()) lastWayOut_(leaveGraphics_);
    writeAll(outFd_, enterPictureBytes(picture_));
    graphics_ = true;
    haveFrame_ = false;
    kitty_.forget();
    shown_ = unknownScreen();
}

void TerminalOutput::showGraphics(const GraphicsScreen& screen) {
    std::unique_lock lock(out_);
    waitUntilItFits(lock);
    // A frame that looks as the last one did costs nothing.
    if (haveFrame_ && looksAlike(frame_, screen)) return;
    frame_ = screen;  // kept for drawing it again after a resize
    haveFrame_ = true;
    writeAll(outFd_, frameBytes());
}

void TerminalOutput::leaveGraphics() {
    std::unique_lock lock(out_);
    writeAll(outFd_, undoGraphics());
    if (tooSmall_) writeAll(outFd_, tooSmallMessage());
}

void TerminalOutput::resized() {
    std::lock_guard lock(out_);
    checkSize();
}

// Called with out_ held.
void TerminalOutput::checkSize() {
    const WindowSize before = window_;
    window_ = windowSize(outFd_);
    const bool changed = window_ != before;
    if (window_.columns < kColumns || window_.rows < kRows) {
        if (graphics_) writeAll(outFd_, hidePictureBytes(picture_));
        kitty_.forget();
        writeAll(outFd_, tooSmallMessage());
        tooSmall_ = true;
        return;
    }
    if (tooSmall_ || changed) {
        writeAll(outFd_, "\x1b[0m\x1b[H\x1b[2J");
        kitty_.forget();
        if (graphics_) {
            if (haveFrame_) writeAll(outFd_, frameBytes());
        } else {
            const Screen unknown = unknownScreen();
            // Nothing drawn yet: the first present draws everything anyway.
            if (shown_ != unknown) writeAll(outFd_, renderChanges(unknown, shown_));
            else writeAll(outFd_, "\x1b[H");
        }
    }
    if (changed) askSizeAgain();
    if (tooSmall_) {
        tooSmall_ = false;
        grown_.notify_all();
    }
}

void TerminalOutput::lateReply(std::string_view bytes) {
    TerminalFacts before, after;
    {
        std::lock_guard lock(factsMutex_);
        before = facts_;
        std::size_t used = 0;
        readTerminalReply(bytes, used, facts_);
        after = facts_;
    }
    if (!pictureChanges(before, after, window_)) return;
    std::unique_lock lock(out_, std::defer_lock);
    if (!lock.try_lock_for(kFrameWait)) return;
    if (graphics_ && haveFrame_ && !tooSmall_) writeAll(outFd_, frameBytes());
}

std::string TerminalOutput::takeOverForTheEnd(const Screen* last, std::chrono::milliseconds wait) {
    // Never hang on the lock: a thread stopped in the middle of a frame holds it for good.
    if (!out_.try_lock_for(wait)) return std::string();
    std::string bytes;
    if (graphics_) bytes += undoGraphics();
    // What the program had written and not yet shown, so the last words stand where the user
    // is looking.
    if (!tooSmall_) bytes += renderLastScreen(shown_, last ? *last : shown_);
    return bytes;
}

void TerminalOutput::release() {
    std::lock_guard lock(out_);
    released_ = true;
    grown_.notify_all();
}

void TerminalOutput::waitUntilItFits(std::unique_lock<std::timed_mutex>& lock) {
    grown_.wait(lock, [&] { return !tooSmall_ || released_; });
}

// Called with out_ held: the graphics screen is forgotten, the text screen with it; returns
// the bytes that clear the picture and put back the modes the graphics changed.
std::string TerminalOutput::undoGraphics() {
    lastWayOut_("");
    graphics_ = false;
    kitty_.forget();
    haveFrame_ = false;
    shown_ = unknownScreen();
    return leaveGraphics_;
}

// Called with out_ held: the bytes that draw the kept frame at the terminal's size now.
std::string TerminalOutput::frameBytes() {
    std::lock_guard lock(factsMutex_);
    return pictureFrameBytes(picture_, frame_, facts_, window_, &kitty_);
}

// A terminal that gives no pixels with the window's size told them in its replies: they may
// have changed with it (another font), so it is asked again; the reply redraws.
void TerminalOutput::askSizeAgain() {
    if (!showsImages() || (window_.pixelWidth > 0 && window_.pixelHeight > 0)) return;
    std::lock_guard lock(factsMutex_);
    if (facts_.cellWidth > 0 || facts_.textAreaWidth > 0) {
        writeAll(outFd_, kAskCellSize);
        writeAll(outFd_, kAskTextAreaSize);
    }
}

}  // namespace qv
