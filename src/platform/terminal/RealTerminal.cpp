// The real terminal: raw mode, a reader thread for keys and replies, and the last way out.
//
// Threads
//   the model's thread  the program itself: present, showGraphics, pollKey, nextKey.
//   the reader thread   readKeys: reads the tty and the wake pipe; decodes keys into the queue,
//                       records late replies, redraws after a resize, ends the run.
//   signal handlers     only write a byte to the wake pipe (resize, end) or park the thread
//                       they interrupt; the one that finds no reader restores and exits.
// Locks (never two at once, except factsMutex_ inside out_)
//   out_         every write to the terminal and the state of what is shown (shown_, the
//                size, the graphics); timed, so the end of a run never hangs on it.
//   keys_        the key queue's own lock (KeyQueue), with a lock-free flag for pollKey.
//   factsMutex_  what the terminal said: the reader records, frames read.
// Signals
//   SIGINT, SIGTERM, SIGHUP  end the run on the reader thread (endTheRun); a second one, or
//                            one without a reader, ends it in the handler.
//   every other terminating signal (ExitCleanup's list: QUIT, PIPE, ALRM, USR1, ...)
//                            restores the tty, removes the temporaries, ends by that signal.
//   SIGWINCH                 the reader reads the new size (checkSize).
//   SIGURG                   sent by the reader to stop the model's thread where it is, so
//                            the last screen can be read without it changing (ThreadPark).
// The end of a run: the model's thread parks at its next key poll or wait (or by SIGURG),
// the picture is taken away, the model screen drawn, "*Break*" written, the tty restored,
// the temporary files removed, _exit.
#include "platform/terminal/RealTerminal.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/files/ExitCleanup.hpp"
#include "platform/terminal/KeyDecoder.hpp"
#include "platform/terminal/KeyQueue.hpp"
#include "platform/terminal/Keys.hpp"
#include "platform/terminal/PictureOutput.hpp"
#include "platform/terminal/Renderer.hpp"
#include "platform/terminal/TerminalIo.hpp"
#include "platform/terminal/TerminalReplies.hpp"
#include "platform/terminal/ThreadPark.hpp"

namespace qv {
namespace {

// State the signal handlers and the exit paths reach: plain globals and atomics only.
std::atomic<bool> gActive{false};
int gInFd = -1;
int gOutFd = -1;
std::atomic<int> gWakeWrite{-1};
termios gSaved{};
// What the last way out writes to take the picture away and put its modes back, while an
// image shows (size 0 otherwise).
char gLeaveGraphics[kLeavePictureMax];
std::atomic<std::size_t> gLeaveGraphicsSize{0};
// The run is being ended (Ctrl+C or a signal); the thread that follows the model stops.
std::atomic<bool> gEnding{false};

constexpr auto kSequenceSilence = std::chrono::milliseconds(25);
// How long the end of a run waits for the model's thread to reach a key poll or wait, then
// for it to stop where it is, and for a frame being written.
constexpr auto kParkWait = std::chrono::milliseconds(100);
constexpr auto kFrameWait = std::chrono::milliseconds(200);
constexpr int kBreakStatus = 130;
constexpr char kWakeResize = 'w';
constexpr char kWakeStop = 's';

void wake(char why) {
    const int fd = gWakeWrite.load();
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(fd, &why, 1);
    }
}

// A termination signal hands the end of the run to the reader thread, which can draw the
// screen (a handler cannot); a second one, or one that finds no reader, ends it at once.
void onEndSignal(int signal) {
    const int saved = errno;
    if (gActive.load() && gWakeWrite.load() >= 0 && !gEnding.exchange(true)) {
        wake(static_cast<char>(signal));
        errno = saved;
        return;
    }
    restoreRealTerminal();
    removeTemporaryFiles();
    ::_exit(128 + signal);
}

void onOtherEndSignal(int signal) {
    restoreRealTerminal();
    endBySignal(signal);
}

void onResize(int) {
    const int saved = errno;
    wake(kWakeResize);
    errno = saved;
}

void installHandlers() {
    const auto handle = [](int signal, void (*handler)(int), int flags) {
        struct sigaction action {};
        action.sa_handler = handler;
        action.sa_flags = flags;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    };
    for (int s : {SIGTERM, SIGHUP, SIGINT}) handle(s, onEndSignal, 0);
    for (const int s : terminatingSignals()) {
        if (s != SIGTERM && s != SIGHUP && s != SIGINT) handle(s, onOtherEndSignal, 0);
    }
    handle(SIGWINCH, onResize, SA_RESTART);
    static bool atExitRegistered = false;
    if (!atExitRegistered) {
        std::atexit(restoreRealTerminal);
        atExitRegistered = true;
    }
}

class RealTerminal : public TerminalDevice {
public:
    RealTerminal(int inFd, int outFd, int wakeRead, int wakeWrite, const TerminalFacts& facts, PictureKind picture,
                 std::string early)
        : inFd_(inFd), outFd_(outFd), wakeRead_(wakeRead), wakeWrite_(wakeWrite), picture_(picture),
          pending_(std::move(early)), leaveGraphics_(leavePictureBytes(picture_, facts)), facts_(facts) {
        {
            std::lock_guard lock(out_);
            writeAll(outFd_, "\x1b[0m\x1b[H\x1b[2J");
            checkSize();
        }
        reader_ = std::thread([this] { readKeys(); });
    }

