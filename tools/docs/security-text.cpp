// security-text: the security text of docs/security.txt made into README.md's "Security"
// section and the SECURITY sections of both manual pages, so that the three cannot drift.
//
//   security-text SOURCE_DIR            writes the three sections from the source
//   security-text --check SOURCE_DIR    writes nothing; exit status 1 and the files named
//                                       when a section differs from what the source gives
//
// The source's format is described at its top. Only the sections' bodies are written: the
// rest of each file is kept byte for byte.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum class Document { Readme, Quenvarlith, Qvtool };

struct Target {
    Document document;
    const char* selector;  // its name in the source's [..] line selectors
    const char* path;      // below the source directory
    const char* heading;   // the section's heading line; the body runs to the next heading
    const char* nextHeading;
    const char* madeFrom;  // the line that says where the text comes from
};
const Target kTargets[] = {
    {Document::Readme, "readme", "README.md", "## Security\n", "\n## ",
     "<!-- Made from docs/security.txt by make security-text: edit it there. -->"},
    {Document::Quenvarlith, "quenvarlith", "docs/quenvarlith.1", ".SH SECURITY\n", "\n.SH ",
     ".\\\" Made from docs/security.txt by make security-text: edit it there."},
    {Document::Qvtool, "qvtool", "docs/qvtool.1", ".SH SECURITY\n", "\n.SH ",
     ".\\\" Made from docs/security.txt by make security-text: edit it there."},
};

constexpr std::size_t kReadmeWidth = 90;
constexpr std::size_t kPageWidth = 78;

struct Block {
    bool item = false;
    std::vector<std::string> lines;  // one sentence each
};

// The source's blocks as one document has them.
std::vector<Block> blocksFor(const std::string& source, const Target& target) {
    std::vector<Block> blocks(1);
    std::istringstream in(source);
    std::string line;
    const auto close = [&] {
        if (!blocks.back().lines.empty()) blocks.emplace_back();
    };
    while (std::getline(in, line)) {
        if (line.rfind('#', 0) == 0) continue;
        if (line.empty()) {
            close();
            continue;
        }
        if (line[0] == '[') {
            const std::size_t end = line.find(']');
            if (end == std::string::npos) throw std::runtime_error("a selector without ]: " + line);
            const std::string names = " " + line.substr(1, end - 1) + " ";
            line.erase(0, line.find_first_not_of(' ', end + 1));
            if (names.find(std::string(" ") + target.selector + " ") == std::string::npos) continue;
        }
        Block& block = blocks.back();
        if (block.lines.empty() && line.rfind("- ", 0) == 0) {
            block.item = true;
            line.erase(0, 2);
        }
        block.lines.push_back(line);
    }
    if (blocks.back().lines.empty()) blocks.pop_back();
    return blocks;
}

// A line's inline pieces: plain text, a title, a command, a manual page (with the address the
// README links it to, if any).
enum class Kind { Text, Title, Command, Page };
struct Piece {
    Kind kind;
    std::string text;     // the page's name for a manual page
    std::string section;  // a manual page's section
    std::string address;
};

std::vector<Piece> piecesOf(const std::string& line) {
    static const std::regex kInline(
        R"(\*\*([^*]+)\*\*|`([^`]+)`|\[([A-Za-z0-9_.-]+)\(([0-9])\)\]\(([^)\s]+)\)|([A-Za-z0-9_.-]+)\(([0-9])\))");
    std::vector<Piece> pieces;
    std::size_t at = 0;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), kInline); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (static_cast<std::size_t>(m.position()) > at)
            pieces.push_back({Kind::Text, line.substr(at, static_cast<std::size_t>(m.position()) - at), "", ""});
        if (m[1].matched) pieces.push_back({Kind::Title, m[1], "", ""});
        if (m[2].matched) pieces.push_back({Kind::Command, m[2], "", ""});
        if (m[3].matched) pieces.push_back({Kind::Page, m[3], m[4], m[5]});
        if (m[6].matched) pieces.push_back({Kind::Page, m[6], m[7], ""});
        at = static_cast<std::size_t>(m.position() + m.length());
    }
    if (at < line.size()) pieces.push_back({Kind::Text, line.substr(at), "", ""});
    return pieces;
}

std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Greedy filling into lines of at most width bytes (a longer word stands alone); a line may
// not start with a word for which startsBadly is true (it joins the line before).
template <class Bad>
std::vector<std::string> filled(const std::vector<std::string>& words, std::size_t width, Bad startsBadly) {
    std::vector<std::string> lines;
    for (const std::string& word : words) {
        if (!lines.empty() && (lines.back().size() + 1 + word.size() <= width || startsBadly(word)))
            lines.back() += " " + word;
        else
            lines.push_back(word);
    }
    return lines;
}

