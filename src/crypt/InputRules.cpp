#include "crypt/InputRules.hpp"

#include "engine/BlockTransform.hpp"
#include "formats/EncryptedFile.hpp"

namespace qv {

bool sourceFits(std::string_view bytes) { return bytes.size() <= kLargestSource; }

FittedMessage fitMessage(std::string_view typed) {
    // Only what reaches the file counts: a marker past the last character kept is cut away.
    FittedMessage fitted{std::string(typed.substr(0, kLongestMessage)), {}};
    fitted.headerWord = headerWordIn(fitted.text);
    return fitted;
}

bool blockSizeFits(const KeySet& keys) { return blockSizeUsable(keys.BlockSize); }

}  // namespace qv
