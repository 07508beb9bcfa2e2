#pragma once
#include <chrono>
#include <functional>
#include <string>

namespace qv::tool {

// How far a long piece of work has come, on standard error when it is a terminal: one line,
// "qvtool: " and the text, rewritten in place and taken away when the work ends (by the
// record's end, so before any failure is said). Work that ends within a second shows
// nothing, and nothing at all is written where standard error is not a terminal (a log, a
// pipe): a script's error output holds only its errors.
class Progress {
public:
    Progress();
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Called as often as convenient: the text is asked for (and shown) only once the work has
    // gone on a second, and at most a few times a second after that. seconds is how long it
    // has gone on.
    void update(const std::function<std::string(double seconds)>& text);

private:
    bool shown_;
    bool written_ = false;
    std::chrono::steady_clock::time_point start_, next_;
};

// "12 MiB", the size of a piece of work as the progress line says it.
std::string mebibytes(double bytes);

}  // namespace qv::tool
