/*
 * Checks how names of host files, which are byte strings that need not be valid UTF-8, meet the
 * program's names in code page 437. The tests start with single characters and go on to whole
 * directories: translation both ways, capitals, the short-name rule, listing order, aliases, and
 * finding an entry from what was typed. Aliases and lookups depend on the other names in the list
 * and on their order, so those tests pass complete directories. The helpers let most tables be
 * written with glyphs, while raw byte escapes stand where the exact bytes matter.
 */
#include "platform/files/HostNames.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage/Cp437.hpp"

namespace qv {
namespace {

// A program name written with its glyphs (UTF-8 in this source), so the tables read as a
// user sees them; the translation itself is checked byte by byte below.
std::string typed(std::string_view glyphs) {
    const auto name = programName(glyphs);
    // Throwing makes a table row that the code page cannot express, such as one with a euro sign,
    // fail its test instead of being compared as an empty name.
    if (!name) throw std::invalid_argument("no code page form: " + std::string(glyphs));
    return *name;
}

// The listing forms of a directory's names, written back with their glyphs.
std::vector<std::string> shown(const std::vector<std::string>& hostNames) {
    std::vector<std::string> out;
    // shortNames answers in code page bytes, so each form goes back through hostName before it is
    // compared with the UTF-8 text of the tables. Form i belongs to name i, and the order is kept.
    for (const auto& form : shortNames(hostNames)) out.push_back(hostName(form));
    return out;
}

TEST(HostNames, TranslateBetweenCodePageAndUtf8) {
    struct Case {
        const char* what;
        std::string program, host;
    };
    // Each row is checked in both directions, so a name belongs here only if it survives the round
    // trip: byte 90 becomes C3 89 and must come back as 90. Literals such as "a\xff" "b" are split
    // because a hex escape would otherwise take the following b as another digit.
    const Case cases[] = {
        {"ASCII stays", "KEYS.TXT", "KEYS.TXT"},
        {"capital E acute", "CAF\x90.KEY", "CAF\xc3\x89.KEY"},
        {"small e acute", "r\x82sum\x82.txt", "r\xc3\xa9sum\xc3\xa9.txt"},
        {"n tilde", "a\xa4o", "a\xc3\xb1o"},
        {"sigma", "\xe4\xe5", "\xce\xa3\xcf\x83"},
        {"box drawing", "\xc9\xcd\xbb", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97"},
        {"no-break space", "a\xff" "b", "a\xc2\xa0" "b"},
        {"blank and punctuation", "my file (2).txt", "my file (2).txt"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.host, hostName(c.program));
        EXPECT_EQ(std::optional<std::string>(c.program), programName(c.host));
    }
}

TEST(HostNames, EveryByteANameMayHoldComesBackFromItsHostForm) {
    for (int b = 32; b < 256; ++b) {
        // Bytes below 32 and byte 127 stay out because their host forms have no way back: the next
        // test expects programName to refuse control characters, DEL, and the glyphs of such
        // bytes.
        if (b == 127) continue;
        const std::string name = "x" + std::string(1, static_cast<char>(b)) + "y";
        EXPECT_EQ(std::optional<std::string>(name), programName(hostName(name))) << b;
    }
}

TEST(HostNames, NamesTheCodePageCannotHoldHaveNoProgramForm) {
    struct Case {
        const char* what;
        std::string host;
    };
    // One character without a code page form is enough to refuse the whole name. The overlong rows
    // matter because a lenient decoder would read C0 AF as 2F, a slash, and E0 80 AE as 2E, a dot.
    // The last row shows that nothing is composed first: e followed by a combining accent is not
    // taken for é.
    const Case cases[] = {
        {"Latin-1, not UTF-8", "caf\xe9.key"},
        {"cut sequence at the end", "caf\xc3"},
        {"overlong slash", "a\xc0\xaf" "b"},
        {"overlong dot in three bytes", "a\xe0\x80\xae" "b"},
        {"surrogate", "\xed\xa0\x80"},
        {"euro sign", "\xe2\x82\xac" "5.txt"},
        {"CJK", "\xe6\x97\xa5\xe6\x9c\xac.txt"},
        {"emoji", "\xf0\x9f\x98\x80"},
        {"control character", "a\nb"},
        {"tab", "a\tb"},
        {"DEL", "a\x7f" "b"},
        {"glyph of a control byte (smiley)", "\xe2\x98\xba"},
        {"glyph of byte 127 (house)", "\xe2\x8c\x82"},
        {"capital E circumflex: not in the code page", "CR\xc3\x8a" "PE"},
        {"decomposed e acute (e and a combining accent)", "e\xcc\x81"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(std::nullopt, programName(c.host));
    }
}

// Unicode's capital of a small letter of ASCII, Latin-1 or Greek; nothing for anything else.
std::optional<char32_t> unicodeCapital(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 0x20;
    // ÿ (FF) is left out of the range because its capital, U+0178, does not lie 0x20 below it; the
    // code page has no such capital either.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;        // à..þ but ÷
    // σ is 3C3 and gives 3A3, Σ. Final ς at 3C2 would give 3A2, which is not an assigned
    // character.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;     // α..ω but final ς
    return std::nullopt;
}

TEST(HostNames, UpperCaseIsTheCapitalWhereTheCodePageHoldsIt) {
    int folded = 0;
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        // A byte is expected to stay as it is unless both steps below succeed. For é, 82 becomes
        // U+00E9, its capital is U+00C9, and that is byte 90. For á the capital U+00C1 has no
        // byte, so á remains its own upper case.
        unsigned char expected = byte;
        if (const auto capital = unicodeCapital(cp437ToUnicode(byte))) {
            if (const auto inCodePage = unicodeToCp437(*capital)) expected = *inCodePage;
        }
        if (expected != byte) ++folded;
        EXPECT_EQ(static_cast<char>(expected), upperCase(static_cast<char>(byte))) << b;
    }
    // The count guards the loop itself. Expected values come from the translation tables, so a
    // letter missing there would quietly be expected to stay small; the total would then fall
    // below 36.
    EXPECT_EQ(26 + 10, folded);  // a-z, and ü é ä å ç æ ö ñ σ φ
    EXPECT_EQ(typed("É")[0], upperCase(typed("é")[0]));
    EXPECT_EQ(typed("Σ")[0], upperCase(typed("σ")[0]));
    EXPECT_EQ(typed("á")[0], upperCase(typed("á")[0]));  // no capital in the code page
}

TEST(HostNames, EqualWithoutRegardToCase) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        {"CAFÉ.KEY", "café.key", true},
        {"ÉTÉ", "été", true},
        {"NIÑO", "niño", true},
        {"ΣΦ", "σφ", true},
        {"CRêPE", "crêpe", true},   // ê has no capital here: it matches itself only
        {"CAFE.KEY", "café.key", false},  // an accent is not case
        {"Y", "ÿ", false},
        {"á", "A", false},
        {"café", "café.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(c.equal, equalIgnoringCase(typed(c.a), typed(c.b)));
    }
}

TEST(HostNames, WhichNamesFitAShortName) {
    struct Case {
        const char* name;
        bool fits;
    };
    // A fitting name has one to eight characters, optionally followed by one dot and one to three
    // more. Small letters fit, and so do ~ and $, but blanks and + do not. Lengths count code page
    // bytes, which is why the rows go through typed first.
    const Case cases[] = {
        {"KEYS.TXT", true}, {"keys.txt", true}, {"README", true},   {"A.B", true},
        {"ABCDEFGH.IJK", true}, {"A~1.$$$", true}, {"ABCDEFGHI", false}, {"A.TEXT", false},
        {"a b", false},      {"a.b.c", false},  {".x", false},      {"x.", false},
        {"a+b", false},      {"", false},
        {"CAFÉ.KEY", true},  {"café.key", true}, {"résumé.txt", true}, {"ÉTÉ.Σ", true},
        {"╔═╗.▓", true},     {"ñññññññññ", false},  // nine characters, not nine bytes of UTF-8
        {"a\u00a0b", false},  // the no-break space looks like a blank
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.fits, fitsShortName(typed(c.name)));
    }
}

TEST(HostNames, ListingOrderIgnoresCaseOfAccentedLettersToo) {
    struct Case {
        const char* what;
        std::vector<std::string> names, expected;
    };
    // Names compare without regard to case first, and their bytes decide only between equals: É
    // (C3 89) comes before é (C3 A9). A byte that is not UTF-8 ranks after U+10FFFF, the highest
    // character. Plain byte order would instead put \x80 before the emoji, whose first byte is F0.
    const Case cases[] = {
        {"ASCII without regard to case", {"c", "B", "a"}, {"a", "B", "c"}},
        {"ties by bytes", {"b", "B"}, {"B", "b"}},
        {"accented letters after z, their cases together",
         {"été.txt", "Zoo", "École", "eclair"}, {"eclair", "Zoo", "École", "été.txt"}},
        {"capital and small accented letter tie by bytes", {"été", "Été"}, {"Été", "été"}},
        {"bytes that are not UTF-8 come last",
         {"\xff" "a", "\xe6\x97\xa5", "z", "\xc3"}, {"z", "\xe6\x97\xa5", "\xc3", "\xff" "a"}},
        {"after characters beyond the basic plane too",
         {"\xff", "\xf4\x8f\xbf\xbf", "\x80", "\xf0\x9f\x98\x80"},
         {"\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf", "\x80", "\xff"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // sortForListing works in place, and the table is const, so it gets a copy.
        std::vector<std::string> names = c.names;
        sortForListing(names);
        EXPECT_EQ(c.expected, names);
    }
}

TEST(HostNames, AliasesAreUniqueInTheirDirectory) {
    struct Case {
        const char* what;
        std::vector<std::string> names, expected;
    };
    // The last dot marks the extension, which is cut to three characters; earlier dots and blanks
    // vanish from the base, and other unusable characters become "_". The base is then cut to
    // leave room for the number: Report.Long.Document.html gives REPORTLONGDOCUMENT and html, then
    // REPORT, ~1 and HTM.
    const Case cases[] = {
        {"base and extension cut", {"Report.Long.Document.html"}, {"REPORT~1.HTM"}},
        {"dots inside the base dropped", {"my.long.file.txt"}, {"MYLONG~1.TXT"}},
        {"numbered in order", {"longfilename1.txt", "longfilename2.txt"},
         {"LONGFI~1.TXT", "LONGFI~2.TXT"}},
        {"a real name keeps its form", {"LONGFI~1.TXT", "longfilename.txt"},
         {"LONGFI~1.TXT", "LONGFI~2.TXT"}},
        {"a real name in another case", {"longfilename.txt", "longfi~1.txt"},
         {"LONGFI~2.TXT", "longfi~1.txt"}},
        {"leading dot", {".bashrc"}, {"BASHRC~1"}},
        {"blanks dropped", {"a b.c"}, {"AB~1.C"}},
        {"other characters", {"a+b=c.t;t"}, {"A_B_C~1.T_T"}},
        {"empty extension", {"keys."}, {"KEYS~1"}},
        {"nothing usable", {"..."}, {"_~1"}},
        {"fitting names untouched", {"a.txt", "B"}, {"a.txt", "B"}},
        {"a real name inside the run is passed over",
         {"longfilename1.txt", "LONGFI~2.TXT", "longfilename3.txt", "longfilename4.txt"},
         {"LONGFI~1.TXT", "LONGFI~2.TXT", "LONGFI~3.TXT", "LONGFI~4.TXT"}},
        {"each extension numbers on its own", {"longfilename.txt", "longfilename.doc", "longfilename2.txt"},
         {"LONGFI~1.TXT", "LONGFI~1.DOC", "LONGFI~2.TXT"}},
        // Names with characters of the code page.
        {"an accented name that fits is shown as it is", {"café.key", "É"}, {"café.key", "É"}},
        {"an accented long name keeps its letters, in capitals", {"Résumé de l'année.txt"}, {"RÉSUMÉ~1.TXT"}},
        {"a small letter without a capital stays small", {"crêpes-suzette.txt"}, {"CRêPES~1.TXT"}},
        {"a real accented name in another case is passed over", {"café-au-lait.key", "cafÉ-a~1.key"},
         {"CAFÉ-A~2.KEY", "cafÉ-a~1.key"}},
        {"box drawing counts as usable", {"╔═══════════╗.txt"}, {"╔═════~1.TXT"}},
        // Names the code page cannot show: one "_" a character, not a byte.
        {"CJK", {"日本語.txt"}, {"___~1.TXT"}},
        {"euro sign", {"€uro.txt"}, {"_URO~1.TXT"}},
        {"emoji", {"\xf0\x9f\x98\x80.key"}, {"_~1.KEY"}},
        {"control character", {"a\nb.txt"}, {"A_B~1.TXT"}},
        {"Latin-1, not UTF-8", {"caf\xe9.key"}, {"CAF_~1.KEY"}},
        {"two bytes that are not UTF-8", {"a\xff\xfe.txt"}, {"A__~1.TXT"}},
        {"a cut sequence is one", {"ab\xe2\x82.txt"}, {"AB_~1.TXT"}},
        {"an overlong form after E0 is three bytes that are not UTF-8", {"a\xe0\x9f\xbf.txt"}, {"A___~1.TXT"}},
        {"no-break space", {"a\u00a0b"}, {"A_B~1"}},
        {"decomposed accent", {"cafe\xcc\x81.key"}, {"CAFE_~1.KEY"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The names go in unsorted, so numbers follow the order of each row. Real names that fit
        // hold their forms against aliases even when they come later: longfi~1.txt stands second,
        // yet the long name before it already gets ~2.
        EXPECT_EQ(c.expected, shown(c.names));
    }
}

TEST(HostNames, TenthAliasShortensTheBase) {
    std::vector<std::string> names;
    for (int i = 0; i < 11; ++i) names.push_back("longfilename" + std::to_string(i) + ".txt");
    const auto shorts = shortNames(names);
    EXPECT_EQ("LONGFI~9.TXT", shorts[8]);
    // Base and number together may take eight characters. ~9 leaves room for six letters, ~10 only
    // for five, so LONGFI becomes LONGF.
    EXPECT_EQ("LONGF~10.TXT", shorts[9]);
    EXPECT_EQ("LONGF~11.TXT", shorts[10]);
}

TEST(HostNames, GroupsThatMeetFromTheTenthAliasOnStayUnique) {
    // "abcdef..." and "abcdeg..." differ in the sixth character, so their first nine aliases
    // differ; from ~10 on both are cut to "ABCDE" and must not collide.
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) names.push_back("abcdef-long-" + std::to_string(i) + ".txt");
    for (int i = 0; i < 10; ++i) names.push_back("abcdeg-long-" + std::to_string(i) + ".txt");
    const auto shorts = shortNames(names);
    EXPECT_EQ("ABCDE~10.TXT", shorts[9]);
    EXPECT_EQ("ABCDEG~9.TXT", shorts[18]);
    // The tenth alias of the second group would be ABCDE~10, but the first group took that at
    // index 9, so the number moves on to 11.
    EXPECT_EQ("ABCDE~11.TXT", shorts[19]);
    EXPECT_EQ(shorts.size(), std::set<std::string>(shorts.begin(), shorts.end()).size());
}

// One directory of names that meet each other: alike in another case, with accents and
// without, aliases that look like real names, and names the code page cannot show.
std::vector<std::string> mixedDirectory() {
    std::vector<std::string> names = {
        "café.key", "CAFE.KEY", "Résumé de l'année.txt", "résumé-de-l'été.txt", "RÉSUMÉ~2.TXT",
        "caf\xe9.old", "Data.bin", "DATA.BIN", "été.txt", "Été.doc", "crêpe.txt", "日本.txt",
        "日本語.txt", "a\\b", "x:y", "\xff\xfe",
    };
    // Alias numbers follow this order. A blank sorts before a hyphen, so "Résumé de l'année.txt"
    // gets RÉSUMÉ~1.TXT; the real RÉSUMÉ~2.TXT blocks the next number, and "résumé-de-l'été.txt"
    // gets ~3.
    sortForListing(names);
    return names;
}

TEST(HostNames, TypedNamesFindTheirEntries) {
    const std::vector<std::string> names = mixedDirectory();
    struct Case {
        const char* what;
        std::string typed;  // a program name
        std::optional<std::string> entry;
    };
    // An exact spelling wins over one that differs in case, and a spelling that fits two entries
    // only by ignoring case finds neither: data.bin is refused while DATA.BIN finds its file. The
    // last row skips typed, which would throw on bytes that are not UTF-8; as a program name, byte
    // E9 is Θ.
    const Case cases[] = {
        {"the exact name", typed("café.key"), "café.key"},
        {"in capitals", typed("CAFÉ.KEY"), "café.key"},
        {"without the accent: the other file", typed("cafe.key"), "CAFE.KEY"},
        {"capital accented letters", typed("ÉTÉ.TXT"), "été.txt"},
        {"a letter without a capital as it is", typed("CRêPE.TXT"), "crêpe.txt"},
        {"a long name in full", typed("Résumé de l'année.txt"), "Résumé de l'année.txt"},
        {"a long name in another case", typed("RÉSUMÉ DE L'ANNÉE.TXT"), "Résumé de l'année.txt"},
        {"its alias", typed("RÉSUMÉ~1.TXT"), "Résumé de l'année.txt"},
        {"its alias in small letters", typed("résumé~1.txt"), "Résumé de l'année.txt"},
        {"a real name that looks like an alias", typed("résumé~2.txt"), "RÉSUMÉ~2.TXT"},
        {"the alias past the real one", typed("RÉSUMÉ~3.TXT"), "résumé-de-l'été.txt"},
        {"a name that is not UTF-8, by its alias", typed("CAF_~1.OLD"), "caf\xe9.old"},
        {"CJK by its alias", typed("___~1.TXT"), "日本語.txt"},
        {"the shorter CJK name", typed("__~1.TXT"), "日本.txt"},
        {"a backslash in a host name", typed("A_B~1"), "a\\b"},
        {"a colon in a host name", typed("X_Y~1"), "x:y"},
        {"only bytes that are not UTF-8", typed("__~1"), "\xff\xfe"},
        {"two in other cases: neither", typed("data.bin"), std::nullopt},
        {"one of them exactly", typed("DATA.BIN"), "DATA.BIN"},
        {"nothing like it", typed("missing.txt"), std::nullopt},
        {"the raw bytes of a name that is not UTF-8 are other letters here (cafΘ.old)", std::string("caf\xe9.old"),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = matchName(names, c.typed);
        // matchName gives an index into names, and comparing the entry's name instead keeps the
        // table independent of where sorting put it.
        EXPECT_EQ(c.entry, found ? std::optional<std::string>(names[*found]) : std::nullopt);
    }
}

TEST(HostNames, EveryListedFormFitsIsUniqueAndTypedBackFindsItsEntry) {
    const std::vector<std::string> names = mixedDirectory();
    const std::vector<std::string> forms = shortNames(names);
    // The loop uses one index for both lists, so a difference in length has to end the test here.
    ASSERT_EQ(names.size(), forms.size());
    std::set<std::string> seen;
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(hostName(forms[i]));
        EXPECT_TRUE(fitsShortName(forms[i]));
        // Uniqueness is checked on the upper-case form because typed names match in any case; two
        // forms differing only in case would be ambiguous.
        std::string folded = forms[i];
        for (char& c : folded) c = upperCase(c);
        // Data.bin and DATA.BIN are both real names; every other form is unique in any case.
        if (names[i] != "Data.bin" && names[i] != "DATA.BIN") {
            EXPECT_TRUE(seen.insert(folded).second);
        }
        // This holds for Data.bin and DATA.BIN too, since each form is typed back in its exact
        // spelling.
        EXPECT_EQ(std::optional<std::size_t>(i), matchName(names, forms[i]));
    }
}

TEST(HostNames, ListingFormsSplitAtTheirDot) {
    struct Case {
        const char* form;
        const char* name;
        const char* extension;
    };
    const Case cases[] = {{"KEYS.TXT", "KEYS", "TXT"}, {"README", "README", ""}, {"A~1.$$$", "A~1", "$$$"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        // The second argument comes back as the entry's directory flag. A form without a dot, such
        // as README, yields an empty extension.
        const DirEntry entry = splitShortName(c.form, true);
        EXPECT_EQ(c.name, entry.name);
        EXPECT_EQ(c.extension, entry.extension);
        EXPECT_TRUE(entry.directory);
    }
}

}  // namespace
}  // namespace qv
