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

// What the bytes at the start of what a terminal has sent are, as the reader thread takes
// them: a terminal reply (see TerminalReplies.hpp) is looked for first, then a key.
struct Input {
    enum class Kind {
        None,       // nothing pending
        Wait,       // the start of a reply or key whose rest may still come: wait for it
        Reply,      // a whole terminal reply, to be read into the facts
        Key,        // a key (key holds its text)
        Refused,    // a typed character the code page lacks: the bell
        Swallowed,  // bytes that mean nothing here (an unknown sequence, a NUL)
        PasteStart, // the start of a bracketed paste: the bytes up to its end are text (readPaste)
    };
    Kind kind = Kind::None;
    std::size_t used = 0;  // the bytes to drop: 0 for None and Wait, at least 1 otherwise
    std::string key;
    bool operator==(const Input&) const = default;
};

// Without moreMayCome nothing waits: a reply or key cut short is taken as what it is, and
// bytes that still cannot be read are swallowed one at a time.
Input nextInput(std::string_view pending, bool moreMayCome);

// A bracketed paste: the terminal sends what is pasted between these two, and the bytes in
// between are text, never keys.
inline constexpr std::string_view kPasteStart = "\x1b[200~";
inline constexpr std::string_view kPasteEnd = "\x1b[201~";

// Of the bytes inside a paste: the first `text` are pasted text; `used` (at least `text`)
// are to be dropped, the end of the paste included when `ended`. While more may come, bytes
// at the end that may be the start of the paste's end are left for later.
struct PasteChunk {
    std::size_t text = 0;
    std::size_t used = 0;
    bool ended = false;
    bool operator==(const PasteChunk&) const = default;
};
PasteChunk readPaste(std::string_view pending, bool moreMayCome);

// Pasted bytes (UTF-8) as code page 437 text, as they would have been typed; sets refused to
// the number of characters the code page lacks or bytes that are not UTF-8, left out.
std::string pasteToCp437(std::string_view utf8, std::size_t& refused);

}  // namespace qv
