// Stands between a terminal and a program as a terminal of its own (a pseudo terminal) and
// answers the program's device attributes question itself, with the answer it is given, so an
// end-to-end test chooses what the program learns of the terminal whatever the terminal would
// say. Everything else passes through untouched both ways; the window size follows the outer
// terminal's; the exit status is the program's (128 + the signal that ended it).
//
//   qv_attributes_relay [--keys FIFO] [--record FILE] ANSWER PROGRAM [ARGUMENT...]
//
// ANSWER is the reply without its leading ESC [, for instance "?1;2c" (no sixel) or "?1;2;4c";
// "-" passes the question on to the terminal, which answers it itself. --keys also types into
// the program whatever is written to FIFO (a script drives a terminal it cannot type into);
// --record appends everything the program writes to FILE.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace {

volatile sig_atomic_t resized = 0;
void onResize(int) { resized = 1; }

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The program's questions, ESC [ c and ESC [ 0 c, taken out of its output; the answer is
// written back. A question split across reads is held until its end arrives.
constexpr std::string_view kQuestions[] = {"\x1b[c", "\x1b[0c"};

std::string passOn(std::string& pending, int master, const std::string& answer) {
    if (answer.empty()) return std::exchange(pending, std::string());
    std::string out;
    std::size_t i = 0;
    while (i < pending.size()) {
        if (pending[i] != '\x1b') {
            out += pending[i++];
            continue;
        }
        const std::string_view rest = std::string_view(pending).substr(i);
        bool matched = false, partial = false;
        for (std::string_view q : kQuestions) {
            if (rest.substr(0, q.size()) == q) {
                writeAll(master, answer);
                i += q.size();
                matched = true;
                break;
            }
            if (rest.size() < q.size() && q.substr(0, rest.size()) == rest) partial = true;
        }
        if (matched) continue;
        if (partial) break;
        out += pending[i++];
    }
    pending.erase(0, i);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int keys = -1, record = -1;
    int first = 1;
    for (; first + 1 < argc && argv[first][0] == '-' && argv[first][1] == '-'; first += 2) {
        const bool isKeys = std::strcmp(argv[first], "--keys") == 0;
        if (!isKeys && std::strcmp(argv[first], "--record") != 0) break;
        // Read and write, so the FIFO never reaches its end while nobody has it open.
        const int fd = isKeys ? ::open(argv[first + 1], O_RDWR | O_CLOEXEC)
                              : ::open(argv[first + 1], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror(argv[first + 1]);
            return 2;
        }
        (isKeys ? keys : record) = fd;
    }
    if (argc - first < 2) {
        std::fputs("usage: qv_attributes_relay [--keys FIFO] [--record FILE] ANSWER PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    const std::string answer = std::string_view(argv[first]) == "-" ? std::string() : std::string("\x1b[") + argv[first];
    termios outer{};
    const bool haveModes = ::tcgetattr(0, &outer) == 0;
    winsize size{};
    ::ioctl(0, TIOCGWINSZ, &size);

    // The program's terminal starts in the modes the outer one has now.
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, haveModes ? &outer : nullptr, &size);
    if (child < 0) {
        std::perror("qv_attributes_relay: forkpty");
        return 2;
    }
    if (child == 0) {
        ::execvp(argv[first + 1], argv + first + 1);
        std::perror("qv_attributes_relay: exec");
        ::_exit(127);
    }

    // The outer terminal passes every byte on as it comes; the inner one does the rest.
    if (haveModes) {
        termios raw = outer;
        ::cfmakeraw(&raw);
        ::tcsetattr(0, TCSANOW, &raw);
    }
    struct sigaction action{};
    action.sa_handler = onResize;  // no SA_RESTART: poll returns to pass the size on
    ::sigaction(SIGWINCH, &action, nullptr);

    std::string pending;
    bool inputOpen = true;
    for (;;) {
        if (resized) {
            resized = 0;
            if (::ioctl(0, TIOCGWINSZ, &size) == 0) ::ioctl(master, TIOCSWINSZ, &size);
        }
        pollfd fds[3] = {{master, POLLIN, 0}, {inputOpen ? 0 : -1, POLLIN, 0}, {keys, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        char buffer[4096];
        if (fds[0].revents) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // the program and all it started have let go of its terminal
            pending.append(buffer, static_cast<std::size_t>(n));
            if (record >= 0) writeAll(record, std::string_view(buffer, static_cast<std::size_t>(n)));
            writeAll(1, passOn(pending, master, answer));
        }
        if (fds[1].revents) {
            const ssize_t n = ::read(0, buffer, sizeof buffer);
            if (n > 0) writeAll(master, std::string_view(buffer, static_cast<std::size_t>(n)));
            else if (n == 0 || errno != EINTR) inputOpen = false;
        }
        if (fds[2].revents) {
            const ssize_t n = ::read(keys, buffer, sizeof buffer);
            if (n > 0) writeAll(master, std::string_view(buffer, static_cast<std::size_t>(n)));
        }
    }
    writeAll(1, pending);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (haveModes) ::tcsetattr(0, TCSANOW, &outer);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