    ~RealTerminal() override {
        stopping_.store(true);
        const char b = kWakeStop;
        [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &b, 1);
        if (reader_.joinable()) reader_.join();
        restoreRealTerminal();
        gWakeWrite.store(-1);
        ::close(wakeRead_);
        ::close(wakeWrite_);
    }

    void present(const Screen& screen) override {
        std::unique_lock lock(out_);
        waitUntilItFits(lock);
        const std::string frame = renderChanges(shown_, screen);
        if (!frame.empty()) writeAll(outFd_, frame);
        shown_ = screen;
    }

    void invalidate() override {
        std::lock_guard lock(out_);
        shown_ = unknownScreen();
    }

    void bell() override {
        std::lock_guard lock(out_);
        writeAll(outFd_, "\a");
    }

    std::string pollKey() override {
        // The common case, nothing typed, is one load of a flag. The rest is a call of its
        // own: inline, its lock made this path save and restore six registers, which cost a
        // polling loop a sixth of its speed.
        if (!keys_.waiting()) [[likely]] return std::string();
        return takeWaitingKey();
    }

    std::string nextKey() override {
        if (!keys_.waitForKey() || gEnding.load()) parkThisThread();
        return keys_.take();
    }

    void enterGraphics() override {
        std::unique_lock lock(out_);
        waitUntilItFits(lock);
        if (showsImages()) {
            // From here on the last way out must take the image away and undo its modes.
            const std::size_t n = std::min(leaveGraphics_.size(), sizeof gLeaveGraphics);
            std::memcpy(gLeaveGraphics, leaveGraphics_.data(), n);
            gLeaveGraphicsSize.store(n);
        }
        writeAll(outFd_, enterPictureBytes(picture_));
        graphics_ = true;
        haveFrame_ = false;
        shown_ = unknownScreen();
    }

    void showGraphics(const GraphicsScreen& screen) override {
        std::unique_lock lock(out_);
        waitUntilItFits(lock);
        // A frame that looks as the last one did costs nothing: a resize or a late reply draws
        // it again on its own.
        if (haveFrame_ && looksAlike(frame_, screen)) return;
        // Kept for drawing it again after a resize.
        frame_ = screen;
        haveFrame_ = true;
        writeAll(outFd_, frameBytes());
    }

    void leaveGraphics() override {
        std::unique_lock lock(out_);
        writeAll(outFd_, undoGraphics());
        if (tooSmall_) writeAll(outFd_, tooSmallMessage());
    }

    void followModel(const Screen* model) override {
        modelThread_ = ::pthread_self();
        model_.store(model, std::memory_order_release);
    }

private:
    [[gnu::noinline]] std::string takeWaitingKey() {
        if (gEnding.load()) parkThisThread();
        return keys_.take();
    }

    // Called with out_ held: the graphics screen is forgotten, the text screen with it; returns
    // the bytes that clear the picture and put back the modes the graphics changed.
    std::string undoGraphics() {
        gLeaveGraphicsSize.store(0);
        graphics_ = false;
        haveFrame_ = false;
        shown_ = unknownScreen();
        return leaveGraphics_;
    }

    // Called with out_ held: nothing is drawn on a terminal too small to show it.
    void waitUntilItFits(std::unique_lock<std::timed_mutex>& lock) {
        grown_.wait(lock, [&] { return !tooSmall_ || stopping_.load(); });
    }

    std::string tooSmallMessage() const { return tooSmallScreen(window_.columns, window_.rows); }

    bool showsImages() const { return picture_ == PictureKind::Sixel || picture_ == PictureKind::Kitty; }

    // Called with out_ held: the bytes that draw the kept frame at the terminal's size now.
    std::string frameBytes() {
        std::lock_guard lock(factsMutex_);
        return pictureFrameBytes(picture_, frame_, facts_, window_);
    }

