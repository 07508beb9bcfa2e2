#pragma once
// A terminal for the loop benchmarks: a key arrives at the poll after a given number of empty
// polls (the poll itself is a counter test), key waits take their keys from a script ("x" once
// it is used up), and nothing is drawn.
#include <cstddef>
#include <deque>
#include <string>

#include "platform/terminal/TerminalDevice.hpp"

namespace qv {

class CountedPollTerminal : public TerminalDevice {
public:
    std::size_t pollsBeforeKey = 0;
    std::deque<std::string> keys;  // for nextKey, in order

    void present(const Screen&) override {}
    void invalidate() override {}
    void bell() override {}
    std::string pollKey() override {
        if (pollsBeforeKey == 0) return "x";
        --pollsBeforeKey;
        return {};
    }
    std::string nextKey() override {
        if (keys.empty()) return "x";
        std::string key = keys.front();
        keys.pop_front();
        return key;
    }
    void enterGraphics() override {}
    void showGraphics(const GraphicsScreen&) override {}
    void leaveGraphics() override {}
};

}  // namespace qv
