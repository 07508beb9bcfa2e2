#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/graphics/GraphicsScreen.hpp"
#include "platform/terminal/PictureOutput.hpp"
#include "platform/terminal/Renderer.hpp"
#include "platform/terminal/Screen.hpp"
#include "platform/terminal/TerminalReplies.hpp"

namespace qv {

class LocaleText;

// Everything the terminal is shown, behind one lock: the text screen (only the cells that
// changed since the last one shown), the graphics screen's picture, and the message of a
// window smaller than 80 x 25, while which nothing else is drawn (a call that would draw
// waits until the window has grown, or until release). The program's thread draws; the
// reader thread reports resizes and late replies; the end of the run takes it over.
class TerminalOutput {
public:
    // lastWayOut is given, under the lock, the bytes the last way out of the process must
    // write while an image is shown (what leaving the graphics writes), and "" once it is not.
    // form: how the colours are sent, the text's and the picture's alike. codeset: the
    // locale's character set, which every text written is in (LocaleText).
    TerminalOutput(int outFd, const TerminalFacts& facts, PictureKind picture, void (*lastWayOut)(std::string_view),
                   ColourForm form = ColourForm::Palette, const std::string& codeset = "UTF-8");
    ~TerminalOutput();

    // The window cleared and its size read (the message, if it is too small).
    void start();
    void present(const Screen& screen);
    // Forgets the text screen shown: the next present draws every cell.
    void invalidate();
    void bell();
    // The program's colours are for a monochrome display: its text and its picture shown as
    // that display showed them. The whole screen is drawn again with the next present.
    void setMonochrome(bool monochrome);

    // The graphics screen in the text screen's place: the picture's modes set and the window
    // cleared; each frame then drawn (a kitty one as its changes once the image is shown), but
    // only when it looks different from the last (a resize or a late reply draws the last
    // again, whole); leaving takes the picture away, puts the modes back and forgets the text
    // screen.
    void enterGraphics();
    void showGraphics(const GraphicsScreen& screen);
    void leaveGraphics();

    // The window may have another size (SIGWINCH): the message while it is too small; once it
    // fits again, or at another size, what is shown is drawn again (the terminal may have
    // reflowed or cleared it; the picture may need another size).
    void resized();
    // A terminal reply that came after the start (a size asked again, a late colour):
    // recorded, and the picture drawn again when it now looks different.
    void lateReply(std::string_view bytes);
    // The terminal handed back for a while (Ctrl+Z): once a frame being written is done, the
    // picture is taken away and the modes put back as at the end of the run, then stop runs
    // (it returns when the process goes on); then the terminal is taken back and the whole
    // screen drawn again as it was, text or picture, at the window's size then. Nothing else
    // is drawn meanwhile.
    void suspend(const std::function<void()>& stop);
    // The modes set again and the whole screen drawn again (the process was stopped and went
    // on without suspend: the terminal may have been reset meanwhile).
    void redrawAll();
    // Whether the window is too small now. Called on the thread that reports resizes.
    bool tooSmall() const { return tooSmall_; }

    // The longest anything waits for a frame being written: a late reply (the next frame has
    // the new facts anyway) and the end of the run (a thread stopped in the middle of a frame
    // holds the lock for good).
    static constexpr std::chrono::milliseconds kFrameWait{200};

    // For the end of the run: waits at most kFrameWait for a frame being written, then returns
    // the bytes that take the picture away, bring the text screen to last (nullptr: leave it as
    // shown) and put the cursor at its cursor; "" when the lock was not free by then. The lock
    // stays held: nothing more is drawn.
    std::string takeOverForTheEnd(const Screen* last);
    // Nothing waits for the window to grow any more (the terminal is being closed).
    void release();

private:
    void waitUntilItFits(std::unique_lock<std::timed_mutex>& lock);
    void checkSize();
    std::string undoGraphics();
    std::string frameBytes();
    std::string tooSmallMessage() const { return tooSmallScreen(window_.columns, window_.rows); }
    bool showsImages() const { return picture_ == PictureKind::Sixel || picture_ == PictureKind::Kitty; }
    void askSizeAgain();
    void takeBack();
    void write(std::string_view bytes);

    const int outFd_;
    const PictureKind picture_;
    const std::string leaveGraphics_;
    TextStyle style_;
    std::unique_ptr<LocaleText> text_;  // under writing_
    void (*const lastWayOut_)(std::string_view);

    std::mutex factsMutex_;  // facts_: the reader records late replies, frames read them
    TerminalFacts facts_;

    std::timed_mutex writing_;  // every write, and all that follows
    std::condition_variable_any grown_;
    Screen shown_ = unknownScreen();
    bool tooSmall_ = false;
    bool released_ = false;
    WindowSize window_{0, 0, 0, 0};
    bool graphics_ = false;  // the graphics screen is shown
    bool haveFrame_ = false;
    GraphicsScreen frame_;  // the last frame shown
    // What the terminal holds of the kitty image: a frame sends only what changed since the
    // last, except after the window was cleared or the image taken away (forget).
    KittyFrames kitty_;
};

}  // namespace qv
