#include "platform/files/HostNames.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <utility>

#include "platform/codepage/Cp437.hpp"
#include "platform/codepage/Utf8.hpp"

namespace qv {
namespace {

// The letters of the code page that it holds in both cases: small letter, capital. Case is
// folded only where the capital is there, so "CAFÉ.KEY" finds "café.key"; an accent is never
// dropped ("CAFE.KEY" does not find it), and a small letter without a capital here (á, ê,
// ÿ, ...) matches only itself. That keeps matching a matter of case alone: the letter a user
// sees is the letter that must be typed.
constexpr std::pair<unsigned char, unsigned char> kCapitals[] = {
    {0x81, 0x9A},  // ü Ü
    {0x82, 0x90},  // é É
    {0x84, 0x8E},  // ä Ä
    {0x86, 0x8F},  // å Å
    {0x87, 0x80},  // ç Ç
    {0x91, 0x92},  // æ Æ
    {0x94, 0x99},  // ö Ö
    {0xA4, 0xA5},  // ñ Ñ
    {0xE5, 0xE4},  // σ Σ
    {0xED, 0xE8},  // φ Φ
};

const std::array<char, 256>& capitals() {
    static const std::array<char, 256> table = [] {
        std::array<char, 256> t{};
        for (int b = 0; b < 256; ++b) t[b] = static_cast<char>(b);
        for (int b = 'a'; b <= 'z'; ++b) t[b] = static_cast<char>(b - 'a' + 'A');
        for (const auto& [small, capital] : kCapitals) t[small] = static_cast<char>(capital);
        return t;
    }();
    return table;
}

std::string upperText(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upperCase(c);
    return out;
}

// DOS took the extended characters in short names, so a name a user typed as "CAFÉ.KEY" is
// one; the no-break space (0xFF) is left out, since a listing would show it as a blank that
// no typed blank matches.
bool isShortNameCharacter(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x80) return u != 0xFF;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

// Hands take the code page byte of each character of a host name in turn: nothing for a
// character the code page lacks (control characters included) and for each ill-formed part
// of a name that is not UTF-8.
template <class Take>
void forEachCharacter(std::string_view host, Take&& take) {
    while (!host.empty()) {
        const Utf8Char c = readUtf8(host);
        host.remove_prefix(c.length);
        take(c.status == Utf8Char::Complete ? unicodeToCp437(c.codePoint) : std::nullopt);
    }
}

// The usable characters of part of a host name, for an alias: short-name characters in
// upper case; blanks and dots dropped; one "_" for any other character and for each
// ill-formed part of a name that is not UTF-8.
std::string usableCharacters(std::string_view host) {
    std::string out;
    forEachCharacter(host, [&](std::optional<unsigned char> byte) {
        if (!byte) {
            out += '_';
            return;
        }
        const char b = static_cast<char>(*byte);
        if (b == ' ' || b == '.') return;
        out += isShortNameCharacter(b) ? upperCase(b) : '_';
    });
    return out;
}

// A host name's program form when that fits 8.3 and so is what the listing shows.
std::optional<std::string> fittingForm(std::string_view host) {
    auto form = programName(host);
    if (form && !fitsShortName(*form)) form.reset();
    return form;
}

struct Listed {
    std::string form;
    bool alias = false;
};

std::vector<Listed> listingForms(const std::vector<std::string>& hostNames) {
    std::vector<std::optional<std::string>> fitting;
    fitting.reserve(hostNames.size());
    // Fitting names keep their place first, so an alias never takes the form of a real name.
    std::set<std::string> taken;
    for (const auto& name : hostNames) {
        fitting.push_back(fittingForm(name));
        if (fitting.back()) taken.insert(upperText(*fitting.back()));
    }
    // Names that share their first six usable characters and their extension run through the
    // same aliases, so each such group resumes after its last number: every number below it
    // is taken and stays taken. Without this a folder of thousands of alike names (a camera's
    // pictures) would try every earlier number for every name.
    std::map<std::string, unsigned> nextNumber;
    std::vector<Listed> out;
    out.reserve(hostNames.size());
    for (std::size_t i = 0; i < hostNames.size(); ++i) {
        if (fitting[i]) {
            out.push_back({std::move(*fitting[i]), false});
            continue;
        }
        std::string_view rest = hostNames[i];
        while (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
        const std::size_t dot = rest.rfind('.');
        std::string base = usableCharacters(rest.substr(0, dot));
        std::string extension =
            dot == std::string_view::npos ? "" : usableCharacters(rest.substr(dot + 1)).substr(0, 3);
        if (base.empty()) base = "_";
        unsigned& next = nextNumber.try_emplace(base.substr(0, 6) + '.' + extension, 1).first->second;
        for (unsigned n = next;; ++n) {
            const std::string tail = "~" + std::to_string(n);
            const std::size_t room = tail.size() < 8 ? 8 - tail.size() : 0;
            std::string alias = base.substr(0, std::min<std::size_t>(6, room)) + tail;
            if (!extension.empty()) alias += "." + extension;
            if (taken.insert(alias).second) {
                out.push_back({std::move(alias), true});
                next = n + 1;
                break;
            }
        }
    }
    return out;
}

// The characters of a host name with their case folded as upperCase folds the code page's,
// in Unicode order; bytes that are not UTF-8 come after every character, by their values.
std::u32string listingKey(std::string_view host) {
    std::u32string key;
    while (!host.empty()) {
        const Utf8Char c = readUtf8(host);
        if (c.status == Utf8Char::Complete) {
            const auto byte = unicodeToCp437(c.codePoint);
            key += byte ? cp437ToUnicode(static_cast<unsigned char>(upperCase(static_cast<char>(*byte))))
                        : c.codePoint;
        } else {
            for (std::size_t k = 0; k < c.length; ++k) key += 0x110000 + static_cast<unsigned char>(host[k]);
        }
        host.remove_prefix(c.length);
    }
    return key;
}

}  // namespace

std::string hostName(std::string_view programName) {
    std::string host;
    host.reserve(programName.size());
    for (char c : programName) host += cp437Utf8(static_cast<unsigned char>(c));
    return host;
}

std::optional<std::string> programName(std::string_view hostName) {
    std::string name;
    name.reserve(hostName.size());
    bool whole = true;
    forEachCharacter(hostName, [&](std::optional<unsigned char> byte) {
        if (byte) name += static_cast<char>(*byte);
        else whole = false;
    });
    if (!whole) return std::nullopt;
    return name;
}

char upperCase(char c) { return capitals()[static_cast<unsigned char>(c)]; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upperCase(a[i]) != upperCase(b[i])) return false;
    }
    return true;
}