// The README: each block filled, an item's lines after its "- " indented under it.
std::string markdownOf(const Block& block) {
    std::string text;
    for (const std::string& line : block.lines) {
        for (const Piece& p : piecesOf(line)) {
            switch (p.kind) {
                case Kind::Text: text += p.text; break;
                case Kind::Title: text += "**" + p.text + "**"; break;
                case Kind::Command: text += "`" + p.text + "`"; break;
                case Kind::Page:
                    text += p.address.empty() ? "`" + p.text + "(" + p.section + ")`" : "[" + p.text + "](" + p.address + ")";
                    break;
            }
        }
        text += " ";
    }
    const std::string lead = block.item ? "- " : "";
    // A word that would start a list, a heading or a quote of its own where a line begins.
    const auto startsBadly = [](const std::string& word) {
        static const std::regex kBlockStart(R"(([-+*>#]|[0-9]+[.)]).*)");
        return std::regex_match(word, kBlockStart);
    };
    std::string out;
    for (const std::string& line : filled(wordsOf(text), kReadmeWidth - lead.size(), startsBadly))
        out += (out.empty() ? lead : "\n" + std::string(lead.size(), ' ')) + line;
    return out;
}

// Text for a page's text line: a backslash is escaped.
std::string roffText(const std::string& text) {
    std::string out;
    for (const char ch : text) out += ch == '\\' ? std::string("\\e") : std::string(1, ch);
    return out;
}

// A macro's argument: minus signs as such, quoted where it holds a blank (.B takes all its
// arguments as one text, so its own need no quotes).
std::string roffArgument(const std::string& text, bool quoted = true) {
    std::string out;
    for (const char ch : text) {
        if (ch == '\\') out += "\\e";
        else if (ch == '-') out += "\\-";
        else if (ch == '"') out += "\\(dq";
        else out += ch;
    }
    return !quoted || text.find(' ') == std::string::npos ? out : "\"" + out + "\"";
}

// A page's lines for one sentence: text filled into lines, each command or page reference a
// .B or .BR line of its own that takes the punctuation after it.
std::vector<std::string> roffOf(const std::string& line) {
    std::vector<std::string> out;
    std::string text;
    const auto flushText = [&] {
        for (std::string& l : filled(wordsOf(text), kPageWidth, [](const std::string&) { return false; })) {
            // A line that starts with a period or an apostrophe would be read as a request.
            if (l[0] == '.' || l[0] == '\'') l = "\\&" + l;
            out.push_back(l);
        }
        text.clear();
    };
    std::vector<Piece> pieces = piecesOf(line);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        if (p.kind == Kind::Text || p.kind == Kind::Title) {
            text += roffText(p.text);
            continue;
        }
        // The punctuation that follows the reference, up to the next blank, goes with it.
        std::string after;
        if (i + 1 < pieces.size() && pieces[i + 1].kind == Kind::Text) {
            std::string& next = pieces[i + 1].text;
            const std::size_t blank = std::min(next.find(' '), next.size());
            after = next.substr(0, blank);
            next.erase(0, blank);
        }
        flushText();
        if (p.kind == Kind::Command)
            out.push_back(after.empty() ? ".B " + roffArgument(p.text, false) : ".BR " + roffArgument(p.text) + " " + roffArgument(after));
        else
            out.push_back(".BR " + roffArgument(p.text) + " (" + p.section + ")" + roffText(after));
    }
    flushText();
    return out;
}

std::string bodyFor(const std::string& source, const Target& target) {
    const std::vector<Block> blocks = blocksFor(source, target);
    std::string body;
    if (target.document == Document::Readme) {
        body = std::string("\n") + target.madeFrom + "\n";
        // Items in a row make one list, without empty lines between them.
        for (std::size_t b = 0; b < blocks.size(); ++b)
            body += (b > 0 && blocks[b].item && blocks[b - 1].item ? "" : "\n") + markdownOf(blocks[b]) + "\n";
        return body + "\n";
    }
    body = std::string(target.madeFrom) + "\n";
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        if (blocks[b].item) body += ".IP \\(bu 2\n";
        else if (b > 0) body += ".PP\n";
        for (const std::string& line : blocks[b].lines)
            for (const std::string& l : roffOf(line)) body += l + "\n";
    }
    return body;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot be read");
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The file with its section's body replaced.
std::string withBody(const std::string& file, const Target& target, const std::string& body) {
    const std::size_t heading = file.find(target.heading);
    if (heading == std::string::npos) throw std::runtime_error(std::string(target.path) + ": no " + target.heading);
    const std::size_t start = heading + std::string_view(target.heading).size();
    std::size_t end = file.find(target.nextHeading, start);
    end = end == std::string::npos ? file.size() : end + 1;
    return file.substr(0, start) + body + file.substr(end);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const bool check = !args.empty() && args[0] == "--check";
    if (args.size() != (check ? 2u : 1u)) {
        std::cerr << "usage: security-text [--check] SOURCE_DIR\n";
        return 2;
    }
    const std::string dir = args.back() + "/";
    try {
        const std::string source = readAll(dir + "docs/security.txt");
        int status = 0;
        for (const Target& target : kTargets) {
            const std::string path = dir + target.path;
            const std::string file = readAll(path);
            const std::string made = withBody(file, target, bodyFor(source, target));
            if (made == file) continue;
            if (check) {
                std::cerr << target.path << ": the security section differs from docs/security.txt; "
                          << "make security-text writes it\n";
                status = 1;
                continue;
            }
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << made;
            if (!out.flush()) throw std::runtime_error(path + ": cannot be written");
            std::cout << "wrote " << target.path << "\n";
        }
        return status;
    } catch (const std::exception& failure) {
        std::cerr << "security-text: " << failure.what() << "\n";
        return 1;
    }
}
