#include "Quoting.hpp"

#include <cstdio>
#include <cstring>

#include "Command.hpp"
#include "platform/codepage/Cp437.hpp"
#include "platform/codepage/Utf8.hpp"

namespace qv::tool {

namespace {

// A shell takes these as they are; any other byte makes the text quoted.
bool needsNoQuotes(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("%+,-./:=@_", c) != nullptr;
}

// A character that acts on a terminal instead of showing: C0, DEL and C1.
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

void appendEscape(std::string& out, unsigned char byte) {
    switch (byte) {
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: {
            char text[5];
            std::snprintf(text, sizeof text, "\\%03o", byte);
            out += text;
        }
    }
}

std::string hexCode(char32_t c) {
    char text[12];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// What a refused character is called in a message: its usual name or its code.
std::string characterName(char32_t c) {
    if (c == '\r') return "CR (U+000D)";
    if (c == '\n') return "LF (U+000A)";
    if (c == '\t') return "TAB (U+0009)";
    if (isControl(c)) return "the control character " + hexCode(c);
    return "'" + utf8(c) + "' (" + hexCode(c) + ")";
}

// As coreutils quote names in their messages, so that a name can be copied into a shell and
// a hostile one cannot act on the terminal the message is shown on.
std::string quotedText(std::string_view text, bool always) {
    bool plain = !always && !text.empty();
    for (const char c : text) plain = plain && needsNoQuotes(static_cast<unsigned char>(c));
    if (plain) return std::string(text);
    std::string out;
    bool inQuotes = false, inEscapes = false;
    const auto quote = [&] {
        if (inEscapes) out += "'", inEscapes = false;
        if (!inQuotes) out += "'", inQuotes = true;
    };
    const auto escape = [&] {
        if (inQuotes) out += "'", inQuotes = false;
        if (!inEscapes) out += "$'", inEscapes = true;
    };
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char c = readUtf8(text.substr(at));
        if (c.status != Utf8Char::Complete || isControl(c.codePoint)) {
            escape();
            const std::size_t length = c.status == Utf8Char::Complete ? c.length : 1;
            for (std::size_t k = 0; k < length; ++k) appendEscape(out, static_cast<unsigned char>(text[at + k]));
            at += length;
            continue;
        }
        if (c.codePoint == '\'') {
            if (inQuotes) out += "'", inQuotes = false;
            if (inEscapes) out += "'", inEscapes = false;
            out += "\\'";
        } else {
            quote();
            out.append(text.substr(at, c.length));
        }
        at += c.length;
    }
    if (inQuotes || inEscapes || out.empty()) out += out.empty() ? "''" : "'";
    return out;
}

}  // namespace

std::string quotedName(std::string_view text) { return quotedText(text, false); }
std::string quotedValue(std::string_view text) { return quotedText(text, true); }

std::string codePageArgument(std::string_view option, std::string_view text) {
    const std::string name(option);
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char c = readUtf8(text.substr(at));
        if (c.status != Utf8Char::Complete)
            throw UsageError(name + ": not UTF-8 text (the byte " + quotedName(text.substr(at, 1)) + ")");
        if (isControl(c.codePoint))
            throw UsageError(name + " must be one line of text, without " + characterName(c.codePoint));
        const auto byte = unicodeToCp437(c.codePoint);
        if (!byte) throw UsageError(name + ": " + characterName(c.codePoint) + " is not in the code page files hold");
        out.push_back(static_cast<char>(*byte));
        at += c.length;
    }
    return out;
}

std::string shownText(std::string_view codePage, bool toTerminal) {
    std::string out;
    out.reserve(codePage.size());
    for (const char c : codePage) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) out.push_back(c);
        else if (byte >= 0x80 || toTerminal) out += cp437Utf8(byte);
        else out.push_back(c);
    }
    return out;
}

}  // namespace qv::tool
