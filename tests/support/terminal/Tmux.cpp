#include "support/terminal/Tmux.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/checks/Eventually.hpp"

extern char** environ;

namespace qv::e2e {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollInterval = std::chrono::milliseconds(20);

std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

struct Spawned {
    int status = -1;
    std::string out, err;
};

// A pseudo-terminal whose far side a child gets as one of its standard streams; nobody types
// on it or reads what is written to it.
struct PseudoTerminal {
    int master = -1, slave = -1;
    PseudoTerminal() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) throw std::runtime_error("no pseudo-terminal");
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave < 0) throw std::runtime_error("no pseudo-terminal");
    }
    ~PseudoTerminal() {
        ::close(slave);
        ::close(master);
    }
};

// Runs argv with its output collected and the input written to its standard input (then
// closed), or a terminal on one side. Kills it after `seconds`.
Spawned spawnCollect(const std::vector<std::string>& args, double seconds, const std::string& input = "",
                     PipedTerminal terminal = PipedTerminal::None) {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe");
    std::unique_ptr<PseudoTerminal> pty;
    if (terminal != PipedTerminal::None) pty = std::make_unique<PseudoTerminal>();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, terminal == PipedTerminal::Input ? pty->slave : in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, terminal == PipedTerminal::Output ? pty->slave : out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // A child that stops reading its input must not end the test with SIGPIPE; the child
    // itself gets the default disposition back.
    ::signal(SIGPIPE, SIG_IGN);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int failed = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    Spawned r;
    if (failed) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        throw std::runtime_error("cannot start " + args[0]);
    }
    // The input is written as the child takes it, beside the reading of its output, so that
    // neither side waits on a full pipe.
    ::fcntl(in[1], F_SETFL, O_NONBLOCK);
    std::size_t written = 0;
    bool inOpen = true;
    const auto closeInput = [&] {
        if (inOpen) ::close(in[1]);
        inOpen = false;
    };
    if (input.empty()) closeInput();
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd fds[3] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}, {inOpen ? in[1] : -1, POLLOUT, 0}};
        if (::poll(fds, 3, static_cast<int>(left)) < 0) continue;
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            if (!fds[i].revents) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) (i == 0 ? r.out : r.err).append(buffer, static_cast<std::size_t>(n));
            else (i == 0 ? outOpen : errOpen) = false;
        }
        if (fds[2].revents & (POLLERR | POLLHUP)) {
            closeInput();  // the child has stopped reading
        } else if (fds[2].revents & POLLOUT) {
            const ssize_t n = ::write(in[1], input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n < 0 && errno != EAGAIN) closeInput();
            if (written == input.size()) closeInput();
        }
    }
    closeInput();
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = decodeStatus(status);
    // What a child wrote to its terminal is there to be read once it has ended (a short
    // text fits the terminal's buffer; the terminal turns each LF into CR LF).
    if (terminal == PipedTerminal::Output) {
        ::fcntl(pty->master, F_SETFL, O_NONBLOCK);
        char buffer[4096];
        for (ssize_t n; (n = ::read(pty->master, buffer, sizeof buffer)) > 0;) r.out.append(buffer, static_cast<std::size_t>(n));
    }
    return r;
}

std::string rtrim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
    return s;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

}  // namespace

std::string programPath() { return QV_BINARY_DIR "/quenvarlith"; }

int decodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