bool fitsShortName(std::string_view name) {
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8) return false;
    if (dot != std::string_view::npos && (extension.empty() || extension.size() > 3)) return false;
    return std::all_of(base.begin(), base.end(), isShortNameCharacter) &&
           std::all_of(extension.begin(), extension.end(), isShortNameCharacter);
}

void sortForListing(std::vector<std::string>& hostNames) {
    std::vector<std::pair<std::u32string, std::string>> keyed;
    keyed.reserve(hostNames.size());
    for (auto& name : hostNames) keyed.emplace_back(listingKey(name), std::move(name));
    std::sort(keyed.begin(), keyed.end());
    for (std::size_t i = 0; i < keyed.size(); ++i) hostNames[i] = std::move(keyed[i].second);
}

std::vector<std::string> shortNames(const std::vector<std::string>& hostNames) {
    std::vector<std::string> out;
    out.reserve(hostNames.size());
    for (auto& listed : listingForms(hostNames)) out.push_back(std::move(listed.form));
    return out;
}

std::optional<std::size_t> matchName(const std::vector<std::string>& hostNames, std::string_view typed) {
    const auto found = findName(hostNames, typed);
    if (!found) return std::nullopt;
    return found->entry;
}

std::optional<NameMatch> findName(const std::vector<std::string>& hostNames, std::string_view typed) {
    const std::string host = hostName(typed);
    for (std::size_t i = 0; i < hostNames.size(); ++i) {
        if (hostNames[i] == host) return NameMatch{i, false};
    }

    std::optional<std::size_t> only;
    int matches = 0;
    for (std::size_t i = 0; i < hostNames.size(); ++i) {
        const auto form = programName(hostNames[i]);
        if (form && equalIgnoringCase(*form, typed)) {
            only = i;
            ++matches;
        }
    }
    if (matches == 1) return NameMatch{*only, false};

    // Only an alias: a name shown as itself that matched twice above stays ambiguous.
    const std::vector<Listed> listed = listingForms(hostNames);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (listed[i].alias && equalIgnoringCase(listed[i].form, typed)) return NameMatch{i, true};
    }
    return std::nullopt;
}

std::string shownName(std::string_view host) {
    std::string shown;
    forEachCharacter(host, [&](std::optional<unsigned char> byte) { shown += byte ? static_cast<char>(*byte) : '?'; });
    return shown;
}

DirEntry splitShortName(std::string_view shortName, bool directory) {
    DirEntry entry;
    entry.directory = directory;
    const std::size_t dot = shortName.find('.');
    entry.name = std::string(shortName.substr(0, dot));
    if (dot != std::string_view::npos) entry.extension = std::string(shortName.substr(dot + 1));
    return entry;
}

}  // namespace qv
