#include "platform/codepage/Utf8.hpp"

namespace qv {

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string utf8(char32_t codePoint) {
    std::string s;
    appendUtf8(s, codePoint);
    return s;
}

Utf8Char readUtf8(std::string_view bytes) {
    const unsigned char lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) return {Utf8Char::Complete, lead, 1};
    std::size_t length = 0;
    char32_t c = 0;
    // The second byte's range is narrower after some leads: that is what keeps out overlong
    // forms (E0 80..9F, F0 80..8F), surrogates (ED A0..BF) and values past U+10FFFF (F4 90..).
    // An overlong "/" or "." in a host name must not read as a separator or a dot.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {Utf8Char::Invalid, 0, 1};  // a continuation byte, C0, C1 or F5..FF
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (k >= bytes.size()) return {Utf8Char::Incomplete, 0, bytes.size()};
        const unsigned char b = static_cast<unsigned char>(bytes[k]);
        if (b < low || b > high) return {Utf8Char::Invalid, 0, k};
        low = 0x80;
        high = 0xBF;
        c = (c << 6) | (b & 0x3F);
    }
    return {Utf8Char::Complete, c, length};
}

}  // namespace qv
