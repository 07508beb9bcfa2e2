#include "formats/EncryptedFile.hpp"

#include <algorithm>
#include <cmath>

#include "engine/Extended.hpp"
#include "engine/Generator.hpp"
#include "engine/SoftExtended.hpp"

namespace qv {

namespace {

// The layout shared by the writer and the reader.
constexpr std::string_view kMarker = "({*})";
constexpr std::string_view kName = "Quenvarlith";
constexpr std::string_view kLineEnd = "\r\n";
constexpr long kNameOffset = 8;    // the name stands 8 positions after the marker
constexpr long kStartOffset = 18;  // S = P1 + 18, the last letter of the name
constexpr long kRawBodyOffset = 4; // the raw body starts at S + 4
constexpr long kDigitsPerLine = 64;
constexpr long kDigitsPerGroup = 16;

constexpr char kHexDigits[] = "0123456789ABCDEF";

void appendPair(std::string& out, unsigned byte) {
    out.push_back(kHexDigits[(byte >> 4) & 15]);
    out.push_back(kHexDigits[byte & 15]);
}

// A random printable character: r x 93 + 32 to the nearest whole number, ties to even.
char randomPrintable(UniformRandom& random) {
    return static_cast<char>(std::nearbyint(nextUniform(random) * 93 + 32));
}

std::string randomPrintables(std::size_t count, UniformRandom& random) {
    std::string s;
    s.reserve(count);
    for (std::size_t i = 0; i < count; ++i) s.push_back(randomPrintable(random));
    return s;
}

// Byte value of a pair read as "&H" followed by the pair: the hexadecimal digits from the
// start of the pair count, reading stops at the first character that is not one (the kept
// range ":" to "@" holds seven such characters).
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
char pairByte(char high, char low) {
    const int h = hexValue(high);
    if (h < 0) return 0;
    const int l = hexValue(low);
    return static_cast<char>(l < 0 ? h : h * 16 + l);
}

}  // namespace

void writeHeader(EncryptedFileWriter& writer, std::string_view message) {
    if (!message.empty()) {
        writer.out += message;
        writer.out += kLineEnd;
    }
    writer.out += " ";
    writer.out += kMarker;
    writer.out += kLineEnd;
    writer.out += " ";
    writer.out += kName;
    writer.out += kLineEnd;
    writer.out += " ";  // the body lead
}

void writeBlock(EncryptedFileWriter& writer, std::string_view cipher) {
    if (!writer.printable) {
        writer.out += cipher;
        return;
    }
    for (const char c : cipher) {
        appendPair(writer.out, static_cast<unsigned char>(c));
        writer.digitCount += 2;
        if (writer.digitCount % kDigitsPerLine == 0) {
            writer.out += kLineEnd;
            writer.out += " ";
        } else if (writer.digitCount % kDigitsPerGroup == 0) {
            writer.out += " ";
        }
    }
}

void finish(EncryptedFileWriter& writer, GeneratorState& generator) {
    if (writer.printable) {
        while (writer.digitCount % kDigitsPerLine != 0) {
            step(generator);
            appendPair(writer.out, fillerByte(generator.Z, generator.M));
            writer.digitCount += 2;
            if (writer.digitCount % kDigitsPerGroup == 0) writer.out += " ";
        }
    }
    writer.out += " ";
    writer.out += kLineEnd;
}

// The rare state values outside 0 .. M give a v outside 1 .. 255; its value modulo 256 is
// written, so that every pair is two digits and the line layout holds whatever the
// generator yields.
unsigned fillerByte(double Z, double M) {
#if QV_NATIVE_EXTENDED
    // Rounded under the generator's control word (nearest, 64 bits), whatever the caller's.
    return underExtendedControl([&]() -> unsigned {
        const long double v = std::nearbyint(static_cast<long double>(Z) / M * 254 + 1);
        if (!std::isfinite(v)) return 0;
        long double low = std::fmod(v, 256.0L);
        if (low < 0) low += 256;
        return static_cast<unsigned>(low);
    });
#else
    return fillerByteSoft(Z, M);
#endif
}

unsigned fillerByteSoft(double Z, double M) {
    const SoftExtended v = SoftExtended(Z) / SoftExtended(M) * SoftExtended(254.0) + SoftExtended(1.0);
    if (v.kind() != SoftExtended::Kind::Finite) return 0;
    const SoftExtended f = floorExact(v);
    const SoftExtended d = v - f;  // exact: the fraction in [0, 1)

    // The whole number f modulo 256, from its significand and exponent.
    std::uint64_t low = 0;
    if (f.kind() == SoftExtended::Kind::Finite && f.exponent() >= 0) {
        const int e = f.exponent();
        if (e <= 63)
            low = (f.significand() >> (63 - e)) & 255;
        else if (e - 63 < 8)
            low = (f.significand() << (e - 63)) & 255;
        if (f.negative()) low = (256 - low) & 255;
    }
    // Round the fraction: above one half up, exactly one half to the even neighbour.
    constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
    const bool fromHalf = d.kind() == SoftExtended::Kind::Finite && d.exponent() == -1;
    const bool up = fromHalf && (d.significand() > kHalf || (low & 1) == 1);
    return static_cast<unsigned>((low + (up ? 1 : 0)) & 255);
}

HeaderCheck checkHeader(std::string_view file) {
    HeaderScan scan;
    scanHeader(scan, file);
    endHeader(scan);
    return scan.result;
}

// The check takes the first marker and the first name of the whole file: once the first of
// either is found, or the place where the name would stand after the marker has gone by
// without it, no later byte can change the answer.
void scanHeader(HeaderScan& scan, std::string_view piece) {
    if (scan.decided || piece.empty()) return;
    std::string window = scan.tail;
    window += piece;
    const long windowFrom = scan.seen - static_cast<long>(scan.tail.size()) + 1;
    scan.seen += static_cast<long>(piece.size());
    const auto firstOf = [&](std::string_view word) {
        const std::size_t at = window.find(word);
        return at == std::string::npos ? 0L : windowFrom + static_cast<long>(at);
    };
    if (scan.marker == 0) scan.marker = firstOf(kMarker);
    if (scan.name == 0) scan.name = firstOf(kName);
    const long nameEnd = scan.marker + kNameOffset + static_cast<long>(kName.size()) - 1;
    const long latestMarkerEnd = kLatestMarker + static_cast<long>(kMarker.size()) - 1;
    if (scan.name != 0 && (scan.marker == 0 || scan.name < scan.marker)) {
        scan.decided = true;
    } else if (scan.bounded && scan.marker == 0 && scan.seen >= latestMarkerEnd) {
        scan.decided = true;
    } else if (scan.marker != 0 && (scan.name != 0 || scan.seen >= nameEnd)) {
        scan.decided = true;
        if (scan.name - scan.marker == kNameOffset) scan.result = {true, scan.marker + kStartOffset};
    }
    const std::size_t keep = std::max(kMarker.size(), kName.size()) - 1;
    scan.tail = window.substr(window.size() > keep ? window.size() - keep : 0);
}

void endHeader(HeaderScan& scan) {
    if (scan.decided) return;
    scan.decided = true;
    if (scan.marker != 0 && scan.name - scan.marker == kNameOffset) scan.result = {true, scan.marker + kStartOffset};
}

std::string_view headerWordIn(std::string_view message) {
    // A message with either word would make a file that checkHeader does not recognise and
    // that, processed anyway, decrypts from the wrong position into garbage.
    const std::size_t marker = message.find(kMarker);
    const std::size_t name = message.find(kName);
    if (marker == std::string_view::npos && name == std::string_view::npos) return {};
    return marker < name ? kMarker : kName;
}

long startAnyway(bool printable) { return printable ? 1 : -2; }

long firstBodyPosition(long start, bool printable) {
    const long first = printable ? start : start + kRawBodyOffset;
    return first < 1 ? 1 : first;
}

void scanBlocks(std::string_view file, long start, bool printable, std::size_t blockSize, const BlockSink& onBlock) {
    BlockScan scan{.start = start, .printable = printable, .blockSize = blockSize};
    scanBlocksIn(scan, file, onBlock);
}

void scanBlocksIn(BlockScan& scan, std::string_view piece, const BlockSink& onBlock) {
    const std::size_t blockSize = scan.blockSize;
    if (blockSize == 0) return;
    const long from = scan.position + 1;
    scan.position += static_cast<long>(piece.size());
    if (scan.printable) {
        scan.block.resize(blockSize);
        for (long j = std::max(from, firstBodyPosition(scan.start, true)); j <= scan.position; ++j) {
            const char c = piece[j - from];
            if (!(c > '/' && c < 'G')) continue;
            scan.group.push_back(c);
            if (scan.group.size() == 2 * blockSize) {
                for (std::size_t k = 0; k < blockSize; ++k) scan.block[k] = pairByte(scan.group[2 * k], scan.group[2 * k + 1]);
                onBlock(scan.block, j);
                scan.group.clear();
            }
        }
        return;
    }
    for (long j = std::max(from, firstBodyPosition(scan.start, false)); j <= scan.position; ++j) {
        scan.group.push_back(piece[j - from]);
        if (scan.group.size() == blockSize) {
            onBlock(scan.group, j);
            scan.group.clear();
        }
    }
}

std::string buildPlainStream(std::string_view source, bool pad, UniformRandom& random) {
    if (!pad) return std::string(source);
    const auto leadingLength = static_cast<std::size_t>(std::floor(nextUniform(random) * 68)) + 10;
    std::string plain = randomPrintables(leadingLength, random);
    plain += "\r\n\r\n";
    plain += source;
    plain += "\r\n";
    const double r1 = nextUniform(random);
    const double r2 = nextUniform(random);
    const auto trailingLength = static_cast<std::size_t>(std::floor((r1 + r2) * 34)) + 10;
    plain += randomPrintables(trailingLength, random);
    return plain;
}

std::string lastBlock(std::string_view remaining, std::size_t blockSize, UniformRandom& random) {
    const std::size_t R = remaining.size();
    if (R == 0 || blockSize == 0) return {};
    std::string tail(remaining);
    // With one byte short of a block the line end does not fit: the block ends in CR and a
    // further block starts with the LF, so every source byte is still encrypted.
    tail += kLineEnd;
    const std::size_t blocks = (tail.size() + blockSize - 1) / blockSize;
    tail += randomPrintables(blocks * blockSize - tail.size(), random);
    return tail;
}

}  // namespace qv
