/*
 * Drives one terminal in raw mode: a reader thread turns incoming bytes into queued keys while
 * callers send frames. openTerminalOn saves the modes, fills the globals the signal handlers use
 * and asks about sixel before the reader thread exists, so bytes that came early can be handed to
 * it. Input then moves from the descriptor through pending_ and decodeKey into keys_. Drawing and
 * size checks share the lock out_, and a pipe wakes the reader for a resize or a stop. The exit
 * paths meet in restoreRealTerminal, where gActive lets just the first one act.
 */
#include "platform/RealTerminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/ExitCleanup.hpp"
#include "platform/KeyDecoder.hpp"
#include "platform/Keys.hpp"
#include "platform/Renderer.hpp"

namespace qv {
namespace {

// State the signal handlers and the exit paths reach: plain globals and atomics only.
std::atomic<bool> gActive{false};
// Filled in before gActive becomes true, so code that sees the flag set finds usable descriptors
// and modes here.
int gInFd = -1;
int gOutFd = -1;
int gWakeWrite = -1;
termios gSaved{};

constexpr auto kSequenceSilence = std::chrono::milliseconds(25);
// Upper limit on the start-up delay with a terminal that never answers the query.
constexpr auto kAttributesWait = std::chrono::milliseconds(200);
// 128 + 2, the status a shell reports for a process ended by SIGINT.
constexpr int kBreakStatus = 130;

// A write may take just part of the data, so the loop goes on from where it stopped. When the
// descriptor is non-blocking and full, it waits up to 100 ms for room and tries again; other
// errors drop the rest silently. It sticks to calls permitted in a signal handler, because
// restoreRealTerminal runs in one.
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

// Ends with _exit because exit handlers and destructors must not run inside a signal handler.
// SIGTERM (15) gives status 143.
void onFatalSignal(int signal) {
    restoreRealTerminal();
    removeTemporaryFiles();
    ::_exit(128 + signal);
}

// Redrawing needs locks and memory, which a handler must not use, so it leaves one byte for the
// reader thread. If the pipe is full the byte is lost without harm: the unread ones wake the
// reader anyway. errno is put back because the interrupted code may be about to test it.
void onResize(int) {
    const int saved = errno;
    if (gWakeWrite >= 0) {
        const char b = 'w';
        [[maybe_unused]] const ssize_t n = ::write(gWakeWrite, &b, 1);
    }
    errno = saved;
}

void installHandlers() {
    struct sigaction fatal {};
    fatal.sa_handler = onFatalSignal;
    sigemptyset(&fatal.sa_mask);
    for (int s : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(s, &fatal, nullptr);
    struct sigaction resize {};
    resize.sa_handler = onResize;
    // Lets interrupted reads and writes resume by themselves. poll is not resumed even so, which
    // is why its callers handle EINTR.
    resize.sa_flags = SA_RESTART;
    sigemptyset(&resize.sa_mask);
    ::sigaction(SIGWINCH, &resize, nullptr);
    // A terminal can be opened again after it was closed, but the exit function needs registering
    // once.
    static bool atExitRegistered = false;
    if (!atExitRegistered) {
        std::atexit(restoreRealTerminal);
        atExitRegistered = true;
    }
}

// The primary device attributes reply "ESC [ ? p1 ; p2 ... c" lists 4 when sixel graphics
// work. Waits a short while for it; whatever else arrives meanwhile (keys typed early) is
// kept for the key decoder.
bool askForSixel(int inFd, int outFd, std::string& early) {
    writeAll(outFd, "\x1b[c");
    // A fixed end time: interruptions and typed keys do not lengthen the wait.
    const auto deadline = std::chrono::steady_clock::now() + kAttributesWait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{inFd, POLLIN, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || !(p.revents & POLLIN)) return false;
        char buffer[256];
        const ssize_t got = ::read(inFd, buffer, sizeof buffer);
        if (got <= 0) return false;
        early.append(buffer, static_cast<std::size_t>(got));
        // Searches everything received so far, since the reply may be split over several reads.
        const std::size_t start = early.find("\x1b[?");
        if (start == std::string::npos) continue;
        std::size_t end = start + 3;
        while (end < early.size() && ((early[end] >= '0' && early[end] <= '9') || early[end] == ';')) ++end;
        if (end >= early.size()) continue;
        if (early[end] != 'c') {
            early.erase(start, 3);  // not the reply; leave the rest to the decoder
            continue;
        }
        const std::string params = early.substr(start + 3, end - start - 3);
        // Cuts out just the reply, so keys typed before and after it keep their order: "a", reply,
        // "b" leaves "ab".
        early.erase(start, end + 1 - start);
        std::size_t from = 0;
        // Compares whole parameters, so 64 or 14 does not count as 4. With "62;4" the first round
        // compares "62", the second starts at index 3 and matches.
        while (from <= params.size()) {
            std::size_t semi = params.find(';', from);
            if (semi == std::string::npos) semi = params.size();
            if (params.compare(from, semi - from, "4") == 0) return true;
            from = semi + 1;
        }
        return false;
    }
}

class RealTerminal : public TerminalDevice {
public:
    RealTerminal(int inFd, int outFd, int wakeRead, int wakeWrite, bool sixel, std::string early)
        : inFd_(inFd), outFd_(outFd), wakeRead_(wakeRead), wakeWrite_(wakeWrite), sixel_(sixel),
          pending_(std::move(early)) {
        {
            std::lock_guard lock(out_);
            writeAll(outFd_, "\x1b[0m\x1b[H\x1b[2J");
            checkSize();
        }
        // Started last, when the members are initialised and the first size check is done, because
        // the thread uses them at once.
        reader_ = std::thread([this] { readKeys(); });
    }

