#pragma once
#include <array>
#include <string>
#include <string_view>

namespace qv {

// The eight-character "0"/"1" text of every byte value (most significant bit first) and the
// joined text of all 256 patterns, each preceded by one blank (2304 characters).
struct BitPatternTable {
    std::array<std::string, 256> pattern;
    std::string joined;
};

// Fills both parts of the table.
void buildBitPatternTable(BitPatternTable& table);

// The pattern of v, 0..255.
const std::string& pattern(const BitPatternTable& table, int v);

// The byte value of an eight-character group, by the first occurrence of the group in the
// joined text: (p - 1) div 9, and 0 when the group occurs nowhere.
int value(const BitPatternTable& table, std::string_view group);

}  // namespace qv
