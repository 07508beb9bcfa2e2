// qvtool stream: the generator's triplets and state after loadKeys + warmUp, one line per
// step in the layout of the triplet vector files, so a stream can be compared line by line.
// The keys come from the command line or from a key file.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Qvtool.hpp"
#include "engine/Generator.hpp"
#include "engine/KeySet.hpp"
#include "engine/RuntimeFailure.hpp"

namespace qv::tool {

namespace {

unsigned long long count(const std::string& text) {
    errno = 0;
    const unsigned long long n = std::strtoull(text.c_str(), nullptr, 10);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || errno == ERANGE)
        throw UsageError("COUNT: '" + text + "' is not a whole number of steps");
    return n;
}

// The keys from the ten numbers, or from a key file: that form keeps them out of the process
// list and the shell's history.
KeySet keysOf(const std::vector<std::string>& args) {
    if (args.size() == 2) return keysFromFile(args[0]);
    return keyArguments(args, 0);
}

// A whole number in full decimal digits; a negative zero is written as 0. Streams of a
// million steps are compared under an emulator, where formatting a double costs far more
// than the step: whole numbers below 2^53 (all a step returns as a rule) take the integer
// form, which writes the same digits.
void printWhole(double v) {
    if (v == 0) v = 0;
    if (std::fabs(v) < 0x1p53) std::printf("%lld", static_cast<long long>(v));
    else std::printf("%.0f", v);
}

// A blank and the 16 upper-case hexadecimal digits of the value's bits.
void printBits(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    char text[17];
    text[0] = ' ';
    for (int i = 16; i >= 1; --i, bits >>= 4) text[i] = "0123456789ABCDEF"[bits & 15];
    std::fwrite(text, 1, sizeof text, stdout);
}

}  // namespace

int streamCommand(const std::vector<std::string>& args) {
    if (args.size() != 2 && args.size() != 11) throw UsageError("expected the ten keys or a key file, and COUNT");
    const unsigned long long n = count(args.back());
    const KeySet set = keysOf(args);
    GeneratorState state;
    loadKeys(state, set);
    try {
        warmUp(state);
        for (unsigned long long i = 0; i < n; ++i) {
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
