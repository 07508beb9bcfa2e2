#include "engine/BitPatternTable.hpp"

namespace qv {

void buildBitPatternTable(BitPatternTable& table) {
    table.joined.clear();
    table.joined.reserve(256 * 9);
    for (int v = 0; v < 256; ++v) {
        int t = v;
        std::string p;
        for (int w = 128; w >= 1; w /= 2) {
            if (t / w >= 1) {
                p += '1';
                t -= w;
            } else {
                p += '0';
            }
        }
        table.joined += ' ';
        table.joined += p;
        table.pattern[v] = p;
    }
}

const std::string& pattern(const BitPatternTable& table, int v) { return table.pattern.at(v); }

// Only the tests call it: readBack computes each byte from its bits, and they hold it to this.
int value(const BitPatternTable& table, std::string_view group) {
    // Positions count from 1, so "not found" is p = 0 and gives (0 - 1) div 9 = 0 by truncation.
    const auto at = table.joined.find(group);
    const long p = at == std::string::npos ? 0 : static_cast<long>(at) + 1;
    return static_cast<int>((p - 1) / 9);
}

}  // namespace qv
