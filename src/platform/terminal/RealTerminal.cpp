// The real terminal: raw mode, a reader thread for keys and replies, and the last way out.
//
// Threads
//   the model's thread  the program itself: present, showGraphics, pollKey, nextKey.
//   the reader thread   readKeys: reads the tty and the wake pipe; decodes keys (nextInput)
//                       into the queue, hands late replies and resizes to the output, ends
//                       the run (endTheRun).
//   signal handlers     only write a byte to the wake pipe (resize, end) or park the thread
//                       they interrupt; the one that finds no reader restores and exits.
// Locks (each its own; never two at once, but the output's facts inside its own lock)
//   output_  TerminalOutput's writing_: every write to the terminal and what is shown (the
//            text screen, the picture, the size); timed, so the end of a run never hangs on it.
//   keys_    KeyQueue: the keys, with a lock-free flag for pollKey.
// Signals
//   SIGINT, SIGTERM, SIGHUP  end the run on the reader thread (endTheRun); a second one, or
//                            one without a reader, ends it in the handler.
//   every other terminating signal (ExitCleanup's list: QUIT, PIPE, ALRM, USR1, ...)
//                            restores the tty, removes the temporaries, ends by that signal.
//   SIGWINCH                 the reader has the output read the new size.
//   SIGTSTP (and Ctrl+Z)     the reader hands the terminal back and stops the process; on
//                            SIGCONT it takes the terminal back and draws everything again.
//   SIGTTIN, SIGTTOU         default: in the background the process waits, stopped.
//   SIGURG                   sent by the reader to stop the model's thread where it is, so
//                            the last screen can be read without it changing (ThreadPark).
// The end of a run (Ctrl+C read as a key, or a signal): the model's thread parks at its next
// key poll or wait (or by SIGURG), the output takes the picture away and draws the model
// screen, "*Break*" is written, the tty restored (restoreRealTerminal, which also writes what
// takes an image away when one still shows), the temporary files removed, _exit.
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
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/codepage/LocaleText.hpp"
#include "platform/signals/ExitCleanup.hpp"
#include "platform/terminal/KeyDecoder.hpp"
#include "platform/terminal/KeyQueue.hpp"
#include "platform/terminal/Keys.hpp"
#include "platform/terminal/PictureOutput.hpp"
#include "platform/terminal/Renderer.hpp"
#include "platform/terminal/TerminalIo.hpp"
#include "platform/terminal/TerminalOutput.hpp"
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
// A paste whose end has not come after this long without a byte has ended all the same (a
// terminal that lost it must not leave every later key taken for pasted text).
constexpr auto kPasteSilence = std::chrono::milliseconds(500);
// Far more than any line takes; the rest of a longer paste is dropped as it comes.
constexpr std::size_t kPasteMax = 64 * 1024;
// How long the end of a run waits for the model's thread to reach a key poll or wait, then
// for it to stop where it is (then the output waits its own kFrameWait for a frame).
constexpr auto kParkWait = std::chrono::milliseconds(100);
constexpr int kBreakStatus = 130;
constexpr char kWakeResize = 'w';
constexpr char kWakeStop = 's';
constexpr char kWakeSuspend = 'z';
constexpr char kWakeContinue = 'c';
constexpr std::string_view kCtrlZ = "\x1a";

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

// Ctrl+Z from outside (kill -TSTP): the reader hands the terminal back and stops.
void onSuspendSignal(int) {
    const int saved = errno;
    wake(kWakeSuspend);
    errno = saved;
}

// Going on after a stop the program did not make itself (SIGSTOP): the terminal may have been
// used meanwhile, so it is set up and drawn again.
void onContinue(int) {
    const int saved = errno;
    wake(kWakeContinue);
    errno = saved;
}

// Stops the whole process as Ctrl+Z stops any program (the shell sees a stopped job), and
// returns when it goes on. A process group no shell watches over (orphaned) is not stopped by
// the kernel: then it goes on at once.
void stopThisProcess() {
    struct sigaction standard {}, ours {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(SIGTSTP, &standard, &ours);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGTSTP);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(SIGTSTP);
    ::sigaction(SIGTSTP, &ours, nullptr);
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
    handle(SIGTSTP, onSuspendSignal, SA_RESTART);
    handle(SIGCONT, onContinue, SA_RESTART);
    // A terminal used from the background stops the process until it is in the foreground
    // again, however whoever started it had them.
    handle(SIGTTIN, SIG_DFL, 0);
    handle(SIGTTOU, SIG_DFL, 0);
    static bool atExitRegistered = false;
    if (!atExitRegistered) {
        std::atexit(restoreRealTerminal);
        atExitRegistered = true;
    }
}

