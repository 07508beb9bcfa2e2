#include "support/terminal/ScriptedTerminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "support/checks/Eventually.hpp"

namespace qv::e2e {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point after(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

ScriptedTerminal::ScriptedTerminal(Options options)
    : cells_(25 * 80, " "), sixelScrollingSet_(options.sixelScrollingSet), kind_(options.kind) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw std::runtime_error("no pseudo terminal");
    const std::string slaveName = ::ptsname(master_);
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    ::ioctl(master_, TIOCSWINSZ, &ws);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        // The child: a session of its own with the pseudo terminal as its controlling terminal.
        ::setsid();
        const int slave = ::open(slaveName.c_str(), O_RDWR);
        if (slave < 0) ::_exit(126);
        for (int fd = 0; fd < 3; ++fd) ::dup2(slave, fd);
        if (slave > 2) ::close(slave);
        if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) ::_exit(126);
        ::setenv("TERM", "xterm", 1);
        ::execl(options.program.c_str(), options.program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    reader_ = std::thread([this] { collect(); });
}

ScriptedTerminal::~ScriptedTerminal() {
    if (!waitForExit(0)) {
        ::kill(pid_, SIGKILL);
        waitForExit(10);
    }
    // The program has ended: the reader has met the end of its output, or meets it now.
    if (reader_.joinable()) reader_.join();
    ::close(master_);
}

void ScriptedTerminal::type(const std::string& bytes) {
    [[maybe_unused]] const ssize_t n = ::write(master_, bytes.data(), bytes.size());
}

void ScriptedTerminal::press(const std::string& keyName) {
    if (keyName == "Enter") type("\r");
    else if (keyName == "C-c") type("\x03");
    else throw std::invalid_argument("no such key here: " + keyName);
}

std::vector<std::string> ScriptedTerminal::screen() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> rows;
    for (int r = 0; r < 25; ++r) {
        std::string text;
        for (int c = 0; c < 80; ++c) text += cells_[r * 80 + c];
        rows.push_back(text);
    }
    return rows;
}

std::string ScriptedTerminal::row(int row) { return screen()[static_cast<std::size_t>(row - 1)]; }

std::string ScriptedTerminal::dump() {
    std::string out;
    for (const std::string& r : screen()) out += trimmed(r) + "\n";
    return out;
}

bool ScriptedTerminal::waitFor(const std::function<bool(const std::vector<std::string>&)>& ready, double seconds) {
    const auto deadline = after(seconds);
    for (;;) {
        if (ready(screen())) return true;
        std::unique_lock lock(mutex_);
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && Clock::now() >= deadline) {
            lock.unlock();
            return ready(screen());
        }
    }
}

bool ScriptedTerminal::waitFor(const std::string& text, double seconds) {
    return waitFor(
        [&](const std::vector<std::string>& rows) {
            for (const auto& r : rows)
                if (r.find(text) != std::string::npos) return true;
            return false;
        },
        seconds);
}

bool ScriptedTerminal::waitForRow(int row, const std::string& text, double seconds) {
    return waitFor([&](const std::vector<std::string>& rows) { return trimmed(rows[static_cast<std::size_t>(row - 1)]) == text; },
                   seconds);
}

bool ScriptedTerminal::waitForExit(double seconds) {
    return test::eventually(
        [&] {
            if (status_ >= 0) return true;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
            status_ = decodeStatus(status);
            // What it wrote last is read before anyone looks at the screen.
            std::unique_lock lock(mutex_);
            changed_.wait_until(lock, after(5), [&] { return ended_; });
            return true;
        },
        seconds);
}

int ScriptedTerminal::exitStatus() { return status_; }

std::string ScriptedTerminal::sixelScrollingReport() {
    std::lock_guard lock(mutex_);
    return sixelScrollingSet_ ? "\x1b[?80;1$y" : "\x1b[?80;2$y";
}

int ScriptedTerminal::images() {
    std::lock_guard lock(mutex_);
    return images_;
}

bool ScriptedTerminal::pictureShown() {
    std::lock_guard lock(mutex_);
    return pictureShown_;
}

std::size_t ScriptedTerminal::bytesWritten() {
    std::lock_guard lock(mutex_);
    return bytesWritten_;
}

void ScriptedTerminal::collect() {
    for (;;) {
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        std::lock_guard lock(mutex_);
        if (n <= 0) {
            // Every descriptor of the program's side is closed: it has ended.
            ended_ = true;
            changed_.notify_all();
            return;
        }
        bytesWritten_ += static_cast<std::size_t>(n);
        take(std::string(buffer, static_cast<std::size_t>(n)));
        changed_.notify_all();
    }
}

void ScriptedTerminal::answer(const std::string& bytes) { type(bytes); }

