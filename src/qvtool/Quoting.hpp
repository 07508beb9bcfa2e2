#pragma once
#include <string>
#include <string_view>

namespace qv::tool {

// Texts at qvtool's edges: names and values in its messages, texts of the user's taken in,
// and text from files shown.

// A text as messages show it: as it is when it holds only characters that need no quoting
// in a shell, else in single quotes, with control characters, DEL and bytes that are not
// UTF-8 as $'\ooo' escapes, so that no message carries a terminal's control sequence.
std::string quotedName(std::string_view text);
// The same quoting, always in quotes: for a value given, where the quotes show where it ends.
std::string quotedValue(std::string_view text);

// A text of the user's (a comment, a message line) in the code page that files hold: each
// character of the UTF-8 argument as its code-page byte. UsageError naming the option and
// the character when the argument is not UTF-8, holds a control character (CR and LF among
// them: the text is one line of a file) or a character the code page lacks.
std::string codePageArgument(std::string_view option, std::string_view text);
// Text read from a file (code-page bytes) for standard output: printable bytes in UTF-8.
// Control bytes are shown as the program shows them (their code-page glyphs) on a
// terminal, where they would otherwise act on it, and written as stored elsewhere.
std::string shownText(std::string_view codePage, bool toTerminal);

}  // namespace qv::tool
