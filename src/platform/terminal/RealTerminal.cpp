#include "platform/terminal/RealTerminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/graphics/AnsiPalette.hpp"
#include "platform/graphics/BrailleRenderer.hpp"
#include "platform/files/ExitCleanup.hpp"
#include "platform/terminal/KeyDecoder.hpp"
#include "platform/terminal/Keys.hpp"
#include "platform/terminal/Renderer.hpp"
#include "platform/graphics/SixelRenderer.hpp"
#include "platform/terminal/TerminalReplies.hpp"

namespace qv {
namespace {

// State the signal handlers and the exit paths reach: plain globals and atomics only.
std::atomic<bool> gActive{false};
int gInFd = -1;
int gOutFd = -1;
std::atomic<int> gWakeWrite{-1};
termios gSaved{};
// What the last way out writes to take the sixel picture away and put sixel scrolling back,
// while the graphics screen shows (size 0 otherwise).
char gLeaveGraphics[32];
std::atomic<std::size_t> gLeaveGraphicsSize{0};
// The run is being ended (Ctrl+C or a signal); the thread that follows the model stops.
std::atomic<bool> gEnding{false};
std::atomic<bool> gParkRequested{false};
std::atomic<bool> gParked{false};

constexpr auto kSequenceSilence = std::chrono::milliseconds(25);
constexpr auto kAttributesWait = std::chrono::milliseconds(200);
// How long the end of a run waits for the model's thread to reach a key poll or wait, then
// for it to stop where it is, and for a frame being written.
constexpr auto kParkWait = std::chrono::milliseconds(100);
constexpr auto kFrameWait = std::chrono::milliseconds(200);
constexpr int kBreakStatus = 130;
constexpr int kParkSignal = SIGURG;  // ignored by default, so a stray one harms nothing
constexpr char kWakeResize = 'w';
constexpr char kWakeStop = 's';

void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}
void writeAll(int fd, std::string_view s) { writeAll(fd, s.data(), s.size()); }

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

// The model's thread stops for good: at a key poll or wait once the run is ending, or where
// it is (onPark). Only an atomic store and pause, so a signal handler may call it.
[[noreturn]] void park() {
    gParked.store(true, std::memory_order_release);
    for (;;) ::pause();
}

// Stops the model's thread where it is, for the end of the run to read its screen.
void onPark(int) {
    if (gParkRequested.load()) park();
}

void onResize(int) {
    const int saved = errno;
    wake(kWakeResize);
    errno = saved;
}

void installHandlers() {
    struct sigaction end {};
    end.sa_handler = onEndSignal;
    sigemptyset(&end.sa_mask);
    for (int s : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(s, &end, nullptr);
    struct sigaction resize {};
    resize.sa_handler = onResize;
    resize.sa_flags = SA_RESTART;
    sigemptyset(&resize.sa_mask);
    ::sigaction(SIGWINCH, &resize, nullptr);
    struct sigaction stop {};
    stop.sa_handler = onPark;
    sigemptyset(&stop.sa_mask);
    ::sigaction(kParkSignal, &stop, nullptr);
    static bool atExitRegistered = false;
    if (!atExitRegistered) {
        std::atexit(restoreRealTerminal);
        atExitRegistered = true;
    }
}

// Sends the questions (the last of them the device attributes) and reads until that last
// reply arrives or the wait is over. Replies go into facts; every other byte (keys typed
// early) is kept in order for the key decoder.
void ask(int inFd, int outFd, std::string_view questions, TerminalFacts& facts, std::string& early) {
    writeAll(outFd, questions);
    const int replies = facts.attributeReplies;
    const auto deadline = std::chrono::steady_clock::now() + kAttributesWait;
    std::string bytes;
    while (facts.attributeReplies == replies) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{inFd, POLLIN, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || !(p.revents & POLLIN)) break;
        char buffer[512];
        const ssize_t got = ::read(inFd, buffer, sizeof buffer);
        if (got <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
        std::size_t i = 0;
        while (i < bytes.size()) {
            std::size_t used = 0;
            const ReplyScan scan = readTerminalReply(std::string_view(bytes).substr(i), used, facts);
            if (scan == ReplyScan::Reply) {
                i += used;
            } else if (scan == ReplyScan::Incomplete) {
                break;  // the rest of it is still on its way
            } else {
                early += bytes[i++];
            }
        }
        bytes.erase(0, i);
    }
    early += bytes;
}

// What the terminal is asked at the start. Only a terminal that shows sixel images is asked
// more than its device attributes: the other questions are of no use elsewhere, and some
// consoles would show bytes of questions they cannot read.
TerminalFacts askTheTerminal(int inFd, int outFd, std::string& early) {
    TerminalFacts facts;
    ask(inFd, outFd, kAskDeviceAttributes, facts, early);
    if (facts.sixel) {
        std::string questions;
        for (std::string_view q : {kAskSixelScrolling, kAskCellSize, kAskTextAreaSize, kAskGraphicsMax, askColours(),
                                   kAskDeviceAttributes})
            questions += q;
        ask(inFd, outFd, questions, facts, early);
    }
    return facts;
}

WindowSize windowSize(int fd) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return WindowSize{};
    return WindowSize{ws.ws_col, ws.ws_row, ws.ws_xpixel, ws.ws_ypixel};
}

std::string cursorTo(int row, int column) {
    return "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

class RealTerminal : public TerminalDevice {
public:
    RealTerminal(int inFd, int outFd, int wakeRead, int wakeWrite, const TerminalFacts& facts, std::string early)
        : inFd_(inFd), outFd_(outFd), wakeRead_(wakeRead), wakeWrite_(wakeWrite), sixel_(facts.sixel),
          pending_(std::move(early)), facts_(facts) {
        // Leaving the graphics puts sixel scrolling back as it was found; a terminal that did
        // not say has it on, as terminals start.
        leaveGraphics_ = "\x1b[0m\x1b[2J";
        if (sixel_)
            leaveGraphics_ += facts.sixelScrolling == 1 || facts.sixelScrolling == 3 ? kSixelScrollingOff : kSixelScrollingOn;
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
        if (!keysWaiting_.load(std::memory_order_acquire)) [[likely]] return std::string();
        return takeWaitingKey();
    }

    std::string nextKey() override {
        std::unique_lock lock(keysMutex_);
        keyArrived_.wait(lock, [&] { return !keys_.empty() || gEnding.load(); });
        if (gEnding.load()) {
            lock.unlock();
            park();
        }
        return takeKey();
    }

    void enterGraphics() override {
        std::unique_lock lock(out_);
        waitUntilItFits(lock);
        std::string bytes;
        if (sixel_) {
            // From here on the last way out must undo the scrolling mode and the picture.
            const std::size_t n = std::min(leaveGraphics_.size(), sizeof gLeaveGraphics);
            std::memcpy(gLeaveGraphics, leaveGraphics_.data(), n);
            gLeaveGraphicsSize.store(n);
            bytes += kSixelScrollingOff;
        }
        // The cursor is hidden over the picture; the text screen's repaint shows it again.
        bytes += "\x1b[?25l\x1b[0m\x1b[2J";
        writeAll(outFd_, bytes);
        graphics_ = true;
        haveFrame_ = false;
        clearedIn_ = -1;
        shown_ = unknownScreen();
    }

    void showGraphics(const GraphicsScreen& screen) override {
        std::unique_lock lock(out_);
        waitUntilItFits(lock);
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
        if (gEnding.load()) park();
        std::lock_guard lock(keysMutex_);
        return takeKey();
    }

    std::string takeKey() {
        if (keys_.empty()) return std::string();
        std::string key = std::move(keys_.front());
        keys_.pop_front();
        // Once the run is ending the flag stays up, so the next poll stops the thread.
        keysWaiting_.store(!keys_.empty() || gEnding.load(), std::memory_order_release);
        return key;
    }

    void pushKey(std::string key) {
        {
            std::lock_guard lock(keysMutex_);
            keys_.push_back(std::move(key));
            keysWaiting_.store(true, std::memory_order_release);
        }
        keyArrived_.notify_one();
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

    std::string tooSmallMessage() const {
        return "\x1b[0m\x1b[H\x1b[2JThis program needs a terminal of at least 80 x 25 characters (this one is " +
               std::to_string(window_.columns) + " x " + std::to_string(window_.rows) + "). Please make it larger.";
    }

    // Called with out_ held: the bytes that draw the kept frame at the terminal's size now.
    std::string frameBytes() {
        if (!sixel_) return renderBraille(frame_);
        TerminalFacts facts;
        {
            std::lock_guard lock(factsMutex_);
            facts = facts_;
        }
        std::string out;
        // The window is cleared in the picture's background, so whatever the image does not
        // cover (a window larger than 80 x 25, an image held smaller) is margin too.
        if (clearedIn_ != frame_.background) {
            out += "\x1b[0;" + std::to_string(ansiBackground(frame_.background)) + "m\x1b[2J\x1b[0m";
            clearedIn_ = frame_.background;
        }
        std::array<Rgb, 16> colours = kDefaultAnsiColours;
        for (int c = 0; c < 16; ++c)
            if (facts.coloursKnown & (1u << c)) colours[c] = facts.colours[c];
        const TextArea area = textAreaPixels(facts, window_);
        out += "\x1b[H";
        out += renderSixel(frame_, sixelLayout(area.width, area.height, area.drawnHeight), sixelPalette(colours));
        return out;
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
            writeAll(outFd_, tooSmallMessage());
            tooSmall_ = true;
            return;
        }
        if (tooSmall_ || changed) {
            writeAll(outFd_, "\x1b[0m\x1b[H\x1b[2J");
            if (graphics_) {
                clearedIn_ = -1;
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
        if (!sixel_ || (window_.pixelWidth > 0 && window_.pixelHeight > 0)) return;
        std::lock_guard lock(factsMutex_);
        if (facts_.cellWidth > 0 || facts_.textAreaWidth > 0) {
            writeAll(outFd_, kAskCellSize);
            writeAll(outFd_, kAskTextAreaSize);
        }
    }

    // A reply that arrived after the start (a size asked again, a late colour): recorded, and
    // the picture drawn again when it now has another size or other colours.
    void recordLateReply(std::string_view bytes, std::size_t& used) {
        TerminalFacts before, after;
        {
            std::lock_guard lock(factsMutex_);
            before = facts_;
            readTerminalReply(bytes, used, facts_);
            after = facts_;
        }
        // A colour told for the first time counts even when its value is the zero the record
        // held: the picture had drawn that colour from the defaults.
        const bool looksDifferent = textAreaPixels(before, window_) != textAreaPixels(after, window_) ||
                                    before.colours != after.colours || before.coloursKnown != after.coloursKnown;
        if (!looksDifferent) return;
        // Never wait long on a frame being written: its next frame has the new facts anyway.
        std::unique_lock lock(out_, std::defer_lock);
        if (!lock.try_lock_for(kFrameWait)) return;
        if (graphics_ && haveFrame_ && !tooSmall_) writeAll(outFd_, frameBytes());
    }

    // Waits a little for the model's thread to stop at a key poll or wait, and stops it where
    // it is when it does not come. Returns whether it has stopped.
    bool stopTheModelThread() {
        const auto waitParked = [] {
            const auto deadline = std::chrono::steady_clock::now() + kParkWait;
            while (!gParked.load(std::memory_order_acquire)) {
                if (std::chrono::steady_clock::now() >= deadline) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return true;
        };
        if (waitParked()) return true;
        gParkRequested.store(true);
        ::pthread_kill(modelThread_, kParkSignal);
        return waitParked();
    }

    // The end of the run by Ctrl+C (signal 0) or a termination signal, on the reader thread.
    [[noreturn]] void endTheRun(int signal) {
        gEnding.store(true);
        {
            std::lock_guard lock(keysMutex_);
            keysWaiting_.store(true, std::memory_order_release);
        }
        keyArrived_.notify_all();
        const Screen* model = model_.load(std::memory_order_acquire);
        const bool stopped = model != nullptr && stopTheModelThread();
        // Wait a little for a frame being written, but never hang on the lock.
        const bool locked = out_.try_lock_for(kFrameWait);
        std::string bytes;
        if (locked) {
            if (graphics_) bytes += undoGraphics();
            if (!tooSmall_) {
                // What the program had written and not yet shown, so the last words stand
                // where the user is looking.
                const Screen& last = stopped ? *model : shown_;
                bytes += renderChanges(shown_, last);
                if (last.cursorRow >= 1) bytes += cursorTo(last.cursorRow, std::clamp(last.cursorColumn, 1, kColumns));
            }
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
        bool waitingForMore = false;
        for (;;) {
            // Keys that were complete already (typed during start-up) come first.
            decodePending(waitingForMore);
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
                decodeFinal();
                waitingForMore = false;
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

    void deliver(const std::optional<std::string>& key) {
        if (!key) return;
        if (*key == kCtrlC) {
            if (!gEnding.exchange(true)) endTheRun(0);
            return;  // a signal is ending the run already
        }
        // Keys typed while the message asks for a larger terminal were typed at the message,
        // not at the question hidden behind it: each is dropped with the bell, so the user
        // hears that it did nothing.
        if (tooSmall_) {
            bell();
            return;
        }
        if (key->empty()) {
            bell();  // a character the code page lacks
            return;
        }
        pushKey(*key);
    }

    // A terminal reply at the start of the pending bytes is taken out before keys are decoded.
    // Returns false when it may be one and its rest is still to come.
    bool takeReply(bool moreMayCome) {
        std::size_t used = 0;
        TerminalFacts probe;
        const ReplyScan scan = readTerminalReply(pending_, used, probe);
        if (scan == ReplyScan::Incomplete && moreMayCome) return false;
        if (scan == ReplyScan::Reply) {
            recordLateReply(pending_, used);
            pending_.erase(0, used);
        }
        return true;
    }

    void decodePending(bool& waitingForMore) {
        waitingForMore = false;
        while (!pending_.empty()) {
            const std::size_t before = pending_.size();
            if (!takeReply(true)) {
                waitingForMore = true;
                return;
            }
            if (pending_.size() != before) continue;
            std::size_t used = 0;
            const auto key = decodeKey(pending_, used, true);
            if (used == 0) {
                waitingForMore = true;
                return;
            }
            pending_.erase(0, used);
            deliver(key);
        }
    }

    void decodeFinal() {
        while (!pending_.empty()) {
            const std::size_t before = pending_.size();
            takeReply(false);
            if (pending_.size() != before) continue;
            std::size_t used = 0;
            const auto key = decodeKey(pending_, used, false);
            if (used == 0) used = 1;  // cannot happen without more to come; never spin
            pending_.erase(0, used);
            deliver(key);
        }
    }

    const int inFd_, outFd_, wakeRead_, wakeWrite_;
    const bool sixel_;
    std::string pending_;  // bytes read and not yet decoded (reader thread only)
    std::string leaveGraphics_;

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
    int clearedIn_ = -1;      // the colour the window was last cleared in for a frame

    std::atomic<const Screen*> model_{nullptr};
    pthread_t modelThread_{};

    std::mutex keysMutex_;
    std::condition_variable keyArrived_;
    std::deque<std::string> keys_;
    std::atomic<bool> keysWaiting_{false};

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
    termios raw = saved;
    // Raw input: no echo, no line editing, no signals from keys (Ctrl+C arrives as byte 3),
    // no CR/LF translation, no flow control; output without post-processing.
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    gSaved = saved;
    gInFd = inFd;
    gOutFd = outFd;
    gWakeWrite.store(wake[1]);
    gEnding.store(false);
    gParkRequested.store(false);
    gParked.store(false);
    if (::tcsetattr(inFd, TCSAFLUSH, &raw) != 0) {
        error = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
        ::close(wake[0]);
        ::close(wake[1]);
        gWakeWrite.store(-1);
        return nullptr;
    }
    gActive.store(true);
    installHandlers();
    std::string early;
    const TerminalFacts facts = askTheTerminal(inFd, outFd, early);
    return std::make_unique<RealTerminal>(inFd, outFd, wake[0], wake[1], facts, std::move(early));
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
