// qvtool encrypt and decrypt: the Encrypt and Decrypt commands without the dialogues, so that
// files can be made and checked from a script. Files are read and written by the program's
// own safe reader and writer: only regular files are read, and the destination is replaced
// only once everything succeeded.
#include <sys/time.h>

#include <cstdio>
#include <ctime>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Qvtool.hpp"
#include "engine/BitPatternTable.hpp"
#include "engine/BlockTransform.hpp"
#include "engine/Generator.hpp"
#include "engine/KeySet.hpp"
#include "engine/RuntimeFailure.hpp"
#include "formats/EncryptedFile.hpp"
#include "formats/KeyFile.hpp"
#include "formats/TextFileReader.hpp"
#include "formats/UniformRandom.hpp"
#include "platform/SafeFile.hpp"

namespace qv::tool {

namespace {

constexpr std::size_t kSourceLimit = 10000;
constexpr std::size_t kMessageLimit = 78;

// A failure that ends the subcommand with status 1 and its message on standard error.
struct ToolFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

int usage(const std::string& problem) {
    std::fprintf(stderr,
                 "qvtool: %s\n"
                 "usage: qvtool encrypt KEYFILE SOURCE DEST [--message TEXT] [--pad]\n"
                 "       qvtool decrypt KEYFILE SOURCE DEST [--anyway]\n",
                 problem.c_str());
    return 2;
}

constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max();

std::string readFile(const std::string& path, std::size_t atMost = kWhole) {
    try {
        return readRegularFile(path, atMost);
    } catch (const RuntimeFailure& failure) {
        throw ToolFailure(path + ": " + reasonOf(failure));
    }
}

// The bytes go through a temporary file beside the destination, which replaces it only when
// it is complete and on the disk; on any failure the destination keeps what it held.
void writeFile(const std::string& path, const std::string& bytes) {
    try {
        const auto file = createSafeFile(path, false);
        file->write(bytes);
        file->commit();
    } catch (const RuntimeFailure& failure) {
        throw ToolFailure(path + ": " + reasonOf(failure));
    }
}

// All twelve steps of a key file; unlike the dialogue, a step that fails is an error here.
KeySet readKeys(const std::string& path) {
    const std::string bytes = readFile(path);
    TextFileCursor cursor{bytes};
    KeySet keys;
    std::string comment;
    for (int step = 0; step < kKeyFileReadSteps; ++step) {
        try {
            readKeyFileStep(cursor, step, keys, comment);
        } catch (const RuntimeFailure& failure) {
            const std::string what = failure.what();
            throw ToolFailure(path + (what == "Input past end of file" ? ": the key file is incomplete ("
                                                                         : ": a key cannot be read (") +
                              what + ")");
        }
    }
    if (!blockSizeUsable(keys.BlockSize))
        throw ToolFailure(path + ": Block Size " + std::to_string(keys.BlockSize) +
                          " cannot be used (a whole number from 1 to 1000 is needed)");
    return keys;
}

double secondsSinceMidnight() {
    timeval now{};
    ::gettimeofday(&now, nullptr);
    std::tm local{};
    const std::time_t seconds = now.tv_sec;
    ::localtime_r(&seconds, &local);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + (now.tv_usec / 10000) / 100.0;
}

void prepareGenerator(GeneratorState& generator, const KeySet& keys) {
    loadKeys(generator, keys);
    try {
        warmUp(generator);
    } catch (const RuntimeFailure& failure) {
        throw ToolFailure(std::string("the generator failed during the warm-up: ") + failure.what());
    }
}

struct Arguments {
    std::string keyFile, source, dest;
    std::optional<std::string> message;
    bool pad = false;
    bool anyway = false;
};

// Parses KEYFILE SOURCE DEST and the options allowed; returns an error text on misuse.
std::optional<std::string> parse(const std::vector<std::string>& args, bool encrypting, Arguments& out) {
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (encrypting && a == "--message") {
            if (i + 1 >= args.size()) return "--message needs a text";
            out.message = args[++i];
        } else if (encrypting && a == "--pad") {
            out.pad = true;
        } else if (!encrypting && a == "--anyway") {
            out.anyway = true;
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            return "unknown option " + a;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 3) return "expected KEYFILE SOURCE DEST";
    // Only what reaches the file counts: a marker past the 78th character is cut away.
    if (out.message) {
        const std::string_view word = headerWordIn(std::string_view(*out.message).substr(0, kMessageLimit));
        if (!word.empty())
            return "--message must not hold \"" + std::string(word) + "\": the file's header could not be told from it";
    }
    out.keyFile = positional[0];
    out.source = positional[1];
    out.dest = positional[2];
    return std::nullopt;
}

std::string encryptFile(const Arguments& a) {
    const KeySet keys = readKeys(a.keyFile);
    // One byte past the limit tells a file that is too large; more is never read.
    const std::string source = readFile(a.source, kSourceLimit + 1);
    if (source.size() > kSourceLimit)
        throw ToolFailure(a.source + ": more than 10000 bytes; files above 10000 bytes cannot be encrypted");

    GeneratorState generator;
    prepareGenerator(generator, keys);
    BitPatternTable patterns;
    buildBitPatternTable(patterns);
    TripletTable triplets;
    sizeTripletTable(triplets, keys.BlockSize);

    const auto blockSize = static_cast<std::size_t>(keys.BlockSize);
    EncryptedFileWriter writer;
    writer.printable = isPrintable(keys);
    writer.blockSize = blockSize;
    writeHeader(writer, a.message ? std::string_view(*a.message).substr(0, kMessageLimit) : std::string_view());

    UniformRandom random;
    seedFromTimeOfDay(random, secondsSinceMidnight());
    const std::string plain = buildPlainStream(source, a.pad, random);
    const std::size_t whole = plain.size() / blockSize * blockSize;
    seedFromTimeOfDay(random, secondsSinceMidnight());
    const std::string last = lastBlock(std::string_view(plain).substr(whole), blockSize, random);
    const std::string stream = plain.substr(0, whole) + last;
    try {
        for (std::size_t at = 0; at < stream.size(); at += blockSize)
            writeBlock(writer, encryptBlock(std::string_view(stream).substr(at, blockSize), generator, patterns, triplets));
        finish(writer, generator);
    } catch (const RuntimeFailure& failure) {
        throw ToolFailure(std::string("the generator failed: ") + failure.what());
    }
    return writer.out;
}

std::string decryptFile(const Arguments& a) {
    const KeySet keys = readKeys(a.keyFile);
    const std::string file = readFile(a.source);
    const bool printable = isPrintable(keys);
    const HeaderCheck header = checkHeader(file);
    if (!header.valid && !a.anyway)
        throw ToolFailure(a.source + ": not an encrypted file (no marker and name in the header); "
                          "--anyway decrypts it all the same");
    const long start = header.valid ? header.start : startAnyway(printable);

    GeneratorState generator;
    prepareGenerator(generator, keys);
    BitPatternTable patterns;
    buildBitPatternTable(patterns);
    TripletTable triplets;
    sizeTripletTable(triplets, keys.BlockSize);

    std::string plain;
    try {
        scanBlocks(file, start, printable, static_cast<std::size_t>(keys.BlockSize),
                   [&](std::string_view block, long) { plain += decryptBlock(block, generator, patterns, triplets); });
    } catch (const RuntimeFailure& failure) {
        throw ToolFailure(std::string("the generator failed: ") + failure.what());
    }
    return plain;
}

int run(const std::vector<std::string>& args, bool encrypting) {
    Arguments a;
    if (const auto problem = parse(args, encrypting, a)) return usage(*problem);
    try {
        const std::string bytes = encrypting ? encryptFile(a) : decryptFile(a);
        writeFile(a.dest, bytes);
    } catch (const ToolFailure& failure) {
        std::fprintf(stderr, "qvtool: %s\n", failure.what());
        return 1;
    }
    return 0;
}

}  // namespace

int encryptCommand(const std::vector<std::string>& args) { return run(args, true); }
int decryptCommand(const std::vector<std::string>& args) { return run(args, false); }

}  // namespace qv::tool
