#include "platform/terminal/KeyDecoder.hpp"

#include <algorithm>

#include "platform/codepage/Cp437.hpp"
#include "platform/terminal/Keys.hpp"
#include "platform/terminal/TerminalReplies.hpp"
#include "platform/codepage/Utf8.hpp"

namespace qv {
namespace {

constexpr unsigned char kEscByte = 27;

std::optional<std::string> letterKey(char final) {
    switch (final) {
        case 'A': return kUp;
        case 'B': return kDown;
        case 'C': return kRight;
        case 'D': return kLeft;
        case 'H': return kHome;
        case 'F': return kEnd;
        case 'P': return scanKey(59);
        case 'Q': return scanKey(60);
        case 'R': return scanKey(61);
        case 'S': return scanKey(62);
        default: return std::nullopt;
    }
}

std::optional<std::string> tildeKey(int n) {
    switch (n) {
        case 1: case 7: return kHome;
        case 2: return kIns;
        case 3: return kDel;
        case 4: case 8: return kEnd;
        case 5: return kPgUp;
        case 6: return kPgDn;
        case 11: case 12: case 13: case 14: case 15: return scanKey(59 + n - 11);  // F1-F5
        case 17: case 18: case 19: case 20: case 21: return scanKey(64 + n - 17);  // F6-F10
        case 23: return kF11;
        case 24: return kF12;
        default: return std::nullopt;
    }
}

// What to report when a sequence runs out of bytes: wait while more may come, else drop it.
std::optional<std::string> truncated(std::string_view pending, std::size_t& used, bool moreMayCome) {
    used = moreMayCome ? 0 : pending.size();
    return std::nullopt;
}

// ESC [ params intermediates final. The first parameter picks the key of "~"; the others
// (modifiers) are ignored, as is any sequence that names no key (terminal replies included).
std::optional<std::string> decodeCsi(std::string_view p, std::size_t& used, bool moreMayCome) {
    std::size_t i = 2;
    if (i < p.size() && p[i] == '[') {
        // The Linux console's F1-F5: ESC [ [ A-E.
        if (i + 1 >= p.size()) return truncated(p, used, moreMayCome);
        used = i + 2;
        const char c = p[i + 1];
        if (c >= 'A' && c <= 'E') return scanKey(59 + (c - 'A'));
        return std::nullopt;
    }
    int first = -1;
    bool inFirst = true;
    while (i < p.size()) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c >= 0x30 && c <= 0x3F) {
            // Only the digits before the first ';' count: the rest are modifiers.
            if (c >= '0' && c <= '9' && inFirst) first = std::min((first < 0 ? 0 : first) * 10 + (c - '0'), 1000);
            else inFirst = false;
            ++i;
        } else if (c >= 0x20 && c <= 0x2F) {
            ++i;
        } else if (c >= 0x40 && c <= 0x7E) {
            used = i + 1;
            const bool privateMarker = p[2] == '?' || p[2] == '>' || p[2] == '<' || p[2] == '=';
            if (privateMarker) return std::nullopt;
            if (c == '~') return tildeKey(first);
            return letterKey(static_cast<char>(c));
        } else {
            // A control byte inside the sequence: it was broken off; drop what came before.
            used = i;
            return std::nullopt;
        }
    }
    return truncated(p, used, moreMayCome);
}

// ESC O [modifier digits] final.
std::optional<std::string> decodeSs3(std::string_view p, std::size_t& used, bool moreMayCome) {
    std::size_t i = 2;
    while (i < p.size() && p[i] >= '0' && p[i] <= ';') ++i;
    if (i >= p.size()) return truncated(p, used, moreMayCome);
    used = i + 1;
    return letterKey(p[i]);
}

