// qvtool encrypt and decrypt: the Encrypt and Decrypt commands without the dialogues, on the
// program's own pipeline, so that files can be made and checked from a script. Files are read
// and written by the program's safe reader and writer: only regular files are read (or
// standard input for "-"), and the destination (or standard output for "-") gets the bytes
// only once everything succeeded.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Qvtool.hpp"
#include "base/RuntimeFailure.hpp"
#include "crypt/CryptPipeline.hpp"
#include "crypt/InputRules.hpp"
#include "engine/BitPatternTable.hpp"
#include "engine/BlockTransform.hpp"
#include "engine/Generator.hpp"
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
        throw ToolFailure(sourceName(keyFile.path) + ": Block Size " + numberWords(keys.BlockSize) +
                          " cannot be used (a whole number from 1 to 1000 is needed)");
    refuseLongWarmUp(keys, longWarmUp);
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

constexpr OptionRule kEncryptOptions[] = {{"--message", true}, {"--pad", false}, kLongWarmUpOption};
constexpr OptionRule kDecryptOptions[] = {{"--anyway", false}, kLongWarmUpOption};

struct Request {
    std::string keyFile, source, dest;
    std::string message;  // in the code page; "" for none
    bool pad = false;
    bool anyway = false;
    bool longWarmUp = false;
};

// KEYFILE SOURCE DEST and the options allowed.
Request parse(const std::vector<std::string>& args, bool encrypting) {
    const Arguments given = splitArguments(args, encrypting ? std::span<const OptionRule>(kEncryptOptions)
                                                            : std::span<const OptionRule>(kDecryptOptions));
    if (given.positional.size() != 3) throw UsageError("expected KEYFILE SOURCE DEST");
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
    if (!sourceFits(source))
        throw ToolFailure(sourceName(r.source) + ": more than 10000 bytes; files above 10000 bytes cannot be encrypted");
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
        throw ToolFailure(std::string("the generator failed: ") + failure.what());
    }
    return file;
}

// The source in pieces; a regular file can go back to where it was when opened.
ByteSource pieces(Input& in) {
    ByteSource source;
    source.read = [&in](char* into, std::size_t most) {
        const std::string bytes = readInput(in, most);
        bytes.copy(into, bytes.size());
        return bytes.size();
    };
    const off_t opened = ::lseek(in.fd, 0, SEEK_CUR);
    if (S_ISREG(in.st.st_mode) && opened >= 0) {
        source.rewind = [&in, opened] {
            if (::lseek(in.fd, opened, SEEK_SET) != opened) throw ToolFailure(sourceName(in.path) + ": cannot read it again");
        };
    }
    return source;
}

// Where the plain bytes go as they are produced, gathered into writes of a useful size: the
// safe writer's temporary (the destination is replaced only once all is written), or
// standard output, which a failure part way leaves with what was written before it.
class PlainOutput {
public:
    explicit PlainOutput(const std::string& dest) : dest_(dest) {
        if (isStandardStream(dest)) return;
        try {
            file_ = createSafeFile(dest, /*secret=*/false);
        } catch (const RuntimeFailure& failure) {
            throw destinationFailure(dest, failure);
        }
    }
    void take(std::string_view bytes) {
        buffer_ += bytes;
        if (buffer_.size() >= kFlushAt) flush();
    }
    void finish() {
        flush();
        if (!file_) return;
        try {
            file_->commit();
            reportAccessNotice(dest_, *file_);
        } catch (const RuntimeFailure& failure) {
            throw destinationFailure(dest_, failure);
        }
    }

private:
    static constexpr std::size_t kFlushAt = 64 * 1024;
    void flush() {
        if (buffer_.empty()) return;
        // RuntimeFailure from here would be taken for the generator's: a ToolFailure leaves.
        if (file_) {
            try {
                file_->write(buffer_);
            } catch (const RuntimeFailure& failure) {
                throw destinationFailure(dest_, failure);
            }
        } else if (std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) != buffer_.size() || std::fflush(stdout) != 0) {
            throw ToolFailure(std::string("cannot write to standard output: ") + std::strerror(errno));
        }
        buffer_.clear();
    }
    std::string dest_;
    std::unique_ptr<OutputFile> file_;
    std::string buffer_;
};

int decryptWith(const Request& r, Inputs& in) {
    const KeySet keys = usableKeys(in.keyFile, r.longWarmUp);
    const ByteSource source = pieces(in.source);
    FileStart start = readFileStart(source, r.anyway);
    const HeaderCheck header = start.header;
    if (!header.valid && !r.anyway)
        throw ToolFailure(sourceName(r.source) +
                          ": not an encrypted file (no marker and name in the header); "
                          "--anyway decrypts it all the same");
    Prepared p;
    prepare(p, keys);
    PlainOutput out(r.dest);
    try {
        decryptStream(keys, p.transforms(), std::move(start), header.valid ? header.start : startAnyway(isPrintable(keys)),
                      source, [&](std::string_view bytes) { out.take(bytes); });
    } catch (const RuntimeFailure& failure) {
        throw ToolFailure(std::string("the generator failed: ") + failure.what());
    }
    out.finish();
    return 0;
}

}  // namespace

int encryptCommand(const std::vector<std::string>& args) {
    const Request r = parse(args, true);
    Inputs in;
    openInputs(in, r);
    return writeDestination(r.dest, encryptWith(r, in));
}

int decryptCommand(const std::vector<std::string>& args) {
    const Request r = parse(args, false);
    Inputs in;
    openInputs(in, r);
    return decryptWith(r, in);
}

}  // namespace qv::tool
