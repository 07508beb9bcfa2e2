#include "platform/codepage/LocaleText.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/codepage/Cp437.hpp"

namespace qv {
namespace {

// One piece of the program's text and the bytes each locale's terminal is sent for it.
struct Case {
    const char* name;
    std::string text;
    std::string ascii, latin1;
};

const Case kCases[] = {
    {"plain text and escapes pass", "\x1b[1;1HKey   M\x1b[93;44m", "\x1b[1;1HKey   M\x1b[93;44m", "\x1b[1;1HKey   M\x1b[93;44m"},
    {"an accented letter", "caf\xc3\xa9.txt", "cafe.txt", "caf\xe9.txt"},
    {"a letter Latin-1 lacks", "\xce\xb1=1", "a=1", "a=1"},
    {"lines in the line-drawing set, the set left after them", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 x",
     "\x1b(0lqk\x1b(B x", "\x1b(0lqk\x1b(B x"},
    {"a sign Latin-1 has, ASCII only as a line-drawing one", "\xc2\xb1" "5", "\x1b(0g\x1b(B" "5", "\xb1" "5"},
    {"a line at the very end leaves the set too", "\xe2\x94\x82", "\x1b(0x\x1b(B", "\x1b(0x\x1b(B"},
    {"braille cells by their dots", "\xe2\xa0\x80\xe2\xa0\x81\xe2\xa0\x87\xe2\xa3\xbf", " .:#", " .:#"},
    {"a character of no code page", "\xe4\xb8\xad", "?", "?"},
    {"bytes that are not UTF-8", "a\xff" "b", "a?b", "a?b"},
};

TEST(LocaleText, EachCharacterAsOneOfTheSet) {
    LocaleText ascii("ANSI_X3.4-1968"), latin1("ISO-8859-1"), utf8("UTF-8");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.ascii, ascii.encode(c.text));
        EXPECT_EQ(c.latin1, latin1.encode(c.text));
        EXPECT_EQ(c.text, utf8.encode(c.text));
    }
}

// Every glyph of the code page is one character in ASCII: a listing's columns never move.
TEST(LocaleText, EveryCodePageGlyphIsOneCell) {
    LocaleText ascii("ANSI_X3.4-1968");
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        std::string shown = ascii.encode(cp437Utf8(static_cast<unsigned char>(b)));
        if (shown.starts_with("\x1b(0") && shown.ends_with("\x1b(B")) shown = shown.substr(3, shown.size() - 6);
        ASSERT_EQ(1u, shown.size()) << shown;
        EXPECT_GE(static_cast<unsigned char>(shown[0]), 0x20);
        EXPECT_LT(static_cast<unsigned char>(shown[0]), 0x7f);
    }
}

TEST(LocaleText, TypedLatin1IsReadAsUtf8) {
    LocaleText latin1("ISO-8859-1"), utf8("UTF-8");
    EXPECT_EQ("caf\xc3\xa9\r", latin1.decode("caf\xe9\r"));
    EXPECT_EQ("\x1b[A", latin1.decode("\x1b[A"));
    EXPECT_EQ("caf\xc3\xa9", utf8.decode("caf\xc3\xa9"));
}

// The variable set for one scope, as it was afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = ::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(LocaleText, TheCodesetTheEnvironmentNames) {
    struct Env {
        const char* all;
        const char* ctype;
        const char* lang;
        const char* codeset;
    };
    const Env cases[] = {
        {nullptr, nullptr, nullptr, "UTF-8"},
        {nullptr, nullptr, "C", "ANSI_X3.4-1968"},
        {nullptr, nullptr, "POSIX", "ANSI_X3.4-1968"},
        {nullptr, nullptr, "C.UTF-8", "UTF-8"},
        {"C", nullptr, "C.UTF-8", "ANSI_X3.4-1968"},
        {nullptr, "C", "C.UTF-8", "ANSI_X3.4-1968"},
        {nullptr, nullptr, "xx_NOWHERE.ISO-8859-15@euro", "ISO-8859-15"},
        {nullptr, nullptr, "xx_NOWHERE", "UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.all ? c.all : "-") + " " + (c.ctype ? c.ctype : "-") + " " + (c.lang ? c.lang : "-"));
        const ScopedVariable all("LC_ALL", c.all), ctype("LC_CTYPE", c.ctype), lang("LANG", c.lang);
        EXPECT_EQ(c.codeset, localeCodeset());
    }
}

}  // namespace
}  // namespace qv
