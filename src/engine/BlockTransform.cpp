#include "engine/BlockTransform.hpp"

#include <cmath>
#include <stdexcept>

#include "engine/BlockTransformDetail.hpp"

namespace qv {

namespace {

constexpr int kMaxBlockSize = 1000;

// A triplet value in the signed 16-bit range of the table: values beyond it (only huge
// reduced state values give them) saturate, before the range clamps. The step never returns
// NaN; should one come, it counts as the lowest value.
std::int16_t saturate(double v) {
    if (!(v >= -32768)) return -32768;
    if (v > 32767) return 32767;
    return static_cast<std::int16_t>(v);
}

// A swap partner below 1 is raised to 1; one above the bit string's length n is lowered to n,
// the mirror of the low clamp, so every exchange stays inside the string.
std::int16_t partner(double v, int n) {
    const std::int16_t p = saturate(v);
    if (p < 1) return 1;
    if (p > n) return static_cast<std::int16_t>(n);
    return p;
}

void report(const StageCallback& progress, Stage stage) {
    if (progress) progress(stage);
}

int checkedBits(std::string_view block, const GeneratorState& state) {
    if (!blockSizeUsable(state.BlockSize))
        throw std::invalid_argument("Block Size is not a whole number from 1 to 1000");
    if (block.size() != static_cast<std::size_t>(state.BlockSize))
        throw std::invalid_argument("block length differs from the Block Size");
    return 8 * static_cast<int>(state.BlockSize);
}

}  // namespace

namespace detail {

TripletRow clampTriplet(const Triplet& t, int n) {
    // A bit below 0 counts as 0; one above 1 (a reduced value that came out as M or more)
    // counts as 1. Writing "0" for it instead would destroy that plain bit for good, and a
    // decrypted block must always be the block that was encrypted.
    const std::int16_t bit = t.second >= 1 ? 1 : 0;  // NaN never comes; it would count as 0
    return {partner(t.first, n), bit, partner(t.third, n)};
}

void drawTriplets(GeneratorState& state, TripletTable& table, int n) {
    // A table sized for another key set must not be written past its end.
    if (table.rows.size() < static_cast<std::size_t>(n) + 1) table.rows.resize(n + 1);
    for (int i = 1; i <= n; ++i) table.rows[i] = clampTriplet(step(state), n);
}

BitString spellOut(std::string_view bytes, const BitPatternTable& patterns) {
    BitString bits;
    bits.reserve(8 * bytes.size());
    for (unsigned char b : bytes) bits += patterns.pattern[b];
    return bits;
}

void swapUpward(BitString& bits, const TripletTable& table, std::int16_t TripletRow::*column) {
    const int n = static_cast<int>(bits.size());
    for (int i = 1; i <= n; ++i) std::swap(bits[i - 1], bits[table.rows[i].*column - 1]);
}

void swapDownward(BitString& bits, const TripletTable& table, std::int16_t TripletRow::*column) {
    const int n = static_cast<int>(bits.size());
    for (int i = n; i >= 1; --i) std::swap(bits[i - 1], bits[table.rows[i].*column - 1]);
}

void alterBits(BitString& bits, const TripletTable& table) {
    const int n = static_cast<int>(bits.size());
    for (int i = 1; i <= n; ++i) {
        const char c = bits[i - 1];
        const int s = table.rows[i].second;
        // Bitwise, not short-circuit: the bits are random, and a branch on each would be
        // mispredicted half the time, costing a decryption a sixth of its time.
        const bool one = ((c == '0') & (s == 1)) | ((c == '1') & (s == 0));
        bits[i - 1] = static_cast<char>('0' + one);
    }
}

std::string readBack(const BitString& bits) {
    // The passes only ever move "0"/"1" characters and write "0" or "1", so every group is
    // a pattern and its value is the number it spells: the same result as searching the
    // joined pattern text, without the search.
    std::string bytes(bits.size() / 8, '\0');
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        unsigned v = 0;
        for (std::size_t j = 0; j < 8; ++j) v = (v << 1) | (bits[8 * k + j] == '1' ? 1u : 0u);
        bytes[k] = static_cast<char>(v);
    }
    return bytes;
}

}  // namespace detail

void sizeTripletTable(TripletTable& table, double blockSize) {
    // Only a key file can bring a Block Size outside 1..1000; the transforms refuse such a
    // size, so the table is never sized beyond the largest usable block.
    double positions = std::nearbyint(8 * blockSize);
    if (!(positions >= 0)) positions = 0;  // NaN too: either would not convert to a size
    if (positions > 8 * kMaxBlockSize) positions = 8 * kMaxBlockSize;
    table.rows.assign(static_cast<std::size_t>(positions) + 1, TripletRow{});
}

bool blockSizeUsable(double blockSize) {
    return blockSize >= 1 && blockSize <= kMaxBlockSize && blockSize == std::floor(blockSize);
}

std::string encryptBlock(std::string_view plain, GeneratorState& state, const BitPatternTable& patterns,
                         TripletTable& table, const StageCallback& progress) {
    const int n = checkedBits(plain, state);
    report(progress, Stage::SpellOut);
    BitString bits = detail::spellOut(plain, patterns);
    report(progress, Stage::Draw);
    detail::drawTriplets(state, table, n);
    report(progress, Stage::FirstScramble);
    detail::swapUpward(bits, table, &TripletRow::first);
    report(progress, Stage::AlterBits);
    detail::alterBits(bits, table);
    report(progress, Stage::SecondScramble);
    detail::swapUpward(bits, table, &TripletRow::third);
    report(progress, Stage::ReadBack);
    std::string cipher = detail::readBack(bits);
    report(progress, Stage::Done);
    return cipher;
}

std::string decryptBlock(std::string_view cipher, GeneratorState& state, const BitPatternTable& patterns,
                         TripletTable& table, const StageCallback& progress) {
    const int n = checkedBits(cipher, state);
    report(progress, Stage::Draw);
    detail::drawTriplets(state, table, n);
    report(progress, Stage::SpellOut);
    BitString bits = detail::spellOut(cipher, patterns);
    report(progress, Stage::FirstScramble);
    detail::swapDownward(bits, table, &TripletRow::third);
    report(progress, Stage::AlterBits);
    detail::alterBits(bits, table);
    report(progress, Stage::SecondScramble);
    detail::swapDownward(bits, table, &TripletRow::first);
    report(progress, Stage::ReadBack);
    std::string plain = detail::readBack(bits);
    report(progress, Stage::Done);
    return plain;
}

}  // namespace qv
