#pragma once
#include <vector>

#include "support/fakes/FakeTerminal.hpp"

namespace qv {

// A fake terminal that keeps the screen it showed at each bell: what a dialogue wrote just
// before a failure, even when a later screen clears it before any key wait.
struct BellSnapshots : FakeTerminal {
    std::vector<Screen> atBell;
    void bell() override {
        FakeTerminal::bell();
        atBell.push_back(shown);
    }
};

}  // namespace qv
