#pragma once
#include <cstdint>
#include <string_view>

#include "engine/BlockTransform.hpp"

// The passes of the block transforms one by one, for the transforms and their tests.
// Every pass works on rows 1 to bits.size() of the table; the table must hold that many rows.
namespace qv::detail {

// The table row of one triplet for a bit string of n positions: each value saturated to the
// signed 16-bit range, then first and third raised to 1 and lowered to n, second raised to 0
// and lowered to 1.
TripletRow clampTriplet(const Triplet& t, int n);

// Draws n triplets into rows 1..n (n = bits.size() of the block to come), each row as
// clampTriplet makes it. Grows the table when it has fewer than n + 1 rows.
void drawTriplets(GeneratorState& state, TripletTable& table, int n);

// The pattern of every byte, joined.
BitString spellOut(std::string_view bytes, const BitPatternTable& patterns);

// For i = 1..N upward (or N..1 downward): exchange the characters at i and the row's column.
void swapUpward(BitString& bits, const TripletTable& table, std::int16_t TripletRow::*column);
void swapDownward(BitString& bits, const TripletTable& table, std::int16_t TripletRow::*column);

// Position i becomes "1" when it holds "0" and second is 1 or holds "1" and second is 0,
// and "0" otherwise.
void alterBits(BitString& bits, const TripletTable& table);

// The byte of every group of eight characters "0"/"1".
std::string readBack(const BitString& bits);

}  // namespace qv::detail
