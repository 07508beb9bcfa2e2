#include "support/terminal/PseudoTerminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace qv {

namespace {

// Death tests fork while each pseudo terminal's reader thread runs. Forked while that thread
// was inside the allocator, a child inherited the allocator's lock held for ever and hung on
// its first allocation (seen under the sanitizers, whose allocator takes no care of a fork).
// The reader allocates only while starting, which the constructor waits out, and under its
// mutex, which a fork takes first for every reader.
std::mutex& livingMutex() {
    static std::mutex m;
    return m;
}
std::vector<std::mutex*>& living() {
    static std::vector<std::mutex*> all;
    return all;
}
void beforeFork() {
    livingMutex().lock();
    for (std::mutex* m : living()) m->lock();
}
void afterFork() {
    for (std::mutex* m : living()) m->unlock();
    livingMutex().unlock();
}
void followForks(std::mutex* m) {
    static const bool registered = ::pthread_atfork(beforeFork, afterFork, afterFork) == 0;
    if (!registered) throw std::runtime_error("cannot follow forks");
    std::lock_guard lock(livingMutex());
    living().push_back(m);
}
void forgetForks(std::mutex* m) {
    std::lock_guard lock(livingMutex());
    living().erase(std::remove(living().begin(), living().end(), m), living().end());
}

}  // namespace

PseudoTerminal::PseudoTerminal(int columns, int rows, int pixelWidth, int pixelHeight) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw std::runtime_error("no pseudo terminal");
    slave = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) throw std::runtime_error("cannot open the pseudo terminal's slave");
    resize(columns, rows, pixelWidth, pixelHeight);
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    stopRead_ = p[0];
    stopWrite_ = p[1];
    followForks(&mutex_);
    reader_ = std::thread([this] { collect(); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return started_; });
}

PseudoTerminal::~PseudoTerminal() {
    const char b = 'x';
    [[maybe_unused]] auto n = ::write(stopWrite_, &b, 1);
    reader_.join();
    forgetForks(&mutex_);
    ::close(stopRead_);
    ::close(stopWrite_);
    ::close(slave);
    ::close(master_);
}

void PseudoTerminal::type(const std::string& bytes) {
    [[maybe_unused]] auto n = ::write(master_, bytes.data(), bytes.size());
}

void PseudoTerminal::resize(int columns, int rows, int pixelWidth, int pixelHeight) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_xpixel = static_cast<unsigned short>(pixelWidth);
    ws.ws_ypixel = static_cast<unsigned short>(pixelHeight);
    ::ioctl(master_, TIOCSWINSZ, &ws);
}

std::string PseudoTerminal::output() {
    std::lock_guard lock(mutex_);
    return output_;
}

void PseudoTerminal::clearOutput() {
    std::lock_guard lock(mutex_);
    output_.clear();
    searchedTo_ = 0;
}

void PseudoTerminal::answerAttributes(std::vector<std::string> replies) {
    std::lock_guard lock(mutex_);
    replies_ = std::move(replies);
    answered_ = 0;
    searchedTo_ = output_.size();
}

bool PseudoTerminal::waitForOutput(const std::function<bool(const std::string&)>& done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return done(output_); });
}

bool PseudoTerminal::waitForOutput(const std::string& text, std::size_t from) {
    return waitForOutput([&](const std::string& out) { return out.find(text, from) != std::string::npos; });
}

void PseudoTerminal::collect() {
    {
        std::lock_guard lock(mutex_);
        started_ = true;
    }
    changed_.notify_all();
    for (;;) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {stopRead_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        if (fds[0].revents & POLLIN) {
            char buffer[4096];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) {
                std::lock_guard lock(mutex_);
                output_.append(buffer, static_cast<std::size_t>(n));
                for (std::size_t at; (at = output_.find("\x1b[c", searchedTo_)) != std::string::npos;) {
                    searchedTo_ = at + 3;
                    if (answered_ < replies_.size()) type(replies_[answered_]);
                    ++answered_;
                }
                changed_.notify_all();
            }
        } else if (fds[0].revents) {
            return;
        }
    }
}

}  // namespace qv
