#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "engine/KeySet.hpp"
#include "formats/UniformRandom.hpp"

namespace qv {

// Builds an encrypted file in memory: header, body (raw or printable), filler, trailer.
struct EncryptedFileWriter {
    bool printable = false;
    std::size_t blockSize = 0;
    long digitCount = 0;
    std::string out;
};

// The characters of a message line that a file holds.
constexpr std::size_t kLongestMessage = 78;
// The latest position (counted from 1) where the writer puts the marker: after the longest
// message, its line end and the blank.
constexpr long kLatestMarker = static_cast<long>(kLongestMessage) + 4;

// The optional message line (the caller has cut it to kLongestMessage characters), the
// marker and name lines and the body lead.
void writeHeader(EncryptedFileWriter& writer, std::string_view message);
// Appends one cipher block of blockSize bytes in the writer's form.
void writeBlock(EncryptedFileWriter& writer, std::string_view cipher);
// In printable form the filler digits (each pair advances the generator by one step),
// then in both forms the trailer.
void finish(EncryptedFileWriter& writer, GeneratorState& generator);

// The filler pair's value after a step: v = Z / M x 254 + 1 evaluated in the generator's
// extended arithmetic, rounded to the nearest whole number (ties to even), modulo 256 (so
// 1 .. 255 for a Z within 0 .. M). fillerByteSoft computes it through the software model of
// the extended arithmetic; fillerByte uses the native 80-bit type where there is one.
unsigned fillerByte(double Z, double M);
unsigned fillerByteSoft(double Z, double M);

// The header check over a whole file: valid when the marker is found and the product name
// stands 8 positions after it; then start is P1 + 18 (positions counted from 1).
struct HeaderCheck {
    bool valid = false;
    long start = 0;
};
HeaderCheck checkHeader(std::string_view file);
// The same check over a file read in pieces, so that it never needs the whole file: feed the
// pieces in order (scanHeader) until decided, or endHeader at the end of the file. The check
// is decided by the first marker or name and the few bytes after it, so a file whose header
// is where the writer puts it is decided within its first hundred bytes. A bounded scan is
// decided (not valid) also where no marker has begun by kLatestMarker, so that no more than
// a hundred bytes of any source are read: a source that goes on for ever (a device, a pipe)
// or a huge file without a header is told within them. The whole-file check is not bounded.
struct HeaderScan {
    bool bounded = false;
    long seen = 0;    // bytes fed so far
    long marker = 0;  // P1 once found (counted from 1), 0 before
    long name = 0;    // P2 once found
    std::string tail; // the last bytes fed, where a word may have begun
    bool decided = false;
    HeaderCheck result;
};
void scanHeader(HeaderScan& scan, std::string_view piece);
void endHeader(HeaderScan& scan);
// The header's own words, the marker "({*})" and the product name, which a message must not
// hold: the header check takes the first of each in the file for the header's. Returns the
// first of them that the message holds, or "" when it holds neither.
std::string_view headerWordIn(std::string_view message);
// The start position for a file that is not valid but processed anyway: 1 printable, -2 raw.
long startAnyway(bool printable);

// The position (counted from 1) of the first byte the block scan looks at.
long firstBodyPosition(long start, bool printable);

// Hands each complete block of the body to onBlock, in file order, with the position j
// (counted from 1) of the byte that completed it. A final short group is dropped.
using BlockSink = std::function<void(std::string_view block, long position)>;
void scanBlocks(std::string_view file, long start, bool printable, std::size_t blockSize, const BlockSink& onBlock);
// The same scan over a file read in pieces: position is that of the last byte fed (0 before
// the first; set it to where the first piece fed starts, less one, when the file's start is
// not fed), group the body bytes of the block being gathered.
struct BlockScan {
    long start = 0;
    bool printable = false;
    std::size_t blockSize = 0;
    long position = 0;
    std::string group{};
    std::string block{};
};
void scanBlocksIn(BlockScan& scan, std::string_view piece, const BlockSink& onBlock);

// The plain stream: the source alone, or with pad the leading pad, CR LF CR LF, the source,
// CR LF and the trailing pad. The random source is seeded by the caller before the pad.
std::string buildPlainStream(std::string_view source, bool pad, UniformRandom& random);
// The last block for R = plain.size() mod blockSize left-over bytes (requires R < blockSize):
// the remaining bytes, CR LF and random printable characters up to blockSize bytes. Empty
// when R is 0 (always so for blockSize 1). When R = blockSize - 1 the line end does not fit:
// the result is then two blocks (2 x blockSize bytes), the first ending in CR, the second
// starting with LF. Every block of the result is to be encrypted in order.
std::string lastBlock(std::string_view remaining, std::size_t blockSize, UniformRandom& random);

}  // namespace qv