Tmux::Tmux(TmuxOptions options) : columns_(options.columns), rows_(options.rows) {
    char dir[] = "/tmp/qv-e2e-XXXXXX";
    if (!::mkdtemp(dir)) throw std::runtime_error("mkdtemp");
    directory_ = dir;
    // The server's socket lies in the test's own directory, which goes with the test: tmux
    // leaves its socket behind when its server is killed, and a socket named with -L would
    // stay in the shared socket directory after every run.
    socket_ = directory_ + "/socket";
    outputFile_ = directory_ + "/output";
    const std::string config = directory_ + "/tmux.conf";
    std::ofstream(config) << "set -g status off\n"
                             "set -g remain-on-exit on\n"
                             // The pane's last screen is the program's: no notice line below it.
                             "set -g remain-on-exit-format ''\n"
                             "set -g default-terminal tmux-256color\n"
                             "set -g history-limit 100\n";
    std::ofstream(outputFile_).flush();

    // tmux now and then never reaps a pane's process, so the status does not come from tmux:
    // a shell waits for the program and records it; the program's own process id is
    // recorded by the shell that becomes the program.
    statusFile_ = directory_ + "/status";
    pidFile_ = directory_ + "/pid";
    modesFile_ = directory_ + "/modes";
    std::string program = "echo $$ > " + shellQuote(pidFile_);
    if (options.fileSizeBlocks > 0) program += " && ulimit -f " + std::to_string(options.fileSizeBlocks);
    // The colours' form comes only from what a test gives, never from the terminal it runs in.
    program += " && exec env -u COLORTERM -u QUENVARLITH_COLOURS";
    for (const auto& [name, value] : options.environment) program += " " + shellQuote(name + "=" + value);
    if (!options.deviceAttributes.empty())
        program += " " + shellQuote(QV_BINARY_DIR "/qv_attributes_relay") + " " + shellQuote(options.deviceAttributes);
    program += " " + shellQuote(options.program);
    // In the background with the terminal's stop signals ignored, as a launcher may leave
    // them: then only the program's own wait keeps it off the terminal.
    if (options.inTheBackground) program = "trap '' TTOU TTIN; " + program;
    std::string run = "sh -c " + shellQuote(program);
    if (options.jobControl) {
        // A job that stops gives the shell its terminal back and stays as job 1 until fg ends
        // it; the shell's own reports of it are not written over the screen. Only an
        // interactive shell hands its foreground job the terminal (set -m alone does not).
        // Started in the background (&), it is job 1 from the start.
        const std::string start = options.inTheBackground ? run + " 2>&3 & s=0" : run + " 2>&3; s=$?";
        run = "bash --norc --noprofile -i -c " + shellQuote("set +H; exec 3>&2 2>/dev/null; " + start + "; while jobs %1 >/dev/null 2>&1; do tmux -S " +
                                      shellQuote(socket_) + " wait-for qv-fg; fg %1 >/dev/null 2>&3; s=$?; done; exit $s");
    }
    const std::string command = "tmux -S " + shellQuote(socket_) + " wait-for go; " + run +
                                "; echo $? > " + shellQuote(statusFile_ + ".new") + "; stty -a > " +
                                shellQuote(modesFile_) + " 2>&1; mv " +
                                shellQuote(statusFile_ + ".new") + " " + shellQuote(statusFile_);
    std::vector<std::string> args = {"-f", config, "new-session", "-d", "-s", "s", "-x", std::to_string(columns_),
                                     "-y", std::to_string(rows_)};
    if (!options.workingDirectory.empty()) {
        args.push_back("-c");
        args.push_back(options.workingDirectory);
    }
    args.push_back("sh -c " + shellQuote(command));
    int status = 0;
    tmux(args, &status);
    if (status != 0) throw std::runtime_error("tmux would not start a session");
    // Every byte the program writes goes to the record before it starts.
    tmux({"pipe-pane", "-o", "-t", "s", "cat >> " + shellQuote(outputFile_)});
    tmux({"wait-for", "-S", "go"});
}

