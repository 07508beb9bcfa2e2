#include "platform/terminal/TerminalOutput.hpp"

#include "platform/codepage/LocaleText.hpp"
#include "platform/terminal/TerminalIo.hpp"

namespace qv {

namespace {

// The picture as a monochrome display showed it: everything drawn in its one colour (bright
// where the colour is bright) on black.
GraphicsScreen inOneColour(const GraphicsScreen& screen) {
    GraphicsScreen one = screen;
    const auto shade = [&](std::uint8_t c) -> std::uint8_t {
        return c == screen.background ? 0 : static_cast<std::uint8_t>(7 | (c & 8));
    };
    for (auto& p : one.pixels) p = shade(p);
    for (auto& cell : one.text) cell.colour = shade(cell.colour);
    one.foreground = shade(static_cast<std::uint8_t>(screen.foreground));
    one.background = 0;
    return one;
}

}  // namespace

TerminalOutput::TerminalOutput(int outFd, const TerminalFacts& facts, PictureKind picture,
                               void (*lastWayOut)(std::string_view), ColourForm form, const std::string& codeset)
    : outFd_(outFd), picture_(picture), leaveGraphics_(leavePictureBytes(picture, facts)),
      style_{form, false}, text_(std::make_unique<LocaleText>(codeset)), lastWayOut_(lastWayOut), facts_(facts) {}

TerminalOutput::~TerminalOutput() = default;

// Called with writing_ held: every write of the output, in the locale's character set.
void TerminalOutput::write(std::string_view bytes) {
    if (text_->isUtf8()) writeAll(outFd_, bytes.data(), bytes.size());
    else writeAll(outFd_, text_->encode(bytes));
}

void TerminalOutput::start() {
    std::lock_guard lock(writing_);
    // Bracketed paste, so a paste reaches the program as text and never as keys (the last way
    // out turns it off again).
    write(std::string(kTakeTerminal) + "\x1b[0m\x1b[H\x1b[2J");
    checkSize();
}

void TerminalOutput::present(const Screen& screen) {
    std::unique_lock lock(writing_);
    waitUntilItFits(lock);
    const std::string frame = renderChanges(shown_, screen, style_);
    if (!frame.empty()) write(frame);
    shown_ = screen;
}

void TerminalOutput::invalidate() {
    std::lock_guard lock(writing_);
    shown_ = unknownScreen();
}

void TerminalOutput::setMonochrome(bool monochrome) {
    std::lock_guard lock(writing_);
    if (style_.monochrome == monochrome) return;
    style_.monochrome = monochrome;
    shown_ = unknownScreen();
}

void TerminalOutput::bell() {
    std::lock_guard lock(writing_);
    write("\a");
}

void TerminalOutput::enterGraphics() {
    std::unique_lock lock(writing_);
    waitUntilItFits(lock);
    // From here on the last way out must take the image away and undo its modes.
    if (showsImages()) lastWayOut_(leaveGraphics_);
    write(enterPictureBytes(picture_));
    graphics_ = true;
    haveFrame_ = false;
    kitty_.forget();
    shown_ = unknownScreen();
}

void TerminalOutput::showGraphics(const GraphicsScreen& screen) {
    std::unique_lock lock(writing_);
    waitUntilItFits(lock);
    // A frame that looks as the last one did costs nothing.
    if (haveFrame_ && looksAlike(frame_, screen)) return;
    frame_ = screen;  // kept for drawing it again after a resize
    haveFrame_ = true;
    write(frameBytes());
}

void TerminalOutput::leaveGraphics() {
    std::unique_lock lock(writing_);
    write(undoGraphics());
    if (tooSmall_) write(tooSmallMessage());
}

void TerminalOutput::resized() {
    std::lock_guard lock(writing_);
    checkSize();
}

// Called with writing_ held.
void TerminalOutput::checkSize() {
    const WindowSize before = window_;
    window_ = windowSize(outFd_);
    const bool changed = window_ != before;
    if (window_.columns < kColumns || window_.rows < kRows) {
        if (graphics_) write(hidePictureBytes(picture_));
        kitty_.forget();
        write(tooSmallMessage());
        tooSmall_ = true;
        return;
    }
    if (tooSmall_ || changed) {
        write("\x1b[0m\x1b[H\x1b[2J");
        kitty_.forget();
        if (graphics_) {
            if (haveFrame_) write(frameBytes());
        } else {
            const Screen unknown = unknownScreen();
            // Nothing drawn yet: the first present draws everything anyway.
            if (shown_ != unknown) write(renderChanges(unknown, shown_, style_));
            else write("\x1b[H");
        }
    }
    if (changed) askSizeAgain();
    if (tooSmall_) {
        tooSmall_ = false;
        grown_.notify_all();
    }
}

void TerminalOutput::suspend(const std::function<void()>& stop) {
    std::lock_guard lock(writing_);
    // The picture goes as at the end of the run; the graphics stay on, to come back with it.
    if (graphics_) {
        write(leaveGraphics_);
        lastWayOut_("");
    }
    write(kGiveTerminalBack);
    stop();
    takeBack();
}

void TerminalOutput::redrawAll() {
    std::lock_guard lock(writing_);
    takeBack();
}

// Called with writing_ held: the terminal's modes set again and everything shown drawn anew, at
// the window's size now (the terminal may have been reset, resized or drawn over).
void TerminalOutput::takeBack() {
    write(kTakeTerminal);
    // The terminal kept nothing of the picture: the next kitty frame is whole.
    kitty_.forget();
    if (graphics_) {
        if (showsImages()) lastWayOut_(leaveGraphics_);
        write(enterPictureBytes(picture_));
    }
    window_ = WindowSize{0, 0, 0, 0};
    checkSize();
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
    std::unique_lock lock(writing_, std::defer_lock);
    if (!lock.try_lock_for(kFrameWait)) return;
    if (graphics_ && haveFrame_ && !tooSmall_) write(frameBytes());
}

std::string TerminalOutput::takeOverForTheEnd(const Screen* last) {
    // Never hang on the lock: a thread stopped in the middle of a frame holds it for good.
    if (!writing_.try_lock_for(kFrameWait)) return std::string();
    std::string bytes;
    if (graphics_) bytes += undoGraphics();
    // What the program had written and not yet shown, so the last words stand where the user
    // is looking.
    if (!tooSmall_) bytes += renderLastScreen(shown_, last ? *last : shown_, style_);
    return text_->encode(bytes);
}

void TerminalOutput::release() {
    std::lock_guard lock(writing_);
    released_ = true;
    grown_.notify_all();
}

void TerminalOutput::waitUntilItFits(std::unique_lock<std::timed_mutex>& lock) {
    grown_.wait(lock, [&] { return !tooSmall_ || released_; });
}

// Called with writing_ held: the graphics screen is forgotten, the text screen with it; returns
// the bytes that clear the picture and put back the modes the graphics changed.
std::string TerminalOutput::undoGraphics() {
    lastWayOut_("");
    graphics_ = false;
    kitty_.forget();
    haveFrame_ = false;
    shown_ = unknownScreen();
    return leaveGraphics_;
}

// Called with writing_ held: the bytes that draw the kept frame at the terminal's size now.
std::string TerminalOutput::frameBytes() {
    std::lock_guard lock(factsMutex_);
    return pictureFrameBytes(picture_, style_.monochrome ? inOneColour(frame_) : frame_, facts_, window_, style_.form,
                             &kitty_);
}

// A terminal that gives no pixels with the window's size told them in its replies: they may
// have changed with it (another font), so it is asked again; the reply redraws.
void TerminalOutput::askSizeAgain() {
    if (!showsImages() || (window_.pixelWidth > 0 && window_.pixelHeight > 0)) return;
    std::lock_guard lock(factsMutex_);
    if (facts_.cellWidth > 0 || facts_.textAreaWidth > 0) {
        write(kAskCellSize);
        write(kAskTextAreaSize);
    }
}

}  // namespace qv
