#include "platform/codepage/LocaleText.hpp"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <bit>
#include <cstdlib>

#include "platform/codepage/Cp437.hpp"
#include "platform/codepage/Utf8.hpp"

namespace qv {
namespace {

constexpr char kLineDrawing = '\x0e';  // marks an answer of inTheSet in the line-drawing set
constexpr std::string_view kLineDrawingOn = "\x1b(0";
constexpr std::string_view kLineDrawingOff = "\x1b(B";

// Plain ASCII for code page 437's characters 0x00-0x1F and 0x80-0xFF, one each.
constexpr std::string_view kLowStandIns = " ooVo**oo0oMFdd*><|!PS-|^v><L-^v";
constexpr std::string_view kHighStandIns =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--24!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFTOd8fen"
    "=+><()/~o..vn2# ";

bool isUtf8Name(std::string_view set) {
    std::string lower;
    for (char c : set)
        if (c != '-' && c != '_') lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower == "utf8";
}

// The VT100 special graphics character for a line, a corner, a shade or a sign, or 0.
char lineDrawingOf(char32_t c) {
    switch (c) {
        case U'─': case U'═': return 'q';
        case U'│': case U'║': return 'x';
        case U'┌': case U'╔': case U'╒': case U'╓': return 'l';
        case U'┐': case U'╗': case U'╕': case U'╖': return 'k';
        case U'└': case U'╚': case U'╘': case U'╙': return 'm';
        case U'┘': case U'╝': case U'╛': case U'╜': return 'j';
        case U'├': case U'╠': case U'╞': case U'╟': return 't';
        case U'┤': case U'╣': case U'╡': case U'╢': return 'u';
        case U'┬': case U'╦': case U'╤': case U'╥': return 'w';
        case U'┴': case U'╩': case U'╧': case U'╨': return 'v';
        case U'┼': case U'╬': case U'╪': case U'╫': return 'n';
        case U'░': case U'▒': case U'▓': return 'a';
        case U'°': return 'f';
        case U'±': return 'g';
        case U'≤': return 'y';
        case U'≥': return 'z';
        case U'π': return '{';
        case U'£': return '}';
        case U'·': case U'∙': return '~';
        default: return 0;
    }
}

char plainStandIn(char32_t c) {
    if (c >= 0x2800 && c <= 0x28FF) {
        const int dots = std::popcount(static_cast<unsigned>(c - 0x2800));
        return dots == 0 ? ' ' : dots <= 2 ? '.' : dots <= 5 ? ':' : '#';
    }
    if (const auto byte = unicodeToCp437(c)) {
        if (*byte < 0x20) return kLowStandIns[*byte];
        if (*byte == 0x7F) return '^';
        if (*byte >= 0x80) return kHighStandIns[*byte - 0x80];
        return static_cast<char>(*byte);
    }
    return '?';
}

// The bytes of one conversion, or "" where the set lacks what is given.
std::string convert(void* descriptor, std::string_view in) {
    if (descriptor == nullptr) return "";
    auto cd = static_cast<iconv_t>(descriptor);
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string input(in);
    char buffer[16];
    char* from = input.data();
    std::size_t left = input.size();
    char* to = buffer;
    std::size_t room = sizeof buffer;
    if (::iconv(cd, &from, &left, &to, &room) == static_cast<std::size_t>(-1) || left != 0) return "";
    if (::iconv(cd, nullptr, nullptr, &to, &room) == static_cast<std::size_t>(-1)) return "";
    return std::string(buffer, static_cast<std::size_t>(to - buffer));
}

}  // namespace

LocaleText::LocaleText(std::string codeset) : utf8_(isUtf8Name(codeset)) {
    if (utf8_) return;
    const iconv_t to = ::iconv_open(codeset.c_str(), "UTF-8");
    const iconv_t from = ::iconv_open("UTF-8", codeset.c_str());
    // A set iconv does not know is taken as plain ASCII: the stand-ins are ASCII.
    if (to != reinterpret_cast<iconv_t>(-1)) toSet_ = to;
    if (from != reinterpret_cast<iconv_t>(-1)) fromSet_ = from;
}

LocaleText::~LocaleText() {
    if (toSet_) ::iconv_close(static_cast<iconv_t>(toSet_));
    if (fromSet_) ::iconv_close(static_cast<iconv_t>(fromSet_));
}

std::string LocaleText::inTheSet(char32_t c) {
    if (const auto found = known_.find(c); found != known_.end()) return found->second;
    std::string bytes = convert(toSet_, utf8(c));
    if (bytes.empty()) {
        if (const char line = lineDrawingOf(c)) bytes = std::string{kLineDrawing, line};
        else bytes = std::string(1, plainStandIn(c));
    }
    known_.emplace(c, bytes);
    return bytes;
}

std::string LocaleText::encode(std::string_view text) {
    if (utf8_) return std::string(text);
    std::string out;
    out.reserve(text.size());
    bool drawing = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (drawing) out += kLineDrawingOff;
            drawing = false;
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        const Utf8Char c = readUtf8(text.substr(i));
        i += c.length;
        const std::string bytes = c.status == Utf8Char::Complete ? inTheSet(c.codePoint) : std::string("?");
        const bool line = bytes.size() == 2 && bytes[0] == kLineDrawing;
        if (line != drawing) out += line ? kLineDrawingOn : kLineDrawingOff;
        drawing = line;
        out += line ? bytes.substr(1) : bytes;
    }
    if (drawing) out += kLineDrawingOff;
    return out;
}

std::string LocaleText::decode(std::string_view bytes) {
    if (utf8_) return std::string(bytes);
    std::string out;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out += ch;
            continue;
        }
        auto found = typed_.find(b);
        if (found == typed_.end()) {
            std::string as = convert(fromSet_, std::string_view(&ch, 1));
            found = typed_.emplace(b, as.empty() ? std::string(1, ch) : as).first;
        }
        out += found->second;
    }
    return out;
}

std::string localeCodeset() {
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            name = value;
            break;
        }
    }
    // No locale named at all: most likely a terminal of today, as the program always assumed.
    if (name == nullptr) return "UTF-8";
    if (const locale_t named = ::newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr))) {
        std::string set = ::nl_langinfo_l(CODESET, named);
        ::freelocale(named);
        return set;
    }
    // Named but not installed: the set its name says (language_TERRITORY.SET@modifier), else
    // UTF-8.
    const std::string_view whole = name;
    const std::size_t dot = whole.find('.');
    if (dot == std::string_view::npos) return "UTF-8";
    const std::size_t at = whole.find('@', dot);
    return std::string(whole.substr(dot + 1, at == std::string_view::npos ? std::string_view::npos : at - dot - 1));
}

}  // namespace qv
