#include "fakes/FakeTerminal.hpp"

namespace qv {

void FakeTerminal::type(std::string_view chars) {
    for (char ch : chars) script_.push_back({std::string(1, ch), 0});
}

void FakeTerminal::typeKey(const std::string& key) { script_.push_back({key, 0}); }

void FakeTerminal::typeAfterPolls(std::size_t polls, const std::string& key) { script_.push_back({key, polls}); }

void FakeTerminal::present(const Screen& screen) {
    shown = screen;
    ++presents;
    if (graphics_) graphicsLog += 'P';
}

void FakeTerminal::enterGraphics() {
    graphics_ = true;
    graphicsLog += 'E';
}

void FakeTerminal::showGraphics(const GraphicsScreen& screen) {
    frames.push_back(screen);
    graphicsLog += 'F';
}

void FakeTerminal::leaveGraphics() {
    graphics_ = false;
    graphicsLog += 'L';
}

std::string FakeTerminal::pollKey() {
    if (script_.empty()) {
        if (++idlePolls_ > idlePollLimit) throw ScriptExhausted{};
        return "";
    }
    idlePolls_ = 0;
    Scripted& next = script_.front();
    if (next.pollsBefore > 0) {
        --next.pollsBefore;
        return "";
    }
    std::string key = std::move(next.key);
    script_.pop_front();
    ++keysTaken;
    return key;
}

std::string FakeTerminal::nextKey() {
    if (script_.empty()) throw ScriptExhausted{};
    idlePolls_ = 0;
    std::string key = std::move(script_.front().key);
    script_.pop_front();
    ++keysTaken;
    return key;
}

}  // namespace qv
