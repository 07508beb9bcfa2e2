#include "formats/EncryptedFile.hpp"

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
    const long double v = std::nearbyint(static_cast<long double>(Z) / M * 254 + 1);
    if (!std::isfinite(v)) return 0;
    long double low = std::fmod(v, 256.0L);
    if (low < 0) low += 256;
    return static_cast<unsigned>(low);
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
    const std::size_t marker = file.find(kMarker);
    const std::size_t name = file.find(kName);
    const long P1 = marker == std::string_view::npos ? 0 : static_cast<long>(marker) + 1;
    const long P2 = name == std::string_view::npos ? 0 : static_cast<long>(name) + 1;
    if (P1 == 0 || P2 - P1 != kNameOffset) return {false, 0};
    return {true, P1 + kStartOffset};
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

void scanBlocks(std::string_view file, long start, bool printable, std::size_t blockSize, const BlockSink& onBlock) {
    if (blockSize == 0) return;
    const long size = static_cast<long>(file.size());
    std::string group;
    if (printable) {
        group.reserve(2 * blockSize);
        std::string block(blockSize, '\0');
        for (long j = start < 1 ? 1 : start; j <= size; ++j) {
            const char c = file[j - 1];
            if (!(c > '/' && c < 'G')) continue;
            group.push_back(c);
            if (group.size() == 2 * blockSize) {
                for (std::size_t k = 0; k < blockSize; ++k) block[k] = pairByte(group[2 * k], group[2 * k + 1]);
                onBlock(block, j);
                group.clear();
            }
        }
        return;
    }
    group.reserve(blockSize);
    const long first = start + kRawBodyOffset;
    for (long j = first < 1 ? 1 : first; j <= size; ++j) {
        group.push_back(file[j - 1]);
        if (group.size() == blockSize) {
            onBlock(group, j);
            group.clear();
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
