#pragma once
// A digest of a long run of results, recorded where the native 80-bit arithmetic computed
// them and checked on every target: the 64-bit FNV-1a hash of 64-bit words, each taken low
// byte first, so the same words give the same digest on every host.
#include <cstdint>
#include <cstring>

namespace qv::testing {

struct StreamDigest {
    std::uint64_t value = 0xCBF29CE484222325;

    void addWord(std::uint64_t word) {
        for (int i = 0; i < 8; ++i) {
            value ^= (word >> (8 * i)) & 0xFF;
            value *= 0x100000001B3;
        }
    }
    void addReal(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        addWord(bits);
    }
};

}  // namespace qv::testing