Tmux::~Tmux() {
    int status = 0;
    tmux({"kill-server"}, &status);
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

std::string Tmux::tmux(const std::vector<std::string>& args, int* status) {
    std::vector<std::string> argv = {"tmux", "-S", socket_};
    argv.insert(argv.end(), args.begin(), args.end());
    const Spawned r = spawnCollect(argv, 10);
    if (status) *status = r.status;
    return r.out;
}

std::string Tmux::socketPath() { return format("#{socket_path}"); }

std::string Tmux::format(const std::string& f) { return rtrim(tmux({"display-message", "-p", "-t", "s", f})); }

// "--": a text or key name that starts with "-" (a negative number) is not an option.
void Tmux::type(const std::string& text) { tmux({"send-keys", "-t", "s", "-l", "--", text}); }

void Tmux::press(const std::string& keyName) { tmux({"send-keys", "-t", "s", "--", keyName}); }

void Tmux::paste(const std::string& text) {
    tmux({"set-buffer", "-b", "qv", "--", text});
    tmux({"paste-buffer", "-p", "-d", "-b", "qv", "-t", "s"});
}

void Tmux::resetTerminal() { tmux({"send-keys", "-R", "-t", "s"}); }

void Tmux::foreground() { tmux({"wait-for", "-S", "qv-fg"}); }

void Tmux::resize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    tmux({"resize-window", "-t", "s", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::vector<std::string> Tmux::screen() {
    std::vector<std::string> lines = splitLines(tmux({"capture-pane", "-p", "-t", "s"}));
    lines.resize(static_cast<std::size_t>(rows_));
    // capture-pane gives UTF-8: pad by characters, not bytes.
    for (auto& line : lines) {
        std::size_t chars = 0;
        for (unsigned char c : line)
            if ((c & 0xC0) != 0x80) ++chars;
        if (chars < static_cast<std::size_t>(columns_)) line.append(columns_ - chars, ' ');
    }
    return lines;
}

std::string Tmux::row(int row) {
    const auto lines = screen();
    if (row < 1 || row > static_cast<int>(lines.size())) return std::string();
    return lines[static_cast<std::size_t>(row - 1)];
}

std::string Tmux::dump() {
    std::string text;
    int n = 1;
    for (const auto& line : screen()) {
        text += (n < 10 ? " " : "") + std::to_string(n) + "|" + rtrim(line) + "\n";
        ++n;
    }
    return text;
}

std::vector<std::string> Tmux::colouredScreen() { return splitLines(tmux({"capture-pane", "-p", "-e", "-t", "s"})); }

bool Tmux::waitFor(const std::function<bool(const std::vector<std::string>&)>& ready, double seconds) {
    return test::eventually([&] { return ready(screen()); }, seconds, kPollInterval);
}

bool Tmux::waitFor(const std::string& text, double seconds) {
    return waitFor([&](const std::vector<std::string>& lines) {
        for (const auto& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }, seconds);
}

bool Tmux::waitForRow(int row, const std::string& text, double seconds) {
    const std::string wanted = rtrim(text);
    return waitFor([&](const std::vector<std::string>& lines) {
        return row >= 1 && row <= static_cast<int>(lines.size()) && rtrim(lines[static_cast<std::size_t>(row - 1)]) == wanted;
    }, seconds);
}

bool Tmux::exited() { return std::filesystem::exists(statusFile_); }

bool Tmux::waitForExit(double seconds) {
    return test::eventually([&] { return exited(); }, seconds, kPollInterval);
}

int Tmux::exitStatus() {
    std::ifstream in(statusFile_);
    int status = -1;
    if (!(in >> status)) return -1;
    return status;
}

std::string Tmux::modesAfterExit() {
    if (!exited()) return std::string();
    std::ifstream in(modesFile_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int Tmux::pid() {
    // Recorded just before the program starts, which is at once after the constructor.
    for (int attempt = 0; attempt < 500; ++attempt) {
        std::ifstream in(pidFile_);
        int pid = -1;
        if (in >> pid) return pid;
        std::this_thread::sleep_for(kPollInterval);
    }
    return -1;
}

std::string Tmux::output() {
    std::ifstream in(outputFile_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int Tmux::bells() {
    int n = 0;
    for (char c : output())
        if (c == '\a') ++n;
    return n;
}

bool Tmux::waitForBells(int count, double seconds) {
    return test::eventually([&] { return bells() >= count; }, seconds, kPollInterval);
}

bool Tmux::waitForOutput(const std::string& first, const std::string& then, double seconds) {
    return test::eventually(
        [&] {
            const std::string out = output();
            const auto at = out.rfind(first);
            return at != std::string::npos && (then.empty() || out.find(then, at) != std::string::npos);
        },
        seconds, kPollInterval);
}

PipedRun runWithoutTerminal(const std::string& program, double seconds) { return runPiped({program}, seconds); }

PipedRun runPiped(const std::vector<std::string>& argv, double seconds, const std::string& input,
                  PipedTerminal terminal) {
    const Spawned r = spawnCollect(argv, seconds, input, terminal);
    return PipedRun{r.status, r.out, r.err};
}

}  // namespace qv::e2e
