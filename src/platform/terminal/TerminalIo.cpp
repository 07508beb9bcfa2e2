#include "platform/terminal/TerminalIo.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace qv {
namespace {

constexpr auto kAttributesWait = std::chrono::milliseconds(200);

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

}  // namespace

void waitForTheForeground(int fd) {
    // Whoever started us may have left it ignored, and an ignored one would not stop us.
    ::signal(SIGTTIN, SIG_DFL);
    for (;;) {
        const pid_t foreground = ::tcgetpgrp(fd);
        if (foreground < 0 || foreground == ::getpgrp()) return;
        // The whole job stops, as it would on its first read of the terminal, and the shell
        // says so; nothing is written over the shell's line meanwhile.
        ::kill(0, SIGTTIN);
        // A group no shell watches over (orphaned) is not stopped by it; and bg goes on in the
        // background. Either way it looks again a little later instead of spinning.
        if (::tcgetpgrp(fd) != ::getpgrp()) ::poll(nullptr, 0, 100);
    }
}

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

void writeAll(int fd, std::string_view bytes) { writeAll(fd, bytes.data(), bytes.size()); }

termios rawModes(const termios& found) {
    termios raw = found;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

WindowSize windowSize(int fd) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return WindowSize{};
    return WindowSize{ws.ws_col, ws.ws_row, ws.ws_xpixel, ws.ws_ypixel};
}

// Only a terminal that shows images is asked more than what it is: the other questions are of
// no use elsewhere, and some consoles would show bytes of questions they cannot read. The
// kitty query goes first, so a terminal that does not know it answers only the attributes,
// within the same wait.
TerminalFacts askTheTerminal(int inFd, int outFd, bool linuxConsole, bool imagesForced, std::string& early) {
    TerminalFacts facts;
    ask(inFd, outFd, linuxConsole ? std::string(kAskDeviceAttributes) : std::string(kAskKittyGraphics) + std::string(kAskDeviceAttributes), facts, early);
    if (facts.sixel || facts.kittyGraphics || imagesForced) {
        // The sixel questions only of a terminal that may show sixel: kitty logs them as errors.
        const bool sixel = facts.sixel || !facts.kittyGraphics;
        std::string questions;
        // The version only of a kitty graphics terminal: whether it draws edits of an image.
        for (std::string_view q : {sixel ? kAskSixelScrolling : "", kAskCellSize, kAskTextAreaSize,
                                   sixel ? kAskGraphicsMax : "", facts.kittyGraphics ? kAskVersion : "", askColours(),
                                   kAskDeviceAttributes})
            questions += q;
        ask(inFd, outFd, questions, facts, early);
    }
    return facts;
}

}  // namespace qv
