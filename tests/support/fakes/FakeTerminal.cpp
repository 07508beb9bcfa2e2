#include "support/fakes/FakeTerminal.hpp"

#include <algorithm>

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
    return take();
}

std::string FakeTerminal::nextKey() {
    if (script_.empty()) throw ScriptExhausted{};
    idlePolls_ = 0;
    return take();
}

std::string FakeTerminal::take() {
    std::string key = std::move(script_.front().key);
    script_.pop_front();
    ++keysTaken;
    if (key == kCtrlC) endTheRun();
    return key;
}

void FakeTerminal::endTheRun() {
    if (model_ != nullptr) shown = *model_;
    // The words go where the terminal's cursor stands, wrapping as a terminal wraps; what
    // would go below the last row is dropped.
    int row = std::clamp(shown.cursorRow, 1, kRows);
    int column = std::clamp(shown.cursorColumn, 1, kColumns);
    for (char ch : std::string_view("*Break*")) {
        if (column > kColumns) {
            column = 1;
            if (++row > kRows) break;
        }
        shown.at(row, column++).ch = static_cast<unsigned char>(ch);
    }
    throw RunBroken{};
}

}  // namespace qv