    ~RealTerminal() override {
        // The flag is set before the byte is sent, so the reader finds it when it wakes. Joining
        // comes before the restore and the closing of the pipe, as the reader may still be drawing
        // or polling.
        stopping_.store(true);
        const char b = 's';
        [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &b, 1);
        if (reader_.joinable()) reader_.join();
        restoreRealTerminal();
        // Cleared before the close, so a late resize signal does not write to a closed descriptor.
        gWakeWrite = -1;
        ::close(wakeRead_);
        ::close(wakeWrite_);
    }

    void present(const Screen& screen) override {
        // The wait releases out_, which the reader thread needs in order to run checkSize and
        // clear tooSmall_.
        std::unique_lock lock(out_);
        // A terminal too small to show the screen holds the program here until it grows.
        grown_.wait(lock, [&] { return !tooSmall_ || stopping_.load(); });
        const std::string frame = renderChanges(shown_, screen);
        if (!frame.empty()) writeAll(outFd_, frame);
        shown_ = screen;
    }

    void invalidate() override {
        std::lock_guard lock(out_);
        shown_ = unknownScreen();
    }

    // Does not wait for a larger terminal: the reader thread calls this too, and it is the one
    // that notices the growth.
    void bell() override {
        std::lock_guard lock(out_);
        writeAll(outFd_, "\a");
    }

    std::string pollKey() override {
        // The common case, nothing typed, is one load of a flag.
        if (!keysWaiting_.load(std::memory_order_acquire)) return std::string();
        std::lock_guard lock(keysMutex_);
        return takeKey();
    }

    // Waits for nothing but a key, so the device must outlive the call.
    std::string nextKey() override {
        std::unique_lock lock(keysMutex_);
        keyArrived_.wait(lock, [&] { return !keys_.empty(); });
        return takeKey();
    }

    bool supportsSixel() const override { return sixel_; }

