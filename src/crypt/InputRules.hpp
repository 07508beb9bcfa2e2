#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/KeySet.hpp"
#include "formats/EncryptedFile.hpp"

namespace qv {

// What a command's inputs must meet before any work starts, the same at the program's
// dialogues and at qvtool's command line: each door calls these and words the refusal its own
// way.

// The largest source that is encrypted; the characters of a message that reach the file are
// kLongestMessage (the file's format says it).
constexpr std::size_t kLargestSource = 10000;

// How much of a source to read for an encryption: one byte past the largest tells a source
// that is too large, so a huge one is never loaded whole.
constexpr std::size_t kSourceReadLimit = kLargestSource + 1;

// The most read from a source of no known length (a pipe, a device) for a decryption, so
// that a source without end (a device of zeros, a program that never stops) is refused
// instead of followed for ever: far more than any file encryption writes (a source of
// kLargestSource bytes in printable form is under 30 KB), and room for files padded by hand.
// A regular file is read whatever its size.
constexpr std::size_t kLongestUnsizedSource = std::size_t{1} << 30;

// True when a source read with at most kSourceReadLimit bytes can be encrypted.
bool sourceFits(std::string_view bytes);

// A typed message as the file would hold it: cut to kLongestMessage characters, and the
// header word that cut message holds ("" for none; a static text, not a view into text). A
// message with a header word is refused: the header check takes the first marker and the first
// product name in the file for the header's.
struct FittedMessage {
    std::string text;
    std::string_view headerWord;
};
FittedMessage fitMessage(std::string_view typed);

// The Block Sizes the transforms can work with: the whole numbers of this range.
constexpr int kSmallestBlockSize = 1;
constexpr int kLargestBlockSize = 1000;

// True when the key set's Block Size can drive the transforms (blockSizeUsable). A key file
// brings its Block Size unchecked, so each command checks it before it reads any file.
bool blockSizeFits(const KeySet& keys);

}  // namespace qv
