#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/Drives.hpp"

namespace qv {

// File names in two worlds: the program's names are code page 437 texts, one byte a
// character, as they are typed and shown; the host's names are UTF-8. These are the
// translations between them, how a typed name finds its directory entry, and the 8.3 forms
// a listing shows.

// The host form of a program name: each byte as the UTF-8 of its code page glyph. ASCII
// stays as it is; "CAF\x90.KEY" (É is 0x90) becomes "CAF\xC3\x89.KEY".
std::string hostName(std::string_view programName);

// The program form of a host name: the code page byte of each of its characters. Nothing
// when the name is not UTF-8, or holds a character the code page has no byte for (control
// characters included, whose glyphs are for display only).
std::optional<std::string> programName(std::string_view hostName);

// The code page's capital of a letter: a to z, and the accented and Greek small letters
// whose capital the code page also holds (é 0x82 to É 0x90, ñ to Ñ, σ to Σ, ...). Every
// other byte, small letters without a capital in the code page included, is returned as it
// is.
char upperCase(char c);

// Whether two program names are the same without regard to case (upperCase of each byte).
bool equalIgnoringCase(std::string_view a, std::string_view b);

// Whether a program name can stand in a listing as it is: a base of 1 to 8 and an optional
// extension of 1 to 3 characters, each a letter or digit, one of !#$%&'()-@^_`{}~, or a
// code page character from 0x80 to 0xFE (accented letters, Greek, lines and blocks; not
// 0xFF, the no-break space, which looks like a blank).
bool fitsShortName(std::string_view programName);

// Puts the host names of one directory in listing order: by their characters without
// regard to case (so "a", "B", "c", and "école" beside "École"), ties by byte order.
void sortForListing(std::vector<std::string>& hostNames);

// The listing forms (program names) of the host names of one directory, given in listing
// order. A name whose program form fits 8.3 is shown in that form. Any other (one the code
// page cannot show, or too long) gets an upper-case alias: the first six usable characters
// of its base (five from ~10 on), "~", the lowest number that makes it unique in the
// directory (without regard to case, fitting names included), and "." with the first three
// usable characters of its extension (the part after the last dot), if any. Usable
// characters are the short-name characters, in upper case; blanks and dots are dropped, and
// any other character, or a part of the name that is not UTF-8, stands as one "_".
std::vector<std::string> shortNames(const std::vector<std::string>& hostNames);

// Which of a directory's host names (in listing order) a typed program name stands for:
// the name whose host form it is; else the one name equal to it without regard to case
// (none when two are); else the name whose alias it equals without regard to case.
// Nothing when none does.
std::optional<std::size_t> matchName(const std::vector<std::string>& hostNames, std::string_view typed);

// The same, telling whether the name was found by its alias (the last of the three ways).
struct NameMatch {
    std::size_t entry = 0;
    bool byAlias = false;
    bool operator==(const NameMatch&) const = default;
};
std::optional<NameMatch> findName(const std::vector<std::string>& hostNames, std::string_view typed);

// A host name as a message shows it: its program form, with "?" for each character the code
// page has no byte for (control characters included) and for each part that is not UTF-8.
std::string shownName(std::string_view hostName);

// A listing form split at its dot into the entry's name and extension.
DirEntry splitShortName(std::string_view shortName, bool directory);

}  // namespace qv