void ScriptedTerminal::take(const std::string& bytes) {
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        switch (state_) {
            case State::Text:
                if (glyphLeft_ > 0 && (b & 0xC0) == 0x80) {
                    glyph_ += ch;
                    if (--glyphLeft_ == 0) putCharacter(glyph_);
                } else if (b == 0x1b) {
                    state_ = State::Escape;
                } else if (b == '\r') {
                    column_ = 1;
                    wrapPending_ = false;
                } else if (b == '\n') {
                    lineFeed();
                } else if (b >= 0xC0) {
                    glyph_ = std::string(1, ch);
                    glyphLeft_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
                } else if (b >= 0x20 && b < 0x7f) {
                    putCharacter(std::string(1, ch));
                }
                break;
            case State::Escape:
                sequence_.clear();
                state_ = ch == '[' ? State::Control
                         : ch == ']' ? State::OperatingSystem
                         : ch == 'P' ? State::DeviceControl
                         : ch == '_' ? State::ApplicationProgram
                                     : State::Text;
                break;
            case State::Control:
                if (b >= 0x40 && b <= 0x7e) {
                    control(sequence_, ch);
                    state_ = State::Text;
                } else {
                    sequence_ += ch;
                }
                break;
            case State::OperatingSystem:
            case State::DeviceControl:
            case State::ApplicationProgram:
                if (b == 0x1b) {
                    if (state_ == State::DeviceControl && sequence_.find('q') != std::string::npos) {
                        ++images_;
                        pictureShown_ = true;
                    }
                    if (state_ == State::ApplicationProgram) applicationProgram(sequence_);
                    state_ = State::StringEscape;
                } else if (b == 0x07 && state_ == State::OperatingSystem) {
                    state_ = State::Text;  // colour questions are not answered: defaults apply
                } else if (sequence_.size() < 128) {
                    sequence_ += ch;
                }
                break;
            case State::StringEscape:
                state_ = State::Text;  // the '\' of ST
                break;
        }
    }
}

void ScriptedTerminal::putCharacter(const std::string& glyph) {
    if (wrapPending_) {
        wrapPending_ = false;
        column_ = 1;
        lineFeed();
    }
    cells_[(row_ - 1) * 80 + (column_ - 1)] = glyph;
    if (column_ == 80) wrapPending_ = true;
    else ++column_;
}

void ScriptedTerminal::lineFeed() {
    if (row_ < 25) {
        ++row_;
        return;
    }
    cells_.erase(cells_.begin(), cells_.begin() + 80);
    cells_.insert(cells_.end(), 80, " ");
}

void ScriptedTerminal::control(const std::string& params, char final) {
    std::vector<int> n(1, 0);
    for (char c : params) {
        if (c == ';') n.push_back(0);
        else if (c >= '0' && c <= '9') n.back() = n.back() * 10 + (c - '0');
    }
    const bool isPrivate = !params.empty() && params[0] == '?';
    if (final == 'H') {
        row_ = std::max(1, std::min(25, n[0] == 0 ? 1 : n[0]));
        column_ = std::max(1, std::min(80, n.size() > 1 && n[1] > 0 ? n[1] : 1));
        wrapPending_ = false;
    } else if (final == 'J' && n[0] == 2) {
        for (std::string& cell : cells_) cell.assign(1, ' ');
        if (kind_ == ScriptedKind::Sixel) pictureShown_ = false;
    } else if (final == 'c' && !isPrivate) {
        answer(kind_ == ScriptedKind::Sixel ? "\x1b[?62;4;22c" : "\x1b[?62;22c");
    } else if (final == 't' && n[0] == 16) {
        answer("\x1b[6;16;8t");
    } else if (isPrivate && n[0] == 80 && (final == 'h' || final == 'l')) {
        sixelScrollingSet_ = final == 'h';
    } else if (isPrivate && final == 'p' && params.find('$') != std::string::npos && n[0] == 80) {
        answer(sixelScrollingSet_ ? "\x1b[?80;1$y" : "\x1b[?80;2$y");
    }
}

// The keys of a kitty graphics command (what comes before its data, as far as it was kept).
void ScriptedTerminal::applicationProgram(const std::string& keys) {
    if (kind_ != ScriptedKind::Kitty || keys.empty() || keys[0] != 'G') return;
    const std::string k = keys.substr(1, keys.find(';') == std::string::npos ? std::string::npos : keys.find(';') - 1);
    const auto has = [&](const std::string& key) {
        return k == key || k.starts_with(key + ",") || k.find("," + key + ",") != std::string::npos || k.ends_with("," + key);
    };
    if (has("a=q")) answer("\x1b_Gi=31;OK\x1b\\");
    else if (has("a=d")) pictureShown_ = false;
    else if (has("m=0")) {
        ++images_;
        pictureShown_ = true;
    }
}

}  // namespace qv::e2e
