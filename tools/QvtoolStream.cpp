// qvtool stream: the generator's triplets and state after loadKeys + warmUp, one line per
// step in the layout of the triplet vector files, so a stream can be compared line by line.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Qvtool.hpp"
#include "engine/Generator.hpp"
#include "engine/KeySet.hpp"
#include "engine/RuntimeFailure.hpp"

namespace qv::tool {

namespace {

int usage() {
    std::fputs("usage: qvtool stream M O R B D X Y Z BEGIN BLOCKSIZE COUNT\n", stderr);
    return 2;
}

std::optional<double> number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (*end != '\0') return std::nullopt;
    return v;
}

std::optional<unsigned long long> count(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(text.c_str(), &end, 10);
    if (errno == ERANGE) return std::nullopt;
    return n;
}

// A whole number in full decimal digits; a negative zero is written as 0.
void printWhole(double v) {
    if (v == 0) v = 0;
    std::printf("%.0f", v);
}

void printBits(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    std::printf(" %016" PRIX64, bits);
}

}  // namespace

int streamCommand(const std::vector<std::string>& args) {
    if (args.size() != 11) return usage();
    double keys[10];
    for (int i = 0; i < 10; ++i) {
        const auto v = number(args[i]);
        if (!v) return usage();
        keys[i] = *v;
    }
    const auto n = count(args[10]);
    if (!n) return usage();

    KeySet set;
    set.M = keys[0];
    set.O = keys[1];
    set.R = keys[2];
    set.B = keys[3];
    set.D = keys[4];
    set.X = keys[5];
    set.Y = keys[6];
    set.Z = keys[7];
    set.Begin = keys[8];
    set.BlockSize = keys[9];
    GeneratorState state;
    loadKeys(state, set);
    try {
        warmUp(state);
        for (unsigned long long i = 0; i < *n; ++i) {
            const Triplet t = step(state);
            printWhole(t.first);
            std::putchar(' ');
            printWhole(t.second);
            std::putchar(' ');
            printWhole(t.third);
            printBits(state.X);
            printBits(state.Y);
            printBits(state.Z);
            std::putchar('\n');
        }
    } catch (const RuntimeFailure& failure) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace qv::tool
