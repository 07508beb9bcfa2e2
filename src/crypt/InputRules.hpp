#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/KeySet.hpp"

namespace qv {

// What a command's inputs must meet before any work starts, the same at the program's
// dialogues and at qvtool's command line: each door calls these and words the refusal its own
// way.

// The largest source that is encrypted, and the characters of a message that reach the file.
constexpr std::size_t kLargestSource = 10000;
constexpr std::size_t kLongestMessage = 78;

// How much of a source to read for an encryption: one byte past the largest tells a source
// that is too large, so a huge one is never loaded whole.
constexpr std::size_t kSourceReadLimit = kLargestSource + 1;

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
