#pragma once
#include <array>
#include <cstdint>

namespace qv {

constexpr int kRows = 25;
constexpr int kColumns = 80;

// One character cell: a code page 437 byte and its PC palette colours (fg 0-15, bg 0-7).
struct Cell {
    unsigned char ch = ' ';
    std::uint8_t fg = 7;
    std::uint8_t bg = 0;
    bool operator==(const Cell&) const = default;
};

// The 80 x 25 text screen and where the cursor stands (row and column from 1).
struct Screen {
    std::array<Cell, kRows * kColumns> cells{};
    int cursorRow = 1;
    int cursorColumn = 1;
    bool operator==(const Screen&) const = default;

    Cell& at(int row, int column) { return cells[(row - 1) * kColumns + (column - 1)]; }
    const Cell& at(int row, int column) const { return cells[(row - 1) * kColumns + (column - 1)]; }
};

}  // namespace qv
