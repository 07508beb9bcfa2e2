#pragma once
#include <string>

#include "engine/BitPatternTable.hpp"
#include "engine/BlockTransform.hpp"
#include "engine/KeySet.hpp"
#include "ui/Console.hpp"
#include "ui/FailureTrap.hpp"

namespace qv {

struct ColourScheme {
    int textForeground = 1;
    int background = 0;
    int graphicsForeground = 1;
};

// Everything one run of the program shares between the menu and its commands.
struct Session {
    explicit Session(Console& c) : console(c) {}
    Console& console;
    FailureTrap trap;
    ColourScheme colours;
    KeySet keys;
    bool keysEntered = false;
    std::string comment;
    GeneratorState generator;
    BitPatternTable patterns;
    TripletTable triplets;
};

}  // namespace qv
