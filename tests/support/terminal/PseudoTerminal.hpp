#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv {

// A pseudo terminal for testing the real terminal layer: the program side is `slave`, the
// test plays the terminal on the master side, collecting everything the program writes.
class PseudoTerminal {
public:
    // The window's pixels (0: not told, as most terminals do) go with its size.
    explicit PseudoTerminal(int columns = 80, int rows = 25, int pixelWidth = 0, int pixelHeight = 0);
    ~PseudoTerminal();

    int slave = -1;

    void type(const std::string& bytes);
    void resize(int columns, int rows, int pixelWidth = 0, int pixelHeight = 0);
    // Everything the program has written so far.
    std::string output();
    // Waits (up to 5 s) until the output satisfies the predicate; returns whether it did.
    // The text form waits for it to appear after `from` bytes of the output.
    bool waitForOutput(const std::function<bool(const std::string&)>& done);
    bool waitForOutput(const std::string& text, std::size_t from = 0);
    // Forgets the output collected so far.
    void clearOutput();
    // From now on answers the device attributes questions itself, the first with the first
    // reply and so on (none left: silence), as a terminal does while the test waits elsewhere.
    void answerAttributes(std::vector<std::string> replies);

private:
    void collect();
    int master_ = -1;
    int stopRead_ = -1, stopWrite_ = -1;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string output_;
    std::size_t searchedTo_ = 0;  // output_ before this holds no unanswered question
    std::vector<std::string> replies_;
    std::size_t answered_ = 0;
    bool started_ = false;  // the reader is past its thread's start and in its loop
    std::thread reader_;
};

}  // namespace qv