    // Leaves shown_ as it was, so after raw output a caller needs invalidate() before present()
    // can draw correctly.
    void writeRaw(std::string_view bytes) override {
        std::unique_lock lock(out_);
        grown_.wait(lock, [&] { return !tooSmall_ || stopping_.load(); });
        writeAll(outFd_, bytes);
    }

private:
    // Called with keysMutex_ held, so the flag changes together with the queue.
    std::string takeKey() {
        if (keys_.empty()) return std::string();
        std::string key = std::move(keys_.front());
        keys_.pop_front();
        keysWaiting_.store(!keys_.empty(), std::memory_order_release);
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

    // Called with out_ held: reads the size, shows the message while it is too small, and
    // redraws everything once it fits again (the terminal may have reflowed or cleared).
    void checkSize() {
        winsize ws{};
        // An unknown size counts as just large enough, so drawing goes on.
        if (::ioctl(outFd_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) {
            ws.ws_col = kColumns;
            ws.ws_row = kRows;
        }
        const bool small = ws.ws_col < kColumns || ws.ws_row < kRows;
        // The stored size starts at 0 x 0, so the first call counts as a change.
        const bool changed = ws.ws_col != columns_ || ws.ws_row != rows_;
        columns_ = ws.ws_col;
        rows_ = ws.ws_row;
        if (small) {
            const std::string message = "\x1b[0m\x1b[H\x1b[2JThis program needs a terminal of at least 80 x 25 characters (this one is " +
                                        std::to_string(columns_) + " x " + std::to_string(rows_) +
                                        "). Please make it larger.";
            writeAll(outFd_, message);
            tooSmall_ = true;
            return;
        }
        // The clear wiped the last frame, so shown_ is drawn again in full. tooSmall_ is cleared
        // afterwards, still under out_, so a waiting present() compares with what is really on
        // display.
        if (tooSmall_ || changed) {
            writeAll(outFd_, "\x1b[0m\x1b[H\x1b[2J");
            const Screen unknown = unknownScreen();
            // Nothing drawn yet: the first present draws everything anyway.
            if (shown_ != unknown) writeAll(outFd_, renderChanges(unknown, shown_));
            else writeAll(outFd_, "\x1b[H");
        }
        if (tooSmall_) {
            tooSmall_ = false;
            grown_.notify_all();
        }
    }

    // Runs on the reader thread. Another thread may hold out_ while stuck writing to a terminal
    // that takes no output, hence the time limit.
    [[noreturn]] void breakOut() {
        // Wait a little for a frame being written, but never hang on the lock.
        const bool locked = out_.try_lock_for(std::chrono::milliseconds(200));
        writeAll(outFd_, "*Break*");
        restoreRealTerminal();
        removeTemporaryFiles();
        if (locked) out_.unlock();
        ::_exit(kBreakStatus);
    }

    // Same status as for SIGHUP, 129, whichever notices the loss first.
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
            // Without a partial sequence it sleeps until input or a wake byte comes.
            const int timeout = waitingForMore ? static_cast<int>(kSequenceSilence.count()) : -1;
            const int n = ::poll(fds, 2, timeout);
            if (n < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents & POLLIN) {
                // Takes up to 64 wake bytes at once, so a burst of resizes usually costs one size
                // check.
                char drain[64];
                [[maybe_unused]] const ssize_t got = ::read(wakeRead_, drain, sizeof drain);
                if (stopping_.load()) {
                    // stopping_ is set without out_. Taking the lock here keeps a present() that
                    // has tested the condition but not yet gone to sleep from missing the
                    // notification.
                    std::lock_guard lock(out_);
                    grown_.notify_all();
                    return;
                }
                std::lock_guard lock(out_);
                checkSize();
            }
            if (n == 0) {
                // Silence after a partial sequence: what is there is all there will be.
                decodeFinal();
                waitingForMore = false;
                continue;
            }
            // Tested before the hang-up flags, so bytes still buffered are read first.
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

    // Ctrl+C is acted on here, not queued, so it works while the program reads no keys. An empty
    // text must stay out of the queue, because pollKey returns one to mean that nothing is
    // waiting.
    void deliver(const std::optional<std::string>& key) {
        if (!key) return;
        if (*key == kCtrlC) breakOut();
        if (key->empty()) {
            bell();  // a character the code page lacks
            return;
        }
        pushKey(*key);
    }

    void decodePending(bool& waitingForMore) {
        waitingForMore = false;
        while (!pending_.empty()) {
            std::size_t used = 0;
            // The last argument says more bytes may follow. Using none of them means the sequence
            // is unfinished, so it stays in pending_ for the next read or the silence timeout.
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

    std::timed_mutex out_;  // every write to the terminal, shown_, the size state
    // The _any kind, because std::condition_variable does not work with a timed_mutex.
    std::condition_variable_any grown_;
    Screen shown_ = unknownScreen();
    bool tooSmall_ = false;
    unsigned columns_ = 0, rows_ = 0;

    std::mutex keysMutex_;
    std::condition_variable keyArrived_;
    std::deque<std::string> keys_;
    // Mirrors whether keys_ has entries: written under keysMutex_, read by pollKey without it.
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
    // The handlers' globals have room for one terminal.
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
    // Non-blocking, so neither the signal handler nor the draining read can hang; close-on-exec
    // keeps the pipe out of programs started from here.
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
    // A read returns as soon as one byte is there; timing is left to poll.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    gSaved = saved;
    gInFd = inFd;
    gOutFd = outFd;
    gWakeWrite = wake[1];
    // TCSAFLUSH also discards input typed before the switch and not yet read.
    if (::tcsetattr(inFd, TCSAFLUSH, &raw) != 0) {
        error = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
        ::close(wake[0]);
        ::close(wake[1]);
        gWakeWrite = -1;
        return nullptr;
    }
    gActive.store(true);
    installHandlers();
    std::string early;
    // No reader thread runs yet, so nothing competes for the reply.
    const bool sixel = askForSixel(inFd, outFd, early);
    return std::make_unique<RealTerminal>(inFd, outFd, wake[0], wake[1], sixel, std::move(early));
}

std::unique_ptr<TerminalDevice> openRealTerminal(std::string& error) {
    return openTerminalOn(STDIN_FILENO, STDOUT_FILENO, error);
}

void restoreRealTerminal() {
    // The exchange makes repeated or simultaneous calls harmless: one caller sees true and
    // restores, the others return.
    if (!gActive.exchange(false)) return;
    // Below the screen: on a terminal of exactly 25 rows the line end scrolls it up by one,
    // so the shell's prompt lands under the last row instead of over it.
    static const char kReset[] = "\x1b[0m\x1b[?25h\x1b[25;1H\r\n";
    // The size leaves out the closing zero byte. TCSADRAIN then waits until this text is sent and,
    // unlike TCSAFLUSH, keeps typed input for the next program.
    writeAll(gOutFd, kReset, sizeof kReset - 1);
    ::tcsetattr(gInFd, TCSADRAIN, &gSaved);
}

}  // namespace qv
