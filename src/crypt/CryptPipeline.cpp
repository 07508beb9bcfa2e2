#include "crypt/CryptPipeline.hpp"

#include <string>

#include "formats/EncryptedFile.hpp"
#include "formats/UniformRandom.hpp"

namespace qv {

namespace {

// Hands what the writer has built so far to the sink.
void drain(EncryptedFileWriter& writer, const ByteSink& sink) {
    if (writer.out.empty()) return;
    sink(writer.out);
    writer.out.clear();
}

// A block counts as done only once its bytes are stored: a dialogue keeps its storing text
// on the screen while the sink writes them, so the transform's own Done is held back and
// reported after the sink.
StageCallback beforeDone(const StageCallback& stage) {
    if (!stage) return {};
    return [&stage](Stage s) {
        if (s != Stage::Done) stage(s);
    };
}

void reportDone(const StageCallback& stage) {
    if (stage) stage(Stage::Done);
}

void seed(UniformRandom& random, const PlainSource& source) {
    seedFromTimeOfDay(random, source.secondsSinceMidnight());
}

}  // namespace

void encryptFile(const KeySet& keys, const Transforms& transforms, const PlainSource& source, const ByteSink& sink,
                 const EncryptEvents& events) {
    const auto blockSize = static_cast<std::size_t>(keys.BlockSize);
    EncryptedFileWriter writer;
    writer.printable = isPrintable(keys);
    writer.blockSize = blockSize;

    writeHeader(writer, source.message);
    drain(writer, sink);
    if (events.headerStored) events.headerStored();

    UniformRandom random;
    seed(random, source);
    const std::string plain = buildPlainStream(source.bytes, source.pad, random);
    const std::size_t F = plain.size() / blockSize;
    const std::size_t R = plain.size() - F * blockSize;

    const StageCallback stages = beforeDone(events.stage);
    EncryptBlock block{0, F, false};
    const auto encryptOne = [&](std::string_view bytes) {
        block.number += 1;
        if (events.blockStarts) events.blockStarts(block);
        writeBlock(writer, encryptBlock(bytes, transforms.generator, transforms.patterns, transforms.triplets, stages));
        drain(writer, sink);
        reportDone(events.stage);
    };
    for (std::size_t k = 0; k < F; ++k) encryptOne(std::string_view(plain).substr(k * blockSize, blockSize));

    // The last block: the left-over bytes, a line end and random characters, seeded anew.
    // When only one byte is missing the line end cannot fit whole, and the completion runs
    // over into one more block; leaving either out would lose the end of the source.
    if (R > 0) {
        seed(random, source);
        const std::string last = lastBlock(std::string_view(plain).substr(F * blockSize), blockSize, random);
        block.last = true;
        for (std::size_t at = 0; at + blockSize <= last.size(); at += blockSize)
            encryptOne(std::string_view(last).substr(at, blockSize));
    }

    finish(writer, transforms.generator);
    drain(writer, sink);
}

namespace {

// What the block scan hands on, for both decryptions: one block decrypted and its bytes to
// the sink, with the events around it.
BlockSink decryptingSink(const Transforms& transforms, const ByteSink& sink, const DecryptEvents& events,
                         const StageCallback& stages, DecryptBlock& block) {
    return [&, stages](std::string_view cipher, long position) {
        block.number += 1;
        block.position = position;
        if (events.blockStarts) events.blockStarts(block);
        sink(decryptBlock(cipher, transforms.generator, transforms.patterns, transforms.triplets, stages));
        reportDone(events.stage);
    };
}

constexpr std::size_t kPiece = 64 * 1024;

}  // namespace

void decryptFile(const KeySet& keys, const Transforms& transforms, std::string_view file, long start,
                 const ByteSink& sink, const DecryptEvents& events) {
    const StageCallback stages = beforeDone(events.stage);
    DecryptBlock block;
    scanBlocks(file, start, isPrintable(keys), static_cast<std::size_t>(keys.BlockSize),
               decryptingSink(transforms, sink, events, stages, block));
}

FileStart readFileStart(const ByteSource& source) {
    FileStart out;
    HeaderScan scan;
    scan.bounded = true;
    std::string piece(kPiece, '\0');
    while (!scan.decided) {
        const std::size_t n = source.read(piece.data(), piece.size());
        if (n == 0) {
            endHeader(scan);
            break;
        }
        const std::string_view got(piece.data(), n);
        scanHeader(scan, got);
        out.held += got;
    }
    out.header = scan.result;
    return out;
}

void decryptStream(const KeySet& keys, const Transforms& transforms, FileStart fileStart, long start,
                   const ByteSource& source, const ByteSink& sink, const DecryptEvents& events) {
    // The bounded scan decides within the first hundred bytes, so every start lies in what
    // is held and nothing is read twice.
    const StageCallback stages = beforeDone(events.stage);
    DecryptBlock block;
    BlockScan scan{.start = start,
                   .printable = isPrintable(keys),
                   .blockSize = static_cast<std::size_t>(keys.BlockSize)};
    const BlockSink onBlock = decryptingSink(transforms, sink, events, stages, block);
    scanBlocksIn(scan, fileStart.held, onBlock);
    fileStart.held = std::string();
    std::string piece(kPiece, '\0');
    while (const std::size_t n = source.read(piece.data(), piece.size())) scanBlocksIn(scan, {piece.data(), n}, onBlock);
}

}  // namespace qv
