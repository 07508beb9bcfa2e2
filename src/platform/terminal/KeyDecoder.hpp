#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// Decodes the first key from the bytes a terminal has sent (pending) into a key text of
// platform/terminal/Keys.hpp. Sets used to the number of bytes the caller must drop. Returns:
// - the key text (one character, or code 0 and the scan code);
// - an empty text for a typed character that code page 437 lacks, or bytes that are not
//   UTF-8: used > 0, and the caller refuses it with the bell;
// - nothing with used > 0 for bytes that are swallowed (an unknown escape sequence, a
//   reply of the terminal, a NUL);
// - nothing with used == 0 when the bytes may be the start of a longer key and more may
//   still come (moreMayCome). Without more to come, a lone ESC is the Esc key and a
//   truncated sequence is swallowed.
// Known: Backspace (127 or 8) "\b", Enter (CR, and LF) "\r", Tab, Ctrl+C "\x03", other
// control bytes as themselves; ESC [ n ~, ESC [ A-D/H/F/P-S, ESC O P-S/A-D/H/F,
// ESC [ [ A-E; modifier parameters (";2" and the like) are ignored.
std::optional<std::string> decodeKey(std::string_view pending, std::size_t& used, bool moreMayCome);

}  // namespace qv
