#include "support/terminal/PseudoTerminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace qv {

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
    reader_ = std::thread([this] { collect(); });
}

PseudoTerminal::~PseudoTerminal() {
    const char b = 'x';
    [[maybe_unused]] auto n = ::write(stopWrite_, &b, 1);
    reader_.join();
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
