#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace qv {

// The glyph a code page 437 byte shows, as a Unicode code point. Byte 0 shows as a blank.
char32_t cp437ToUnicode(unsigned char byte);

// The glyph of a code page 437 byte encoded as UTF-8 (1 to 3 bytes).
const std::string& cp437Utf8(unsigned char byte);

// The code page 437 byte a typed character stands for: ASCII 32-126 as itself, and the
// characters of bytes 128-255. Nothing for control characters (their glyphs 1-31 and 127
// are for display only) or for characters the code page lacks.
std::optional<unsigned char> unicodeToCp437(char32_t codePoint);

}  // namespace qv
