#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qv::e2e {

// The built program, run by the end-to-end tests.
std::string programPath();

// A status from waitpid as the tests read it: the exit status 0-255, or 128 + the signal
// that killed it; -1 for anything else.
int decodeStatus(int status);

struct TmuxOptions {
    std::string program = programPath();
    std::string workingDirectory{};  // empty: the test's own
    int columns = 80;
    int rows = 25;
    // Extra environment for the program (NAME, value).
    std::vector<std::pair<std::string, std::string>> environment{};
    // The program's file size limit in the shell's blocks (`ulimit -f`: 512 bytes for dash,
    // 1024 for bash); 0 for none.
    int fileSizeBlocks = 0;
    // Empty: tmux answers the program's device attributes question itself (Debian 12's tmux
    // without sixel, Debian 13's with). Otherwise a relay between them answers with this, the
    // reply without its leading ESC [ ("?1;2c", "?1;2;4c"); pid() is then the relay's.
    std::string deviceAttributes{};
    // Run as a job of a shell with job control, as from an interactive shell: when it stops,
    // the shell takes the terminal back and waits for foreground() to bring it back again.
    bool jobControl = false;
    // Under jobControl: started in the background (program &), until foreground(), with
    // SIGTTOU and SIGTTIN ignored, so the kernel does not stop it on its own.
    bool inTheBackground = false;
};

// The program in a real terminal: a detached tmux session on a private server of its own.
// The program starts only once every byte it writes is being recorded (bells are counted
// from that record). After it ends, the pane keeps its last screen; note that leaving
// moves the cursor below the screen, so on 25 rows the last screen then stands one row
// higher (its row 1 is gone, its row 25 is on row 24).
class Tmux {
public:
    explicit Tmux(TmuxOptions options = {});
    ~Tmux();  // kills its own server only
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    // Types the text as it is (send-keys -l).
    void type(const std::string& text);
    // Presses keys by tmux name: "Enter", "Escape", "F1", "Up", "Home", "IC", "DC", "BSpace",
    // "C-c", "Tab", ...
    void press(const std::string& keyName);
    // Pastes the text as a terminal does: bracketed when the program asked for it
    // (paste-buffer -p), as plain typing otherwise.
    void paste(const std::string& text);
    void resize(int columns, int rows);
    // The window title the program set last (the pane's own until it sets one).
    std::string title() { return format("#{pane_title}"); }
    // The terminal reset to its first state (blank, default modes), as a shell's reset does.
    void resetTerminal();
    // The shell's fg for a program stopped under jobControl.
    void foreground();

    // The screen now: one text per row, each padded with blanks to the terminal's width.
    std::vector<std::string> screen();
    // One row (from 1), padded.
    std::string row(int row);
    // The rows joined with line ends, trailing blanks removed: for failure messages.
    std::string dump();
    // The screen with its colours as tmux re-encodes them (capture-pane -e).
    std::vector<std::string> colouredScreen();

    // Wait (polling every 20 ms) until the text shows anywhere on the screen, or the
    // predicate holds for the screen; false when the deadline passed.
    bool waitFor(const std::string& text, double seconds = 10);
    bool waitFor(const std::function<bool(const std::vector<std::string>&)>& ready, double seconds = 10);
    // Until row (from 1), trailing blanks ignored, equals text.
    bool waitForRow(int row, const std::string& text, double seconds = 10);

    bool exited();
    bool waitForExit(double seconds = 10);
    // The exit status once it has ended: 0-255, or 128 + the signal that killed it; -1 while
    // it runs.
    int exitStatus();
    // The terminal's modes as `stty -a` shows them once the program has ended ("" before).
    std::string modesAfterExit();
    // The process id of the program.
    int pid();
    // Where its server's socket is, as the server tells it.
    std::string socketPath();

    // Everything the program wrote to the terminal so far, and the bells (BEL bytes) in it.
    // The record trails the screen by a moment: wait for what must be in it.
    std::string output();
    int bells();
    bool waitForBells(int count, double seconds = 10);
    // Until the record holds `first` and, after its last occurrence, `then` (when given).
    bool waitForOutput(const std::string& first, const std::string& then = "", double seconds = 10);

private:
    std::string tmux(const std::vector<std::string>& args, int* status = nullptr);
    std::string format(const std::string& f);

    std::string socket_;
    std::string directory_;
    std::string outputFile_;
    std::string statusFile_;
    std::string pidFile_;
    std::string modesFile_;
    int columns_, rows_;
};

// Runs the program with its standard input, output and error as pipes (no terminal).
struct PipedRun {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
};
PipedRun runWithoutTerminal(const std::string& program = programPath(), double seconds = 10);
// The same for any command line: argv[0] is looked up on PATH when it holds no slash;
// standard input is a pipe that gives `input` and then ends, or, as `terminal` says, standard
// input or output is a terminal instead (on which nothing is typed; what was written to an
// output terminal is read when the command has ended, into out); killed after `seconds`.
// Throws when it cannot start.
enum class PipedTerminal { None, Input, Output };
PipedRun runPiped(const std::vector<std::string>& argv, double seconds = 10, const std::string& input = "",
                  PipedTerminal terminal = PipedTerminal::None);

}  // namespace qv::e2e