    // Called with out_ held: reads the size, shows the message while it is too small, and
    // redraws the screen shown, text or graphics, once it fits again or changed (the terminal
    // may have reflowed or cleared; the picture may need another size).
    void checkSize() {
        const WindowSize before = window_;
        window_ = windowSize(outFd_);
        const bool small = window_.columns < kColumns || window_.rows < kRows;
        const bool changed = window_ != before;
        if (small) {
            if (graphics_) writeAll(outFd_, hidePictureBytes(picture_));
            writeAll(outFd_, tooSmallMessage());
            tooSmall_ = true;
            return;
        }
        if (tooSmall_ || changed) {
            writeAll(outFd_, "\x1b[0m\x1b[H\x1b[2J");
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

    // A terminal that gives no pixels with the window's size told them in its replies: they
    // may have changed with it (another font), so it is asked again; the reply redraws.
    void askSizeAgain() {
        if (!showsImages() || (window_.pixelWidth > 0 && window_.pixelHeight > 0)) return;
        std::lock_guard lock(factsMutex_);
        if (facts_.cellWidth > 0 || facts_.textAreaWidth > 0) {
            writeAll(outFd_, kAskCellSize);
            writeAll(outFd_, kAskTextAreaSize);
        }
    }

    // A reply that arrived after the start (a size asked again, a late colour): recorded, and
    // the picture drawn again when it now has another size or other colours.
    void recordLateReply(std::string_view bytes) {
        TerminalFacts before, after;
        {
            std::lock_guard lock(factsMutex_);
            before = facts_;
            std::size_t used = 0;
            readTerminalReply(bytes, used, facts_);
            after = facts_;
        }
        if (!pictureChanges(before, after, window_)) return;
        // Never wait long on a frame being written: its next frame has the new facts anyway.
        std::unique_lock lock(out_, std::defer_lock);
        if (!lock.try_lock_for(kFrameWait)) return;
        if (graphics_ && haveFrame_ && !tooSmall_) writeAll(outFd_, frameBytes());
    }

    // The end of the run by Ctrl+C (signal 0) or a termination signal, on the reader thread.
    [[noreturn]] void endTheRun(int signal) {
        gEnding.store(true);
        keys_.close();
        const Screen* model = model_.load(std::memory_order_acquire);
        const bool stopped = model != nullptr && stopThread(modelThread_, kParkWait);
        // Wait a little for a frame being written, but never hang on the lock.
        const bool locked = out_.try_lock_for(kFrameWait);
        std::string bytes;
        if (locked) {
            if (graphics_) bytes += undoGraphics();
            // What the program had written and not yet shown, so the last words stand where
            // the user is looking.
            if (!tooSmall_) bytes += renderLastScreen(shown_, stopped ? *model : shown_);
        }
        if (signal == 0) bytes += "*Break*";
        writeAll(outFd_, bytes);
        restoreRealTerminal();
        removeTemporaryFiles();
        ::_exit(signal == 0 ? kBreakStatus : 128 + signal);
    }

    [[noreturn]] void terminalGone() {
        restoreRealTerminal();
        removeTemporaryFiles();
        ::_exit(128 + SIGHUP);
    }

    void readKeys() {
        for (;;) {
            // Keys that were complete already (typed during start-up) come first.
            const bool waitingForMore = decodePending(true);
            pollfd fds[2] = {{inFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
            const int timeout = waitingForMore ? static_cast<int>(kSequenceSilence.count()) : -1;
            const int n = ::poll(fds, 2, timeout);
            if (n < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents & POLLIN) {
                char reasons[64];
                const ssize_t got = ::read(wakeRead_, reasons, sizeof reasons);
                bool resized = false;
                for (ssize_t k = 0; k < got; ++k) {
                    if (reasons[k] == kWakeStop && stopping_.load()) {
                        std::lock_guard lock(out_);
                        grown_.notify_all();
                        return;
                    }
                    if (reasons[k] == kWakeResize) resized = true;
                    else if (reasons[k] == SIGTERM || reasons[k] == SIGHUP || reasons[k] == SIGINT) endTheRun(reasons[k]);
                }
                if (resized) {
                    std::lock_guard lock(out_);
                    checkSize();
                }
            }
            if (n == 0) {
                // Silence after a partial sequence: what is there is all there will be.
                decodePending(false);
                continue;
            }
            if (fds[0].revents & POLLIN) {
                char buffer[512];
                const ssize_t got = ::read(inFd_, buffer, sizeof buffer);
                if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) terminalGone();
                if (got > 0) pending_.append(buffer, static_cast<std::size_t>(got));
            } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                terminalGone();
            }
        }
    }

    // Takes what the pending bytes hold, in order; returns whether what is left may be the
    // start of something still arriving.
    bool decodePending(bool moreMayCome) {
        for (;;) {
            const Input input = nextInput(pending_, moreMayCome);
            if (input.kind == Input::Kind::None) return false;
            if (input.kind == Input::Kind::Wait) return true;
            if (input.kind == Input::Kind::Reply) recordLateReply(std::string_view(pending_).substr(0, input.used));
            else if (input.kind != Input::Kind::Swallowed) deliver(input);
            pending_.erase(0, input.used);
        }
    }

    void deliver(const Input& input) {
        if (input.key == kCtrlC) {
            if (!gEnding.exchange(true)) endTheRun(0);
            return;  // a signal is ending the run already
        }
        // Keys typed while the message asks for a larger terminal were typed at the message,
        // not at the question hidden behind it: each is dropped with the bell, so the user
        // hears that it did nothing. A character the code page lacks is refused with it.
        if (tooSmall_ || input.kind == Input::Kind::Refused) {
            bell();
            return;
        }
        keys_.push(input.key);
    }

    const int inFd_, outFd_, wakeRead_, wakeWrite_;
    const PictureKind picture_;
    std::string pending_;  // bytes read and not yet decoded (reader thread only)
    const std::string leaveGraphics_;

    std::mutex factsMutex_;  // facts_: the reader records late replies, frames read them
    TerminalFacts facts_;

    std::timed_mutex out_;  // every write to the terminal, shown_, the size and graphics state
    std::condition_variable_any grown_;
    Screen shown_ = unknownScreen();
    bool tooSmall_ = false;
    WindowSize window_{0, 0, 0, 0};
    bool graphics_ = false;  // the graphics screen is shown
    bool haveFrame_ = false;
    GraphicsScreen frame_;    // the last frame shown

    std::atomic<const Screen*> model_{nullptr};
    pthread_t modelThread_{};

    KeyQueue keys_;  // its own lock: the reader pushes, the model's thread takes

    std::atomic<bool> stopping_{false};
    std::thread reader_;
};

}  // namespace

std::unique_ptr<TerminalDevice> openTerminalOn(int inFd, int outFd, std::string& error) {
    if (!::isatty(inFd) || !::isatty(outFd)) {
        error = "standard input and output must both be a terminal";
        return nullptr;
    }
    if (gActive.load()) {
        error = "the terminal is already open";
        return nullptr;
    }
    termios saved{};
    if (::tcgetattr(inFd, &saved) != 0) {
        error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
        return nullptr;
    }
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("cannot create a pipe: ") + std::strerror(errno);
        return nullptr;
    }
    const termios raw = rawModes(saved);
    gSaved = saved;
    gInFd = inFd;
    gOutFd = outFd;
    gWakeWrite.store(wake[1]);
    gEnding.store(false);
    prepareParking();
    if (::tcsetattr(inFd, TCSAFLUSH, &raw) != 0) {
        error = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
        ::close(wake[0]);
        ::close(wake[1]);
        gWakeWrite.store(-1);
        return nullptr;
    }
    gActive.store(true);
    installHandlers();
    const char* term = std::getenv("TERM");
    const char* forced = std::getenv(kGraphicsVariable);
    const std::string_view termName = term ? term : "", forcedKind = forced ? forced : "";
    std::string early;
    const TerminalFacts facts =
        askTheTerminal(inFd, outFd, isLinuxConsole(termName), forcedKind == "sixel" || forcedKind == "kitty", early);
    return std::make_unique<RealTerminal>(inFd, outFd, wake[0], wake[1], facts, choosePicture(facts, termName, forcedKind),
                                          std::move(early));
}

std::unique_ptr<TerminalDevice> openRealTerminal(std::string& error) {
    return openTerminalOn(STDIN_FILENO, STDOUT_FILENO, error);
}

void restoreRealTerminal() {
    if (!gActive.exchange(false)) return;
    if (const std::size_t n = gLeaveGraphicsSize.exchange(0); n > 0) writeAll(gOutFd, gLeaveGraphics, n);
    // Below the screen: on a terminal of exactly 25 rows the line end scrolls it up by one,
    // so the shell's prompt lands under the last row instead of over it.
    static const char kReset[] = "\x1b[0m\x1b[?25h\x1b[25;1H\r\n";
    writeAll(gOutFd, kReset, sizeof kReset - 1);
    ::tcsetattr(gInFd, TCSADRAIN, &gSaved);
}

}  // namespace qv
