#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/BitPatternTable.hpp"
#include "engine/Generator.hpp"

namespace qv {

// One block spelled out as 8 x BlockSize characters "0" and "1".
using BitString = std::string;

// The triplets drawn for one block, clamped, as signed 16-bit values; row 0 is never used.
struct TripletRow {
    std::int16_t first = 0, second = 0, third = 0;
};
struct TripletTable {
    std::vector<TripletRow> rows;
};

// Sizes the table for 8 x blockSize positions, that product rounded to the nearest whole
// number (ties to even), plus the unused row 0.
void sizeTripletTable(TripletTable& table, double blockSize);

// The stages a transform reports, in the order it runs them. Encryption: SpellOut, Draw,
// FirstScramble, AlterBits, SecondScramble, ReadBack, Done. Decryption: Draw, SpellOut,
// FirstScramble (undoing the second scramble), AlterBits, SecondScramble (undoing the
// first), ReadBack, Done.
enum class Stage { SpellOut, Draw, FirstScramble, AlterBits, SecondScramble, ReadBack, Done };
using StageCallback = std::function<void(Stage)>;

// True for a Block Size the transforms can work with: a whole number from 1 to 1000.
bool blockSizeUsable(double blockSize);

// Encrypts exactly state.BlockSize plain bytes; advances the generator by exactly
// 8 x BlockSize steps. Requires blockSizeUsable(state.BlockSize) and plain.size() equal to it.
std::string encryptBlock(std::string_view plain, GeneratorState& state, const BitPatternTable& patterns,
                         TripletTable& table, const StageCallback& progress = {});

// The exact inverse of encryptBlock from the same starting state; same requirements.
std::string decryptBlock(std::string_view cipher, GeneratorState& state, const BitPatternTable& patterns,
                         TripletTable& table, const StageCallback& progress = {});

}  // namespace qv
