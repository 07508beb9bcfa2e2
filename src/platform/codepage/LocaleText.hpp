#pragma once
#include <string>
#include <string_view>
#include <unordered_map>

namespace qv {

// The terminal's text in the character set of the user's locale where it is not UTF-8 (an
// 8-bit terminal under LANG=C or a Latin-1 locale). Everything the program writes is UTF-8
// of code page 437 glyphs (and the braille and block cells of the picture), one character a
// cell; here each becomes one character of the locale's set, so no column moves:
//   - the character itself where the set has it (é in Latin-1);
//   - else the line and shade characters through the terminal's line-drawing set (the
//     VT100 special graphics, switched in and out around them; doubled lines as single);
//   - else a plain ASCII stand-in: the letter without its accent, + for a corner, ? at last;
//     a braille cell as a blank, '.', ':' or '#' by how many dots it holds.
// Escape sequences are ASCII and pass as they are; the line-drawing set is never left on
// after a piece of text, so what follows it (another writer's bytes) is read as ASCII.
class LocaleText {
public:
    // codeset as nl_langinfo(CODESET) names it ("UTF-8", "ANSI_X3.4-1968", "ISO-8859-1").
    explicit LocaleText(std::string codeset);
    ~LocaleText();
    LocaleText(const LocaleText&) = delete;
    LocaleText& operator=(const LocaleText&) = delete;

    // UTF-8 itself: encode and decode give their bytes back unchanged.
    bool isUtf8() const { return utf8_; }
    std::string encode(std::string_view utf8);
    // Typed bytes of a single-byte set as UTF-8 (é typed in Latin-1 is one byte); a byte the
    // set does not define is left as it is (the key decoder refuses it).
    std::string decode(std::string_view bytes);

private:
    std::string inTheSet(char32_t c);

    bool utf8_ = true;
    void* toSet_ = nullptr;    // iconv_t, UTF-8 to the set
    void* fromSet_ = nullptr;  // iconv_t, the set to UTF-8
    std::unordered_map<char32_t, std::string> known_;  // inTheSet's answers so far
    std::unordered_map<unsigned char, std::string> typed_;
};

// The character set of LC_CTYPE as the environment (LC_ALL, LC_CTYPE, LANG) chooses it, read
// without changing the program's own locale (C and POSIX are ASCII). "UTF-8" where no variable
// names a locale, as the program always assumed; a named locale that is not installed has the
// set its name says (de_DE.ISO-8859-1), else UTF-8.
std::string localeCodeset();

}  // namespace qv
