// qvtool stream: the generator's triplets and state after loadKeys + warmUp, one line per
// step in the layout of the triplet vector files, so a stream can be compared line by line.
// The keys come from the command line or from a key file.
#include <cstddef>
#include <string>
#include <vector>

#include "Command.hpp"
#include "Commands.hpp"
#include "Inputs.hpp"
#include "KeyFiles.hpp"
#include "NumberArguments.hpp"
#include "Outputs.hpp"
#include "WarmUp.hpp"
#include "engine/Generator.hpp"
#include "engine/KeySet.hpp"
#include "base/RuntimeFailure.hpp"
#include "formats/StreamLine.hpp"

namespace qv::tool {

namespace {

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
        writeToStandardOutput({buffer_, used_});
        used_ = 0;
    }

private:
    char buffer_[1 << 16];
    std::size_t used_ = 0;
};

int stream(const Arguments& given) {
    const std::vector<std::string>& positional = given.positional;
    const unsigned long long n = countArgument(positional.back());
    const KeySet set = keysOf(positional);
    refuseLongWarmUp(set, given.has(kLongWarmUpOption.name));
    GeneratorState state;
    warmUpGenerator(state, set);
    // Each line is written while the next step runs: the formatting is whole-number work beside
    // the step's chain of dependent x87 operations, and the processor does both at once. (The
    // steps of a batch first, then their lines, cost a line 1.45 steps here; this way 1.3.)
    Lines lines;
    const auto show = [&](const StreamStep& made) { lines.wrote(writeStreamLine(lines.room(), made)); };
    StreamStep previous;
    for (unsigned long long done = 0; done < n; ++done) {
        StreamStep next;
        try {
            next = streamStep(state);
        } catch (const RuntimeFailure& failure) {
            // The lines before the failure are what a comparison needs to find where it lies.
            if (done > 0) show(previous);
            lines.flush();
            throw generatorFailure(failure);
        }
        if (done > 0) show(previous);
        previous = next;
    }
    if (n > 0) show(previous);
    lines.flush();
    return 0;
}

constexpr OptionRule kStreamOptions[] = {kLongWarmUpOption};

}  // namespace

const Command kStreamCommand{"stream",
                             {"M O R B D X Y Z BEGIN BLOCKSIZE COUNT", "KEYFILE COUNT"},
                             kStreamOptions,
                             "expected the ten keys or a key file, and COUNT",
                             true,
                             stream};

}  // namespace qv::tool
