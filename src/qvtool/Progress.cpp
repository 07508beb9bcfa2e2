#include "Progress.hpp"

#include <unistd.h>

#include <cmath>

namespace qv::tool {

namespace {

constexpr std::chrono::milliseconds kQuietAtFirst{1000};
constexpr std::chrono::milliseconds kBetweenUpdates{250};

void writeError(const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n <= 0) return;  // progress is a courtesy: a terminal that went away ends it
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

Progress::Progress()
    : shown_(::isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()), next_(start_ + kQuietAtFirst) {}

Progress::~Progress() {
    if (written_) writeError("\r\033[K");
}

void Progress::update(const std::function<std::string(double seconds)>& text) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return;
    next_ = now + kBetweenUpdates;
    const std::chrono::duration<double> gone = now - start_;
    writeError("\rqvtool: " + text(gone.count()) + "\033[K");
    written_ = true;
}

std::string mebibytes(double bytes) { return std::to_string(static_cast<long long>(std::floor(bytes / (1 << 20)))) + " MiB"; }

}  // namespace qv::tool
