#include "platform/terminal/TerminalReplies.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace qv {
namespace {

constexpr char kEsc = '\x1b';
constexpr int kLargestNumber = 65535;
// Longer than any reply: bytes that go on past this without ending one are typed keys.
constexpr std::size_t kLongestReply = 96;
// A cell larger than this is a reply that makes no sense: held here so an image stays sane.
constexpr int kWidestCell = 128;
constexpr int kTallestCell = 256;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The parameters of a control sequence: numbers separated by ';' (an empty one is 0).
std::vector<int> numbers(std::string_view text) {
    std::vector<int> out(1, 0);
    for (char c : text) {
        if (c == ';') out.push_back(0);
        else out.back() = std::min(out.back() * 10 + (c - '0'), kLargestNumber);
    }
    return out;
}

ReplyScan control(std::string_view p, std::size_t& used, TerminalFacts& facts) {
    std::size_t i = 2;
    const bool privateMarker = i < p.size() && p[i] == '?';
    if (privateMarker) ++i;
    const std::size_t from = i;
    while (i < p.size() && (isDigit(p[i]) || p[i] == ';')) ++i;
    const std::string_view params = p.substr(from, i - from);
    bool dollar = false;
    if (i < p.size() && p[i] == '$') {
        dollar = true;
        ++i;
    }
    if (i >= p.size()) return p.size() > kLongestReply ? ReplyScan::NotAReply : ReplyScan::Incomplete;
    const char final = p[i];
    if (i + 1 > kLongestReply) return ReplyScan::NotAReply;
    const std::vector<int> n = numbers(params);
    if (privateMarker && !dollar && final == 'c') {
        ++facts.attributeReplies;
        if (n.size() == 1 && n[0] == 6) facts.consoleAttributes = true;
        for (std::size_t k = 1; k < n.size(); ++k)
            if (n[k] == 4) facts.sixel = true;
    } else if (privateMarker && dollar && final == 'y' && n.size() == 2) {
        if (n[0] == 80) facts.sixelScrolling = n[1] <= 4 ? n[1] : 0;
    } else if (privateMarker && !dollar && final == 'S' && n.size() >= 2 && n[0] == 2) {
        if (n[1] == 0 && n.size() == 4) {
            facts.graphicsMaxWidth = n[2];
            facts.graphicsMaxHeight = n[3];
        }
    } else if (!privateMarker && !dollar && final == 't' && n.size() == 3 && (n[0] == 6 || n[0] == 4)) {
        if (n[0] == 6) {
            facts.cellHeight = n[1];
            facts.cellWidth = n[2];
        } else {
            facts.textAreaHeight = n[1];
            facts.textAreaWidth = n[2];
        }
    } else {
        return ReplyScan::NotAReply;
    }
    used = i + 1;
    return ReplyScan::Reply;
}

// One colour component of rgb:R/G/B scaled to 0..255.
int component(std::string_view hex) {
    int value = 0;
    for (char c : hex) value = value * 16 + hexValue(c);
    const int most = (1 << (4 * static_cast<int>(hex.size()))) - 1;
    return (value * 255 + most / 2) / most;
}

// ESC ] 4 ; n ; rgb:R/G/B then BEL or ESC \. Any byte that cannot continue it makes the whole
// not a reply; running out of bytes on the way is Incomplete.
ReplyScan colour(std::string_view p, std::size_t& used, TerminalFacts& facts) {
    constexpr std::string_view kLead = "\x1b]4;";
    const std::size_t lead = std::min(p.size(), kLead.size());
    if (p.substr(0, lead) != kLead.substr(0, lead)) return ReplyScan::NotAReply;
    if (p.size() <= kLead.size()) return ReplyScan::Incomplete;
    std::size_t i = kLead.size();
    int index = 0;
    const std::size_t digits = i;
    while (i < p.size() && isDigit(p[i]) && i - digits < 3) index = index * 10 + (p[i++] - '0');
    if (i >= p.size()) return ReplyScan::Incomplete;
    if (i == digits || p[i] != ';') return ReplyScan::NotAReply;
    ++i;
    constexpr std::string_view kRgb = "rgb:";
    for (char want : kRgb) {
        if (i >= p.size()) return ReplyScan::Incomplete;
        if (p[i++] != want) return ReplyScan::NotAReply;
    }
    int rgb[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        const std::size_t start = i;
        while (i < p.size() && hexValue(p[i]) >= 0 && i - start < 4) ++i;
        if (i >= p.size()) return ReplyScan::Incomplete;
        if (i == start) return ReplyScan::NotAReply;
        rgb[k] = component(p.substr(start, i - start));
        if (k < 2) {
            if (p[i] != '/') return ReplyScan::NotAReply;
            ++i;
        }
    }
    if (i >= p.size()) return ReplyScan::Incomplete;
    if (p[i] == '\a') {
        used = i + 1;
    } else if (p[i] == kEsc) {
        if (i + 1 >= p.size()) return ReplyScan::Incomplete;
        if (p[i + 1] != '\\') return ReplyScan::NotAReply;
        used = i + 2;
    } else {
        return ReplyScan::NotAReply;
    }
    if (index < 16) {
        facts.colours[index] = Rgb{static_cast<std::uint8_t>(rgb[0]), static_cast<std::uint8_t>(rgb[1]),
                                   static_cast<std::uint8_t>(rgb[2])};
        facts.coloursKnown |= static_cast<std::uint16_t>(1u << index);
    }
    return ReplyScan::Reply;
}

// A reply that is a lead, a text and ST (ESC \\), the text ending at its first ESC and at most
// longest bytes from the reply's start: the text in body and the reply's length in used.
ReplyScan stringReply(std::string_view p, std::string_view lead, std::size_t longest, std::string_view& body,
                      std::size_t& used) {
    const std::size_t led = std::min(p.size(), lead.size());
    if (p.substr(0, led) != lead.substr(0, led)) return ReplyScan::NotAReply;
    const std::size_t end = p.find('\x1b', lead.size());
    if (end == std::string_view::npos) return p.size() > longest ? ReplyScan::NotAReply : ReplyScan::Incomplete;
    if (end > longest) return ReplyScan::NotAReply;
    if (end + 1 == p.size()) return ReplyScan::Incomplete;
    if (p[end + 1] != '\\') return ReplyScan::NotAReply;
    body = p.substr(lead.size(), end - lead.size());
    used = end + 2;
    return ReplyScan::Reply;
}

// ESC _ G keys ; message ESC \: the answer to the kitty graphics query. An error message may
// be longer than the other replies, but not without end.
ReplyScan kittyGraphics(std::string_view p, std::size_t& used, TerminalFacts& facts) {
    std::string_view body;
    const ReplyScan scan = stringReply(p, "\x1b_G", 4 * kLongestReply, body, used);
    if (scan != ReplyScan::Reply) return scan;
    const std::size_t semicolon = body.find(';');
    const std::string_view keys = body.substr(0, semicolon);
    const std::string_view message = semicolon == std::string_view::npos ? std::string_view() : body.substr(semicolon + 1);
    const bool ours = keys == "i=31" || keys.starts_with("i=31,") || keys.find(",i=31,") != std::string_view::npos ||
                      keys.ends_with(",i=31");
    if (ours && message == "OK") facts.kittyGraphics = true;
    return ReplyScan::Reply;
}

// ESC P > | text ESC \: the version reply.
ReplyScan version(std::string_view p, std::size_t& used, TerminalFacts& facts) {
    std::string_view body;
    const ReplyScan scan = stringReply(p, "\x1bP>|", kLongestReply, body, used);
    if (scan == ReplyScan::Reply) facts.kittyEdits = body.starts_with("kitty(");
    return scan;
}

}  // namespace

