// Any bytes as an encrypted file: the header check, the block scan in both forms and the
// decryption of the blocks found, with a small key set; the check and the scan in two pieces
// against the whole. The first byte picks the block size (1 to 64) and where the file is
// split; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/BitPatternTable.hpp"
#include "engine/BlockTransform.hpp"
#include "engine/Generator.hpp"
#include "formats/EncryptedFile.hpp"

namespace {

const qv::BitPatternTable& patterns() {
    static const qv::BitPatternTable table = [] {
        qv::BitPatternTable t;
        qv::buildBitPatternTable(t);
        return t;
    }();
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t blockSize = 1 + data[0] % 64;
    const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);

    qv::KeySet keys;
    keys.M = 1009, keys.O = 10, keys.R = 28, keys.B = 2.6666666667, keys.D = 0.01;
    keys.X = 500, keys.Y = 300, keys.Z = 100, keys.Begin = 1;
    keys.BlockSize = static_cast<double>(blockSize);
    qv::TripletTable triplets;
    qv::sizeTripletTable(triplets, keys.BlockSize);

    const qv::HeaderCheck header = qv::checkHeader(file);
    // Read in two pieces, split where the size byte says, the header check and the block scan
    // (of the raw form) come out as over the whole file.
    const std::size_t split = file.empty() ? 0 : data[0] % (file.size() + 1);
    qv::HeaderScan pieces;
    qv::scanHeader(pieces, file.substr(0, split));
    qv::scanHeader(pieces, file.substr(split));
    qv::endHeader(pieces);
    if (pieces.result.valid != header.valid || pieces.result.start != header.start) __builtin_trap();
    {
        const long start = header.valid ? header.start : qv::startAnyway(false);
        std::string whole, inPieces;
        qv::scanBlocks(file, start, false, blockSize, [&](std::string_view block, long) { whole += block; });
        qv::BlockScan scan{.start = start, .printable = false, .blockSize = blockSize};
        const auto gather = [&](std::string_view block, long) { inPieces += block; };
        qv::scanBlocksIn(scan, file.substr(0, split), gather);
        qv::scanBlocksIn(scan, file.substr(split), gather);
        if (whole != inPieces) __builtin_trap();
    }
    for (const bool printable : {false, true}) {
        const long start = header.valid ? header.start : qv::startAnyway(printable);
        qv::GeneratorState state;
        qv::loadKeys(state, keys);
        int decrypted = 0;
        qv::scanBlocks(file, start, printable, blockSize, [&](std::string_view block, long position) {
            if (block.size() != blockSize || position < 1 || position > static_cast<long>(file.size()))
                __builtin_trap();
            if (decrypted++ < 8) {
                const std::string plain = qv::decryptBlock(block, state, patterns(), triplets);
                if (plain.size() != blockSize) __builtin_trap();
            }
        });
    }
    return 0;
}
