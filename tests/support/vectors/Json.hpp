#pragma once
// A tiny JSON reader for the test vectors: objects, arrays, strings, numbers, true, false,
// null. Strings are byte strings: each character stands for one byte, and \uXXXX escapes
// must be below 256.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/files/FileBytes.hpp"

namespace qv::test {

struct Json {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    std::string text;  // the string, or the number as written
    std::vector<Json> items;
    std::map<std::string, Json> members;

    bool has(const std::string& key) const { return members.count(key) != 0; }
    const Json& operator[](const std::string& key) const {
        const auto it = members.find(key);
        if (it == members.end()) throw std::runtime_error("missing member " + key);
        return it->second;
    }
    const std::string& str() const { return text; }
    long long integer() const { return std::stoll(text); }
    double number() const { return std::stod(text); }
};

class JsonParser {
public:
    explicit JsonParser(const std::string& text) : s_(text) {}
    Json parse() {
        Json v = value();
        space();
        if (i_ != s_.size()) fail("trailing characters");
        return v;
    }

private:
    const std::string& s_;
    std::size_t i_ = 0;

    [[noreturn]] void fail(const char* what) {
        throw std::runtime_error(std::string("json: ") + what + " at " + std::to_string(i_));
    }
    void space() {
        while (i_ < s_.size() && std::strchr(" \t\r\n", s_[i_]) != nullptr) ++i_;
    }
    char peek() {
        space();
        if (i_ >= s_.size()) fail("unexpected end");
        return s_[i_];
    }
    void expect(char c) {
        if (peek() != c) fail("unexpected character");
        ++i_;
    }
    bool literal(const char* word) {
        const std::size_t n = std::strlen(word);
        if (s_.compare(i_, n, word) != 0) return false;
        i_ += n;
        return true;
    }
    std::string string() {
        expect('"');
        std::string out;
        while (true) {
            if (i_ >= s_.size()) fail("unterminated string");
            const char c = s_[i_++];
            if (c == '"') return out;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            const char e = s_[i_++];
            switch (e) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '/': out.push_back('/'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': {
                    const unsigned code = std::stoul(s_.substr(i_, 4), nullptr, 16);
                    i_ += 4;
                    if (code > 255) fail("\\u escape above 255");
                    out.push_back(static_cast<char>(code));
                    break;
                }
                default: fail("bad escape");
            }
        }
    }
    Json value() {
        Json v;
        const char c = peek();
        if (c == '{') {
            v.kind = Json::Kind::Object;
            ++i_;
            if (peek() == '}') return ++i_, v;
            while (true) {
                std::string key = string();
                expect(':');
                v.members[key] = value();
                if (peek() == ',') { ++i_; continue; }
                expect('}');
                return v;
            }
        }
        if (c == '[') {
            v.kind = Json::Kind::Array;
            ++i_;
            if (peek() == ']') return ++i_, v;
            while (true) {
                v.items.push_back(value());
                if (peek() == ',') { ++i_; continue; }
                expect(']');
                return v;
            }
        }
        if (c == '"') {
            v.kind = Json::Kind::String;
            v.text = string();
            return v;
        }
        if (literal("true")) { v.kind = Json::Kind::Bool; v.boolean = true; return v; }
        if (literal("false")) { v.kind = Json::Kind::Bool; return v; }
        if (literal("null")) return v;
        v.kind = Json::Kind::Number;
        while (i_ < s_.size() && std::strchr("+-0123456789.eE", s_[i_]) != nullptr) v.text.push_back(s_[i_++]);
        if (v.text.empty()) fail("unexpected character");
        return v;
    }
};

inline Json readJsonFile(const std::string& path) { return JsonParser(fileBytes(path)).parse(); }

inline std::vector<Json> readJsonLines(const std::string& path) {
    std::vector<Json> rows;
    std::istringstream in(fileBytes(path));
    std::string line;
    while (std::getline(in, line))
        if (line.find_first_not_of(" \t\r") != std::string::npos) rows.push_back(JsonParser(line).parse());
    return rows;
}

// A binary64 from its 16 hexadecimal digits of IEEE 754 bits.
inline double fromBits(const std::string& hex) {
    const std::uint64_t bits = std::stoull(hex, nullptr, 16);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

inline std::string bitsOf(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof d);
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llX", static_cast<unsigned long long>(bits));
    return buffer;
}

// Empty when the two byte strings are equal; otherwise where they first differ, with a
// little context from both, so that a failing vector comparison stays readable.
inline std::string firstDifference(const std::string& expected, const std::string& actual) {
    if (expected == actual) return "";
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    const auto around = [at](const std::string& s) {
        const std::size_t from = at < 20 ? 0 : at - 20;
        std::string out;
        for (const char c : s.substr(from, 60)) {
            if (c >= 32 && c < 127) {
                out.push_back(c);
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
                out += hex;
            }
        }
        return out;
    };
    return "sizes " + std::to_string(expected.size()) + " and " + std::to_string(actual.size()) +
           ", first difference at byte " + std::to_string(at) + ": expected [" + around(expected) +
           "] actual [" + around(actual) + "]";
}

}  // namespace qv::test
