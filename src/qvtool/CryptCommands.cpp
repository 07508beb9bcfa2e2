// qvtool encrypt and decrypt: the Encrypt and Decrypt commands without the dialogues, on the
// program's own pipeline, so that files can be made and checked from a script. The
// destination (or standard output for "-") gets the bytes only once everything succeeded.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Command.hpp"
#include "Commands.hpp"
#include "Inputs.hpp"
#include "KeyFiles.hpp"
#include "NumberArguments.hpp"
#include "Outputs.hpp"
#include "Progress.hpp"
#include "Quoting.hpp"
#include "WarmUp.hpp"
#include "crypt/CryptPipeline.hpp"
#include "crypt/InputRules.hpp"
#include "engine/BitPatternTable.hpp"
#include "engine/BlockTransform.hpp"
#include "engine/Generator.hpp"
#include "base/RuntimeFailure.hpp"
#include "formats/EncryptedFile.hpp"
#include "platform/time/SystemClock.hpp"

namespace qv::tool {

namespace {

// The generator and tables of one run, prepared as the menu prepares them before a command.
struct Prepared {
    GeneratorState generator;
    BitPatternTable patterns;
    TripletTable triplets;
    Transforms transforms() { return {generator, patterns, triplets}; }
};

// The key file's key set, with a Block Size the transforms can work with: checked before any
// other file is read, as the program checks it before its dialogue.
KeySet usableKeys(Input& keyFile, bool longWarmUp) {
    const KeySet keys = keysFromFile(keyFile);
    if (!blockSizeFits(keys))
        throw ToolFailure(sourceName(keyFile.path) + ": Block Size " + numberWords(keys.BlockSize) + " " +
                          blockSizeRefusal());
    refuseLongWarmUp(keys, longWarmUp);
    return keys;
}

void prepare(Prepared& p, const KeySet& keys) {
    buildBitPatternTable(p.patterns);
    sizeTripletTable(p.triplets, keys.BlockSize);
    warmUpGenerator(p.generator, keys);
}

struct Request {
    std::string keyFile, source, dest;
    std::string message;  // in the code page; "" for none
    bool pad = false;
    bool anyway = false;
    bool longWarmUp = false;
};

// KEYFILE SOURCE DEST and the options given.
Request request(const Arguments& given) {
    Request out;
    out.message = codePageArgument("--message", given.value("--message"));
    out.pad = given.has("--pad");
    out.anyway = given.has("--anyway");
    out.longWarmUp = given.has(kLongWarmUpOption.name);
    const FittedMessage message = fitMessage(out.message);
    if (!message.headerWord.empty())
        throw UsageError("--message must not hold \"" + std::string(message.headerWord) +
                         "\": the file's header could not be told from it");
    out.message = message.text;
    out.keyFile = given.positional[0];
    out.source = given.positional[1];
    out.dest = given.positional[2];
    // Standard input can be read once.
    if (isStandardStream(out.keyFile) && isStandardStream(out.source))
        throw UsageError("KEYFILE and SOURCE cannot both be -: standard input can be read once");
    refuseTerminals(out.source, out.dest);
    return out;
}

// The inputs, opened before anything is written, so that a destination that is one of them
// is refused first.
struct Inputs {
    Input keyFile, source;
};

void openInputs(Inputs& in, const Request& r) {
    openInput(in.keyFile, r.keyFile);
    refuseSameFile(in.keyFile, "the key file", r.dest);
    openInput(in.source, r.source);
    refuseSameFile(in.source, "the source", r.dest);
}

std::string encryptWith(const Request& r, Inputs& in) {
    const KeySet keys = usableKeys(in.keyFile, r.longWarmUp);
    const std::string source = readInput(in.source, kSourceReadLimit);
    if (!sourceFits(source)) {
        const std::string largest = std::to_string(kLargestSource);
        throw ToolFailure(sourceName(r.source) + ": more than " + largest + " bytes; files above " + largest +
                          " bytes cannot be encrypted");
    }
    Prepared p;
    prepare(p, keys);
    SystemClock clock;
    const PlainSource plain{source, r.pad, r.message, [&] {
                                return double{secondsSinceMidnight(clock.timeOfDay())};
                            }};
    std::string file;
    try {
        encryptFile(keys, p.transforms(), plain, [&](std::string_view bytes) { file += bytes; });
    } catch (const RuntimeFailure& failure) {
        throw generatorFailure(failure);
    }
    return file;
}

// The source in pieces, each byte read once; one of no known length at most
// kLongestUnsizedSource bytes of it, and a byte past that refuses it.
ByteSource pieces(Input& in) {
    if (S_ISREG(in.st.st_mode)) return {[&in](char* into, std::size_t most) { return readSome(in, into, most); }};
    return {[&in, left = kLongestUnsizedSource + 1](char* into, std::size_t most) mutable {
        const std::size_t n = readSome(in, into, std::min(most, left));
        left -= n;
        if (left == 0)
            throw ToolFailure(sourceName(in.path) + ": more than " + sizeWords(kLongestUnsizedSource) +
                              " from a pipe or device, more than any encrypted file holds; decrypt it from a regular file");
        return n;
    }};
}

int decryptWith(const Request& r, Inputs& in) {
    const KeySet keys = usableKeys(in.keyFile, r.longWarmUp);
    const ByteSource source = pieces(in.source);
    FileStart start = readFileStart(source);
    const HeaderCheck header = start.header;
    if (!header.valid && !r.anyway)
        throw ToolFailure(sourceName(r.source) +
                          ": not an encrypted file (no marker and name in the header); "
                          "--anyway decrypts it all the same");
    Prepared p;
    prepare(p, keys);
    Destination out(r.dest);
    {
        // A long decryption says how much it has read, and of how much where that is known.
        Progress progress;
        double read = static_cast<double>(start.held.size());
        const double size = S_ISREG(in.source.st.st_mode) ? static_cast<double>(in.source.st.st_size) : 0;
        const ByteSource counted{[&](char* into, std::size_t most) {
            const std::size_t n = source.read(into, most);
            read += static_cast<double>(n);
            progress.update([&](double) {
                std::string text = "decrypting: " + mebibytes(read) + " read";
                if (size > 0)
                    text += " of " + mebibytes(size) + " (" + std::to_string(static_cast<int>(100 * read / size)) + "%)";
                return text;
            });
            return n;
        }};
        try {
            decryptStream(keys, p.transforms(), std::move(start),
                          header.valid ? header.start : startAnyway(isPrintable(keys)), counted,
                          [&](std::string_view bytes) { out.take(bytes); });
        } catch (const RuntimeFailure& failure) {
            throw generatorFailure(failure);
        }
    }
    out.finish();
    return 0;
}

int encrypt(const Arguments& given) {
    const Request r = request(given);
    Inputs in;
    openInputs(in, r);
    return writeDestination(r.dest, encryptWith(r, in));
}

int decrypt(const Arguments& given) {
    const Request r = request(given);
    Inputs in;
    openInputs(in, r);
    return decryptWith(r, in);
}

constexpr OptionRule kEncryptOptions[] = {{"--message", "TEXT"}, {"--pad"}, kLongWarmUpOption};
constexpr OptionRule kDecryptOptions[] = {{"--anyway"}, kLongWarmUpOption};

}  // namespace

const Command kEncryptCommand{"encrypt", {"KEYFILE SOURCE DEST", ""}, kEncryptOptions, "expected KEYFILE SOURCE DEST",
                              false, encrypt};
const Command kDecryptCommand{"decrypt", {"KEYFILE SOURCE DEST", ""}, kDecryptOptions, "expected KEYFILE SOURCE DEST",
                              false, decrypt};

}  // namespace qv::tool
