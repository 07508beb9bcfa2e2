// qvtool stream: the generator's triplets and state after loadKeys + warmUp, one line per
// step in the layout of the triplet vector files, so a stream can be compared line by line.
// The keys come from the command line or from a key file.
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Qvtool.hpp"
#include "base/RuntimeFailure.hpp"
#include "engine/Generator.hpp"
#include "engine/KeySet.hpp"
#include "formats/StreamLine.hpp"

namespace qv::tool {

namespace {

constexpr OptionRule kStreamOptions[] = {kLongWarmUpOption};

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
    char* room() {
        if (used_ + kLongestStreamLine > sizeof buffer_) flush();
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
    [[noreturn]] static void failed() {
        throw ToolFailure(std::string("cannot write to standard output: ") + std::strerror(errno));
    }
    char buffer_[1 << 16];
    std::size_t used_ = 0;
};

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
    // The steps of a batch first, then their lines: the steps run back to back, with none of
    // the formatting's work between them to slow them down.
    Lines lines;
    std::array<StreamStep, 256> batch;
    const auto show = [&](std::size_t made) {
        for (std::size_t k = 0; k < made; ++k) lines.wrote(writeStreamLine(lines.room(), batch[k]));
    };
    for (unsigned long long done = 0; done < n;) {
        std::size_t made = 0;
        try {
            for (; made < batch.size() && done < n; ++made, ++done) batch[made] = streamStep(state);
        } catch (const RuntimeFailure& failure) {
            // The lines before the failure are what a comparison needs to find where it lies.
            show(made);
            lines.finish();
            throw ToolFailure(std::string("the generator failed: ") + failure.what());
        }
        show(made);
    }
    lines.finish();
    return 0;
}

}  // namespace qv::tool
