#pragma once
#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/terminal/Tmux.hpp"

namespace qv::e2e {

// The terminals it plays, by the images they show.
enum class ScriptedKind {
    Sixel,  // device attributes listing 4 (sixel); the kitty query unanswered
    Kitty,  // the kitty graphics query answered OK; device attributes without sixel
};
struct ScriptedKindRow {
    const char* name;
    ScriptedKind kind;
};
inline constexpr ScriptedKindRow kScriptedKinds[] = {{"sixel", ScriptedKind::Sixel}, {"kitty", ScriptedKind::Kitty}};

// The program on a pseudo terminal of 80 x 25 whose other end the test plays, for what tmux
// cannot show: it answers the device attributes question (and the kitty graphics query) as
// the terminal of its kind, says its cell is 8 x 16 pixels, keeps the sixel scrolling mode
// (DECSET and DECRST 80) and reports it to DECRQM, and keeps enough of a screen (text,
// cursor, erase, line ends, sixel and kitty images) to read it back. A kitty image stays until
// it is deleted (a=d), as in that terminal; a sixel image until the screen is erased. Its
// methods are those of Tmux the shared steps use.
class ScriptedTerminal {
public:
    struct Options {
        std::string program = programPath();
        std::string workingDirectory{};  // empty: the test's own
        bool sixelScrollingSet = false;  // the mode as the program finds it
        ScriptedKind kind = ScriptedKind::Sixel;
    };
    explicit ScriptedTerminal(Options options);
    ~ScriptedTerminal();  // ends the program if it still runs
    ScriptedTerminal(const ScriptedTerminal&) = delete;
    ScriptedTerminal& operator=(const ScriptedTerminal&) = delete;

    void type(const std::string& bytes);
    // The keys the steps press by name: "Enter", "C-c".
    void press(const std::string& keyName);

    // The screen now: one text per row, 80 characters each (as UTF-8).
    std::vector<std::string> screen();
    std::string row(int row);
    std::string dump();
    bool waitFor(const std::string& text, double seconds = 10);
    bool waitFor(const std::function<bool(const std::vector<std::string>&)>& ready, double seconds = 10);
    bool waitForRow(int row, const std::string& text, double seconds = 10);

    bool waitForExit(double seconds = 10);
    int exitStatus();  // as Tmux::exitStatus

    // The answer the terminal gives to CSI ? 80 $ p now: the mode as the program left it.
    std::string sixelScrollingReport();
    // Images drawn so far (sixel, or kitty frames whose last chunk came), and whether one is
    // on the screen now (not erased or deleted since).
    int images();
    bool pictureShown();
    // Bytes the program has written so far.
    std::size_t bytesWritten();

private:
    void collect();
    void take(const std::string& bytes);  // with mutex_ held
    void putCharacter(const std::string& glyph);
    void lineFeed();
    void control(const std::string& params, char final);
    void answer(const std::string& bytes);

    int master_ = -1;
    pid_t pid_ = -1;
    int status_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;

    // The terminal's state, under mutex_.
    std::vector<std::string> cells_;  // 25 x 80 glyphs
    int row_ = 1, column_ = 1;
    bool wrapPending_ = false;
    bool sixelScrollingSet_;
    ScriptedKind kind_;
    std::size_t bytesWritten_ = 0;
    int images_ = 0;
    bool pictureShown_ = false;
    bool ended_ = false;
    // The parser: what the bytes so far are part of.
    enum class State { Text, Escape, Control, OperatingSystem, DeviceControl, ApplicationProgram, StringEscape } state_ =
        State::Text;
    void applicationProgram(const std::string& keys);
    std::string sequence_;
    std::string glyph_;
    int glyphLeft_ = 0;
};

}  // namespace qv::e2e