// Called under the output's lock: the bytes the last way out must write while an image shows.
void armLastWayOut(std::string_view bytes) {
    const std::size_t n = std::min(bytes.size(), sizeof gLeaveGraphics);
    gLeaveGraphicsSize.store(0);
    std::memcpy(gLeaveGraphics, bytes.data(), n);
    gLeaveGraphicsSize.store(n);
}

class RealTerminal : public TerminalDevice {
public:
    RealTerminal(int inFd, int outFd, int wakeRead, int wakeWrite, const TerminalFacts& facts, PictureKind picture,
                 ColourForm colours, const std::string& codeset, std::string early)
        : inFd_(inFd), outFd_(outFd), wakeRead_(wakeRead), wakeWrite_(wakeWrite), typed_(codeset),
          pending_(typed_.decode(early)), output_(outFd, facts, picture, armLastWayOut, colours, codeset) {
        output_.start();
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

    void present(const Screen& screen) override { output_.present(screen); }
    void invalidate() override { output_.invalidate(); }
    void bell() override { output_.bell(); }
    void setMonochrome(bool monochrome) override { output_.setMonochrome(monochrome); }
    void enterGraphics() override { output_.enterGraphics(); }
    void showGraphics(const GraphicsScreen& screen) override { output_.showGraphics(screen); }
    void leaveGraphics() override { output_.leaveGraphics(); }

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

    void followModel(const Screen* model) override {
        modelThread_ = ::pthread_self();
        model_.store(model, std::memory_order_release);
    }

private:
    [[gnu::noinline]] std::string takeWaitingKey() {
        if (gEnding.load()) parkThisThread();
        return keys_.take();
    }

    // The end of the run by Ctrl+C (signal 0) or a termination signal, on the reader thread.
    [[noreturn]] void endTheRun(int signal) {
        gEnding.store(true);
        keys_.close();
        const Screen* model = model_.load(std::memory_order_acquire);
        const bool stopped = model != nullptr && stopThread(modelThread_, kParkWait);
        std::string bytes = output_.takeOverForTheEnd(stopped ? model : nullptr);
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
            const int timeout = inPaste_        ? static_cast<int>(kPasteSilence.count())
                                : waitingForMore ? static_cast<int>(kSequenceSilence.count())
                                                 : -1;
            const int n = ::poll(fds, 2, timeout);
            if (n < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents & POLLIN) {
                char reasons[64];
                const ssize_t got = ::read(wakeRead_, reasons, sizeof reasons);
                bool resized = false, continued = false;
                for (ssize_t k = 0; k < got; ++k) {
                    if (reasons[k] == kWakeStop && stopping_.load()) {
                        output_.release();
                        return;
                    }
                    if (reasons[k] == kWakeResize) resized = true;
                    else if (reasons[k] == kWakeContinue) continued = true;
                    else if (reasons[k] == kWakeSuspend) suspend();
                    else if (reasons[k] == SIGTERM || reasons[k] == SIGHUP || reasons[k] == SIGINT) endTheRun(reasons[k]);
                }
                // The going on after our own stop has been drawn already.
                if (continued && continuedAfterSuspend_) continued = continuedAfterSuspend_ = false;
                if (continued && !gEnding.load()) {
                    takeTheModesBack();
                    output_.redrawAll();
                } else if (resized) {
                    output_.resized();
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
                if (got > 0) pending_ += typed_.decode(std::string_view(buffer, static_cast<std::size_t>(got)));
            } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                terminalGone();
            }
        }
    }

    // Takes what the pending bytes hold, in order; returns whether what is left may be the
    // start of something still arriving.
    bool decodePending(bool moreMayCome) {
        for (;;) {
            if (inPaste_) {
                const PasteChunk chunk = readPaste(pending_, moreMayCome);
                pasted_.append(pending_, 0, std::min(chunk.text, kPasteMax - std::min(kPasteMax, pasted_.size())));
                pending_.erase(0, chunk.used);
                if (!chunk.ended && moreMayCome) return true;
                deliverPaste();
                continue;
            }
            const Input input = nextInput(pending_, moreMayCome);
            if (input.kind == Input::Kind::None) return false;
            if (input.kind == Input::Kind::Wait) return true;
            if (input.kind == Input::Kind::Reply) output_.lateReply(std::string_view(pending_).substr(0, input.used));
            else if (input.kind == Input::Kind::PasteStart) inPaste_ = true;
            else if (input.kind != Input::Kind::Swallowed) deliver(input);
            pending_.erase(0, input.used);
        }
    }