std::optional<std::string> decodeEscape(std::string_view p, std::size_t& used, bool moreMayCome) {
    if (p.size() == 1) {
        if (moreMayCome) {
            used = 0;
            return std::nullopt;
        }
        used = 1;
        return kEsc;
    }
    const unsigned char next = static_cast<unsigned char>(p[1]);
    if (next == '[') return decodeCsi(p, used, moreMayCome);
    if (next == 'O') return decodeSs3(p, used, moreMayCome);
    if (next >= 0x20 && next < 0x7F) {
        // Alt with a character: no key of this program; drop both bytes.
        used = 2;
        return std::nullopt;
    }
    // Esc followed by another key (a second Esc, Enter, ...): the Esc stands alone.
    used = 1;
    return kEsc;
}

std::optional<std::string> decodeUtf8(std::string_view p, std::size_t& used, bool moreMayCome) {
    const Utf8Char c = readUtf8(p);
    if (c.status == Utf8Char::Incomplete && moreMayCome) {
        used = 0;
        return std::nullopt;
    }
    used = c.length;
    if (c.status != Utf8Char::Complete) return std::string();
    const auto byte = unicodeToCp437(c.codePoint);
    if (!byte) return std::string();
    return std::string(1, static_cast<char>(*byte));
}

}  // namespace

std::optional<std::string> decodeKey(std::string_view pending, std::size_t& used, bool moreMayCome) {
    used = 0;
    if (pending.empty()) return std::nullopt;
    const unsigned char b = static_cast<unsigned char>(pending[0]);
    if (b == kEscByte) return decodeEscape(pending, used, moreMayCome);
    if (b >= 0x80) return decodeUtf8(pending, used, moreMayCome);
    used = 1;
    switch (b) {
        case 0: return std::nullopt;
        case 8: case 127: return kBackspace;
        case 10: case 13: return kEnter;
        default: return std::string(1, static_cast<char>(b));
    }
}

Input nextInput(std::string_view pending, bool moreMayCome) {
    if (pending.empty()) return Input{};
    if (pending.starts_with(kPasteStart)) return Input{Input::Kind::PasteStart, kPasteStart.size(), {}};
    std::size_t used = 0;
    TerminalFacts probe;  // only whether it is a reply counts here; the caller records it
    const ReplyScan scan = readTerminalReply(pending, used, probe);
    if (scan == ReplyScan::Reply) return Input{Input::Kind::Reply, used, {}};
    if (scan == ReplyScan::Incomplete && moreMayCome) return Input{Input::Kind::Wait, 0, {}};
    used = 0;
    const std::optional<std::string> key = decodeKey(pending, used, moreMayCome);
    if (used == 0) {
        if (moreMayCome) return Input{Input::Kind::Wait, 0, {}};
        used = 1;  // decodeKey always decides without more to come; never spin if it did not
    }
    if (!key) return Input{Input::Kind::Swallowed, used, {}};
    if (key->empty()) return Input{Input::Kind::Refused, used, {}};
    return Input{Input::Kind::Key, used, *key};
}

PasteChunk readPaste(std::string_view pending, bool moreMayCome) {
    if (const std::size_t end = pending.find(kPasteEnd); end != std::string_view::npos)
        return PasteChunk{end, end + kPasteEnd.size(), true};
    std::size_t text = pending.size();
    if (moreMayCome) {
        // The end may be arriving cut in two: keep a tail that could be its start.
        for (std::size_t k = std::min(pending.size(), kPasteEnd.size() - 1); k > 0; --k) {
            if (kPasteEnd.starts_with(pending.substr(pending.size() - k))) {
                text = pending.size() - k;
                break;
            }
        }
    }
    return PasteChunk{text, text, false};
}

std::string pasteToCp437(std::string_view utf8, std::size_t& refused) {
    refused = 0;
    std::string text;
    while (!utf8.empty()) {
        const unsigned char b = static_cast<unsigned char>(utf8[0]);
        if (b < 0x80) {
            text += static_cast<char>(b);
            utf8.remove_prefix(1);
            continue;
        }
        const Utf8Char c = readUtf8(utf8);
        const auto byte = c.status == Utf8Char::Complete ? unicodeToCp437(c.codePoint) : std::nullopt;
        if (byte) text += static_cast<char>(*byte);
        else ++refused;
        utf8.remove_prefix(std::max<std::size_t>(c.length, 1));
    }
    return text;
}

}  // namespace qv
