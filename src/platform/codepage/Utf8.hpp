#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// UTF-8, the encoding of the host's terminal and file names (RFC 3629: at most four bytes,
// no overlong forms, no surrogates, nothing above U+10FFFF).

// Appends the encoding of a Unicode scalar value (not a surrogate, at most U+10FFFF).
void appendUtf8(std::string& out, char32_t codePoint);
// The encoding of a Unicode scalar value, 1 to 4 bytes.
std::string utf8(char32_t codePoint);

// The first character of some bytes, as readUtf8 finds it.
struct Utf8Char {
    enum Status {
        Complete,    // a well-formed character: codePoint, and length 1 to 4
        Incomplete,  // the bytes end inside a character that may still be well formed:
                     // length is every byte given
        Invalid,     // not UTF-8: length (1 to 3) is the ill-formed part to drop, the lead
                     // byte and the continuation bytes that were right so far
    };
    Status status = Invalid;
    char32_t codePoint = 0;
    std::size_t length = 0;
};

// Reads the character at the start of bytes, which must not be empty.
Utf8Char readUtf8(std::string_view bytes);

}  // namespace qv
