#include "KeyFiles.hpp"

#include "Command.hpp"

namespace qv::tool {

KeyFileReading keyFileFrom(Input& input) {
    const std::string bytes = readInput(input, kLargestKeyFile + 1);
    if (bytes.size() > kLargestKeyFile) throw ToolFailure(sourceName(input.path) + ": more than " + sizeWords(kLargestKeyFile) + "; not a key file");
    return readKeyFile(bytes);
}

std::string failureText(const KeyFileStepFailure& failure) {
    return std::string(keyFileStepName(failure.step)) + ": " + failure.message;
}

KeySet keysFromFile(Input& input) {
    const KeyFileReading reading = keyFileFrom(input);
    if (reading.failures.empty()) return reading.keys;
    // Unlike the dialogue, which goes on with the fields it could not read, a script is told.
    std::string lines;
    for (const KeyFileStepFailure& failure : reading.failures) {
        if (!lines.empty()) lines += '\n';
        lines.append(sourceName(input.path)).append(": ").append(failureText(failure));
    }
    throw ToolFailure(lines);
}

}  // namespace qv::tool
