// qvtool encrypt and decrypt: the Encrypt and Decrypt commands without the dialogues, on the
// program's own pipeline, so that files can be made and checked from a script. Files are read
// and written by the program's safe reader and writer: only regular files are read (or
// standard input for "-"), and the destination (or standard output for "-") gets the bytes
// only once everything succeeded.
#include <limits>
#include <string>
#include <vector>

#include "Qvtool.hpp"
#include "crypt/CryptPipeline.hpp"
#include "crypt/InputRules.hpp"
#include "engine/BitPatternTable.hpp"
#include "engine/BlockTransform.hpp"
#include "engine/Generator.hpp"
#include "engine/RuntimeFailure.hpp"
#include "formats/EncryptedFile.hpp"
#include "platform/time/SystemClock.hpp"

namespace qv::tool {

namespace {

constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max();

// The generator and tables of one run, prepared as the menu prepares them before a command.
struct Prepared {
    GeneratorState generator;
    BitPatternTable patterns;
    TripletTable triplets;
    Transforms transforms() { return {generator, patterns, triplets}; }
};

// The key file's key set, with a Block Size the transforms can work with: checked before any
// other file is read, as the program checks it before its dialogue.
KeySet usableKeys(const std::string& path) {
    const KeySet keys = keysFromFile(path);
    if (!blockSizeFits(keys))
        throw ToolFailure(path + ": Block Size " + std::to_string(keys.BlockSize) +
                          " cannot be used (a whole number from 1 to 1000 is needed)");
    return keys;
}

void prepare(Prepared& p, const KeySet& keys) {
    buildBitPatternTable(p.patterns);
    sizeTripletTable(p.triplets, keys.BlockSize);
    loadKeys(p.generator, keys);
    try {
        warmUp(p.generator);
    } catch (const RuntimeFailure& failure) {
        throw ToolFailure(std::string("the generator failed during the warm-up: ") + failure.what());
    }
}

struct Arguments {
    std::string keyFile, source, dest;
    std::string message;  // "" for none
    bool pad = false;
    bool anyway = false;
};

// KEYFILE SOURCE DEST and the options allowed.
Arguments parse(const std::vector<std::string>& args, bool encrypting) {
    Arguments out;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (encrypting && a == "--message") {
            if (i + 1 >= args.size()) throw UsageError("--message needs a text");
            out.message = args[++i];
        } else if (encrypting && a == "--pad") {
            out.pad = true;
        } else if (!encrypting && a == "--anyway") {
            out.anyway = true;
        } else if (a.size() > 1 && a[0] == '-') {
            throw UsageError("unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 3) throw UsageError("expected KEYFILE SOURCE DEST");
    const FittedMessage message = fitMessage(out.message);
    if (!message.headerWord.empty())
        throw UsageError("--message must not hold \"" + std::string(message.headerWord) +
                         "\": the file's header could not be told from it");
    out.message = message.text;
    out.keyFile = positional[0];
    out.source = positional[1];
    out.dest = positional[2];
    refuseTerminals(out.source, out.dest);
    return out;
}

std::string encryptWith(const Arguments& a) {
    const KeySet keys = usableKeys(a.keyFile);
    const std::string source = readSource(a.source, kSourceReadLimit);
    if (!sourceFits(source))
        throw ToolFailure(sourceName(a.source) +
                          ": more than 10000 bytes; files above 10000 bytes cannot be encrypted");
    Prepared p;
    prepare(p, keys);
    SystemClock clock;
    const PlainSource plain{source, a.pad, a.message, [&] {
                                return double{secondsSinceMidnight(clock.timeOfDay())};
                            }};
    std::string file;
    try {
        encryptFile(keys, p.transforms(), plain, [&](std::string_view bytes) { file += bytes; });
    } catch (const RuntimeFailure& failure) {
        throw ToolFailure(std::string("the generator failed: ") + failure.what());
    }
    return file;
}

std::string decryptWith(const Arguments& a) {
    const KeySet keys = usableKeys(a.keyFile);
    const std::string file = readSource(a.source, kWhole);
    const HeaderCheck header = checkHeader(file);
    if (!header.valid && !a.anyway)
        throw ToolFailure(sourceName(a.source) +
                          ": not an encrypted file (no marker and name in the header); "
                          "--anyway decrypts it all the same");
    Prepared p;
    prepare(p, keys);
    std::string plain;
    try {
        decryptFile(keys, p.transforms(), file, header.valid ? header.start : startAnyway(isPrintable(keys)),
                    [&](std::string_view bytes) { plain += bytes; });
    } catch (const RuntimeFailure& failure) {
        throw ToolFailure(std::string("the generator failed: ") + failure.what());
    }
    return plain;
}

}  // namespace

int encryptCommand(const std::vector<std::string>& args) {
    const Arguments a = parse(args, true);
    return writeDestination(a.dest, encryptWith(a));
}

int decryptCommand(const std::vector<std::string>& args) {
    const Arguments a = parse(args, false);
    return writeDestination(a.dest, decryptWith(a));
}

}  // namespace qv::tool