    void deliver(const Input& input) {
        if (input.key == kCtrlC) {
            if (!gEnding.exchange(true)) endTheRun(0);
            return;  // a signal is ending the run already
        }
        if (input.key == kCtrlZ) {
            suspend();
            return;
        }
        // Keys typed while the message asks for a larger terminal were typed at the message,
        // not at the question hidden behind it: each is dropped with the bell, so the user
        // hears that it did nothing. A character the code page lacks is refused with it.
        if (output_.tooSmall() || input.kind == Input::Kind::Refused) {
            output_.bell();
            return;
        }
        keys_.push(input.key);
    }

    // Ctrl+Z: the terminal handed back as at the end of the run, the process stopped; once it
    // goes on (fg), and is in the foreground again, the terminal is taken back and the whole
    // screen drawn as it was. The program's own thread is not touched: its work goes on after
    // the stop, and what it would draw meanwhile waits for the output.
    void suspend() {
        if (gEnding.load()) return;
        output_.suspend([this] {
            gActive.store(false);
            ::tcsetattr(inFd_, TCSADRAIN, &gSaved);
            stopThisProcess();
            continuedAfterSuspend_ = true;
            takeTheModesBack();
        });
    }

    // The terminal's modes taken again, raw, from those it has now (the shell may have set
    // others while the program was stopped), once the process is in the foreground.
    void takeTheModesBack() {
        waitForTheForeground(inFd_);
        termios found{};
        if (::tcgetattr(inFd_, &found) == 0 && gActive.load() == false) gSaved = found;
        const termios raw = rawModes(gSaved);
        ::tcsetattr(inFd_, TCSADRAIN, &raw);
        gActive.store(true);
    }

    // A whole paste goes to the program as one paste key (Keys.hpp), which only a line being
    // edited takes; characters the code page lacks are left out with the bell, as typed.
    void deliverPaste() {
        inPaste_ = false;
        std::size_t refused = 0;
        const std::string text = pasteToCp437(pasted_, refused);
        pasted_.clear();
        if (output_.tooSmall() || refused > 0) output_.bell();
        if (!output_.tooSmall() && !text.empty()) keys_.push(pasteKey(text));
    }

    const int inFd_, outFd_, wakeRead_, wakeWrite_;
    LocaleText typed_;     // the keys' bytes in the locale's set, as UTF-8 (reader thread only)
    std::string pending_;  // bytes read and not yet decoded (reader thread only)
    bool inPaste_ = false;  // inside a bracketed paste (reader thread only)
    bool continuedAfterSuspend_ = false;  // SIGCONT's wake after suspend is still to come
    std::string pasted_;    // the paste's bytes so far (reader thread only)
    TerminalOutput output_;   // its own lock: every write to the terminal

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
    // Started in the background, it waits to be brought to the foreground before it asks the
    // terminal anything or changes its modes.
    waitForTheForeground(inFd);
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
    const char* colorterm = std::getenv("COLORTERM");
    const char* colours = std::getenv(kColoursVariable);
    return std::make_unique<RealTerminal>(inFd, outFd, wake[0], wake[1], facts, choosePicture(facts, termName, forcedKind),
                                          chooseColourForm(colorterm ? colorterm : "", colours ? colours : ""),
                                          localeCodeset(), std::move(early));
}

std::unique_ptr<TerminalDevice> openRealTerminal(std::string& error) {
    return openTerminalOn(STDIN_FILENO, STDOUT_FILENO, error);
}

void restoreRealTerminal() {
    if (!gActive.exchange(false)) return;
    if (const std::size_t n = gLeaveGraphicsSize.exchange(0); n > 0) writeAll(gOutFd, gLeaveGraphics, n);
    writeAll(gOutFd, kGiveTerminalBack);
    ::tcsetattr(gInFd, TCSADRAIN, &gSaved);
}

}  // namespace qv
