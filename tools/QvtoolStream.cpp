// qvtool stream: the generator's triplets and state after loadKeys + warmUp, one line per
// step in the layout of the triplet vector files, so a stream can be compared line by line.
// The keys come from the command line or from a key file.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Qvtool.hpp"
#include "engine/Generator.hpp"
#include "engine/KeySet.hpp"
#include "engine/RuntimeFailure.hpp"
#include "formats/WholeDecimal.hpp"

namespace qv::tool {

namespace {

constexpr OptionSpec kStreamOptions[] = {kLongWarmUpOption};

unsigned long long count(const std::string& text) {
    errno = 0;
    const unsigned long long n = std::strtoull(text.c_str(), nullptr, 10);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || errno == ERANGE)
        throw UsageError("COUNT: " + quotedValue(text) + " is not a whole number of steps");
    return n;
}

// The keys from the ten numbers, or from a key file: that form keeps them out of the process
// list and the shell's history.
KeySet keysOf(const std::vector<std::string>& args) {
    if (args.size() == 2) {
        Input keyFile;
        openInput(keyFile, args[0]);
        return keysFromFile(keyFile);
    }
    return keyArguments(args, 0);
}

// Lines gathered into large writes; a write that fails ends the stream with the reason.
// Streams of a million steps are compared under an emulator, where every cost per line counts.
class Lines {
public:
    ~Lines() = default;
    char* room() {
        if (used_ + kLongestLine > sizeof buffer_) flush();
        return buffer_ + used_;
    }
    void wrote(std::size_t n) { used_ += n; }
    void flush() {
        if (used_ != 0 && std::fwrite(buffer_, 1, used_, stdout) != used_) failed();
        used_ = 0;
    }
    void finish() {
        flush();
        if (std::fflush(stdout) != 0) failed();
    }

private:
    static constexpr std::size_t kLongestLine = 3 * (kLongestWholeDecimal + 1) + 3 * 17 + 1;
    [[noreturn]] static void failed() {
        throw ToolFailure(std::string("cannot write to standard output: ") + std::strerror(errno));
    }
    char buffer_[1 << 16];
    std::size_t used_ = 0;
};

// A blank and the 16 upper-case hexadecimal digits of the value's bits.
char* writeBits(char* at, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    *at = ' ';
    for (int i = 16; i >= 1; --i, bits >>= 4) at[i] = "0123456789ABCDEF"[bits & 15];
    return at + 17;
}

char* writeLine(char* at, const Triplet& t, const GeneratorState& state) {
    at += writeWholeDecimal(at, t.first);
    *at++ = ' ';
    at += writeWholeDecimal(at, t.second);
    *at++ = ' ';
    at += writeWholeDecimal(at, t.third);
    at = writeBits(at, state.X);
    at = writeBits(at, state.Y);
    at = writeBits(at, state.Z);
    *at++ = '\n';
    return at;
}

}  // namespace

int streamCommand(const std::vector<std::string>& args) {
    const Arguments given = splitArguments(args, kStreamOptions, /*negativeNumbers=*/true);
    const std::vector<std::string>& positional = given.positional;
    if (positional.size() != 2 && positional.size() != 11)
        throw UsageError("expected the ten keys or a key file, and COUNT");
    const unsigned long long n = count(positional.back());
    const KeySet set = keysOf(positional);
    refuseLongWarmUp(set, given.has(kLongWarmUpOption.name));
    GeneratorState state;
    loadKeys(state, set);
    try {
        warmUp(state);
    } catch (const RuntimeFailure& failure) {
        throw ToolFailure(std::string("the generator failed during the warm-up: ") + failure.what());
    }
    static Lines lines;
    try {
        for (unsigned long long i = 0; i < n; ++i) {
            const Triplet t = step(state);
            char* const at = lines.room();
            lines.wrote(static_cast<std::size_t>(writeLine(at, t, state) - at));
        }
    } catch (const RuntimeFailure& failure) {
        // The lines before the failure are what a comparison needs to find where it lies.
        lines.finish();
        throw ToolFailure(std::string("the generator failed: ") + failure.what());
    }
    lines.finish();
    return 0;
}

}  // namespace qv::tool
