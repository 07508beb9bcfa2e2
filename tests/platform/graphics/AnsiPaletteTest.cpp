/*
 * Walks one table of the sixteen PC colours and checks three lookups for each: the ANSI number,
 * the foreground code and the background code.
 */
#include "platform/graphics/AnsiPalette.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(AnsiPalette, EveryPcColourHasItsAnsiColourAsForegroundAndBackground) {
    struct Case {
        const char* name;
        // The two numberings swap the red and blue bits, so pc 1 becomes ansi 4 while 5 stays 5.
        // Here fg is 30 + ansi below 8 and 82 + ansi from 8 up, and bg is fg + 10.
        int pc, ansi, fg, bg;
    };
    const Case cases[] = {
        {"black", 0, 0, 30, 40},          {"blue", 1, 4, 34, 44},
        {"green", 2, 2, 32, 42},          {"cyan", 3, 6, 36, 46},
        {"red", 4, 1, 31, 41},            {"magenta", 5, 5, 35, 45},
        {"brown", 6, 3, 33, 43},          {"light grey", 7, 7, 37, 47},
        {"dark grey", 8, 8, 90, 100},     {"light blue", 9, 12, 94, 104},
        {"light green", 10, 10, 92, 102}, {"light cyan", 11, 14, 96, 106},
        {"light red", 12, 9, 91, 101},    {"light magenta", 13, 13, 95, 105},
        {"yellow", 14, 11, 93, 103},      {"bright white", 15, 15, 97, 107},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.ansi, ansiColour(c.pc));
        EXPECT_EQ(c.fg, ansiForeground(c.pc));
        EXPECT_EQ(c.bg, ansiBackground(c.pc));
    }
}

}  // namespace
}  // namespace qv