std::string_view askColours() {
    static const std::string questions = [] {
        std::string q;
        for (int n = 0; n < 16; ++n) q += "\x1b]4;" + std::to_string(n) + ";?\x1b\\";
        return q;
    }();
    return questions;
}

ReplyScan readTerminalReply(std::string_view pending, std::size_t& used, TerminalFacts& facts) {
    used = 0;
    if (pending.empty() || pending[0] != kEsc) return ReplyScan::NotAReply;
    if (pending.size() == 1) return ReplyScan::Incomplete;
    if (pending[1] == '[') return control(pending, used, facts);
    if (pending[1] == ']') return colour(pending, used, facts);
    if (pending[1] == '_') return kittyGraphics(pending, used, facts);
    if (pending[1] == 'P') return version(pending, used, facts);
    return ReplyScan::NotAReply;
}

TextArea textAreaPixels(const TerminalFacts& facts, const WindowSize& window) {
    int cellWidth = 8, cellHeight = 14;
    const int columns = window.columns > 0 ? window.columns : 80;
    const int rows = window.rows > 0 ? window.rows : 25;
    if (window.pixelWidth > 0 && window.pixelHeight > 0 && window.pixelWidth >= columns && window.pixelHeight >= rows) {
        cellWidth = window.pixelWidth / columns;
        cellHeight = window.pixelHeight / rows;
    } else if (facts.cellWidth > 0 && facts.cellHeight > 0) {
        cellWidth = facts.cellWidth;
        cellHeight = facts.cellHeight;
    } else if (facts.textAreaWidth >= columns && facts.textAreaHeight >= rows) {
        cellWidth = facts.textAreaWidth / columns;
        cellHeight = facts.textAreaHeight / rows;
    }
    cellWidth = std::min(cellWidth, kWidestCell);
    cellHeight = std::min(cellHeight, kTallestCell);
    TextArea area{80 * cellWidth, 25 * cellHeight, 0};
    if (facts.graphicsMaxWidth > 0 && facts.graphicsMaxHeight > 0) {
        area.width = std::min(area.width, facts.graphicsMaxWidth);
        area.height = std::min(area.height, facts.graphicsMaxHeight);
    }
    // xterm leaves the lower part of the last row blank on a window of just 25 rows: the band
    // that starts at the top of that row is the last it draws.
    const int lastRowTop = (std::max(rows, 25) - 1) * cellHeight;
    area.drawnHeight = std::min(area.height, lastRowTop / 6 * 6 + 6);
    return area;
}

}  // namespace qv
