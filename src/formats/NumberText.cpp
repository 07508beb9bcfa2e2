#include "formats/NumberText.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/RuntimeFailure.hpp"

namespace qv {

namespace {

// A positive decimal 0.digits x 10^k (digits without leading zeros).
struct Decimal {
    std::string digits;
    int k = 0;
};

// Adds one unit in the last place of a digit string; returns true when a carry ran out of
// the front (the string of nines became a one followed by zeros, still of the same length).
bool incrementDigits(std::string& digits) {
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
    digits.pop_back();
    return true;
}

// Splits printf's "d.ddd...e+XX" into its digits and the exponent of the first digit.
void splitScientific(const char* text, std::string& digits, int& exponent) {
    digits.clear();
    const char* p = text;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits.push_back(*p);
    exponent = std::atoi(p + 1);
}

// The 16 significant digits of a positive finite value, rounded half up on its exact decimal
// value. printf is exact but breaks ties to even, so it only supplies the digits: 41 of them
// decide every case except a tail that reads as exactly one half, where the exact expansion
// (at most 767 significant digits for a binary64) is consulted.
Decimal sixteenDigits(double magnitude) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.40e", magnitude);
    std::string digits;
    int exponent = 0;
    splitScientific(buffer, digits, exponent);
    std::string tail = digits.substr(16);
    if (tail == "5" + std::string(tail.size() - 1, '0')) {
        static thread_local char exact[900];
        std::snprintf(exact, sizeof exact, "%.780e", magnitude);
        std::string all;
        splitScientific(exact, all, exponent);
        digits = all;
        tail = all.substr(16);
    }
    Decimal d{digits.substr(0, 16), exponent + 1};
    if (tail[0] >= '5' && incrementDigits(d.digits)) ++d.k;
    return d;
}

// The 15-digit form: the 16-digit form rounded by its 16th digit, trailing zeros dropped.
Decimal fifteenDigits(double magnitude) {
    Decimal d = sixteenDigits(magnitude);
    const char sixteenth = d.digits[15];
    d.digits.pop_back();
    if (sixteenth >= '5' && incrementDigits(d.digits)) ++d.k;
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

std::string integerText(long long value) {
    const std::string digits = std::to_string(value < 0 ? -value : value);
    return (value < 0 ? "-" : " ") + digits;
}

bool isBlankTabOrLineFeed(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool isIgnoredInNumber(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// strtod rounds correctly to nearest (denormals included); the texts given to it hold no
// decimal point, so the locale cannot change the result.
double convert(const std::string& text) {
    errno = 0;
    const double v = std::strtod(text.c_str(), nullptr);
    if (std::isinf(v)) throw RuntimeFailure("Overflow");
    return v;
}

}  // namespace

std::string numberText(double value) {
    if (value == 0) return " 0";
    if (std::isnan(value)) return " NaN";
    const std::string sign = std::signbit(value) ? "-" : " ";
    if (std::isinf(value)) return sign + "Inf";
    const Decimal d = fifteenDigits(std::fabs(value));
    const int n = static_cast<int>(d.digits.size());
    const int k = d.k;
    if (k <= 15 && n - k <= 15) {
        if (k <= 0) return sign + "." + std::string(-k, '0') + d.digits;
        if (k < n) return sign + d.digits.substr(0, k) + "." + d.digits.substr(k);
        return sign + d.digits + std::string(k - n, '0');
    }
    std::string text = sign + d.digits.substr(0, 1);
    if (n > 1) text += "." + d.digits.substr(1);
    const int e = k - 1;
    const int magnitude = e < 0 ? -e : e;
    text += e >= 0 ? "D+" : "D-";
    if (magnitude < 10) text += "0";
    text += std::to_string(magnitude);
    return text;
}

std::string numberText(std::int32_t value) { return integerText(value); }
std::string numberText(std::int16_t value) { return integerText(value); }

std::string printedNumber(double value) { return numberText(value) + " "; }
std::string printedNumber(std::int32_t value) { return numberText(value) + " "; }
std::string printedNumber(std::int16_t value) { return numberText(value) + " "; }

std::string recordLine(const std::vector<RecordItem>& items) {
    std::string line;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) line += ',';
        if (const auto* text = std::get_if<std::string>(&items[i])) {
            line += '"' + *text + '"';
        } else {
            const std::string number = numberText(std::get<double>(items[i]));
            line += number[0] == ' ' ? number.substr(1) : number;
        }
    }
    return line + "\r\n";
}

std::string formattedField(std::string_view pattern, double value) {
    // The pattern: literal text, i places "#", an optional "." with f places "#", literal text.
    const std::size_t first = pattern.find_first_of("#.");
    if (first == std::string_view::npos) return std::string(pattern);
    std::size_t p = first;
    int i = 0, f = 0;
    while (p < pattern.size() && pattern[p] == '#') ++i, ++p;
    if (p < pattern.size() && pattern[p] == '.') {
        ++p;
        while (p < pattern.size() && pattern[p] == '#') ++f, ++p;
    }
    const std::string_view before = pattern.substr(0, first);
    const std::string_view after = pattern.substr(p);

    // Round the 16-digit form to f places, half away from zero, as whole and fraction digits.
    const bool negative = value < 0;
    std::string whole = "0";
    std::string fraction(f, '0');
    if (value != 0 && std::isfinite(value)) {
        const Decimal d = sixteenDigits(std::fabs(value));
        const long cut = static_cast<long>(d.k) + f;  // digits of D kept
        std::string kept;  // the rounded value x 10^f as digits
        if (cut >= 16) {
            kept = d.digits + std::string(cut - 16, '0');
        } else if (cut >= 0) {
            kept = d.digits.substr(0, cut);
            if (d.digits[cut] >= '5') {
                if (kept.empty() || kept.find_first_not_of('9') == std::string::npos)
                    kept = "1" + std::string(kept.size(), '0');
                else
                    incrementDigits(kept);
            }
        }
        if (kept.size() < static_cast<std::size_t>(f) + 1) kept.insert(0, f + 1 - kept.size(), '0');
        whole = kept.substr(0, kept.size() - f);
        fraction = kept.substr(kept.size() - f);
        const std::size_t nonzero = whole.find_first_not_of('0');
        whole = nonzero == std::string::npos ? "0" : whole.substr(nonzero);
    } else if (!std::isfinite(value)) {
        whole = std::isnan(value) ? "NaN" : "Inf";
    }

    std::string field;
    const std::string sign = negative ? "-" : "";
    if (whole == "0") {
        // The 0 before the point is left out when the sign took the last free place.
        const int used = static_cast<int>(sign.size());
        if (used < i)
            field = std::string(i - used - 1, ' ') + sign + "0";
        else if (used == i)
            field = sign;
        else
            field = "%" + sign;
    } else {
        const int used = static_cast<int>(sign.size() + whole.size());
        if (used <= i)
            field = std::string(i - used, ' ') + sign + whole;
        else
            field = "%" + sign + whole;
    }
    std::string text(before);
    text += field;
    if (p > first + i) text += "." + fraction;
    text += after;
    return text;
}

std::string hexText(std::uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", static_cast<unsigned>(value));
    return buffer;
}

NumberReading readNumber(std::string_view text, std::size_t start) {
    const std::size_t n = text.size();
    std::size_t i = start < 1 ? 0 : start - 1;
    if (i > n) i = n;
    while (i < n && isBlankTabOrLineFeed(text[i])) ++i;

    if (i + 1 < n && text[i] == '&' && (text[i + 1] == 'H' || text[i + 1] == 'h')) {
        i += 2;
        std::string digits;
        while (i < n && isHexDigit(text[i])) digits.push_back(text[i++]);
        const double v = digits.empty() ? 0.0 : convert("0x" + digits);
        return {v, i + 1};
    }

    // Decimal: [sign] digits [. digits] [E|D [sign] digits], with blanks, tabs, CR and LF
    // anywhere after the first character of the number taken as used.
    bool negative = false;
    bool started = false, sawPoint = false, sawExponent = false;
    bool exponentSign = false, exponentDigits = false, exponentNegative = false;
    std::string mantissa;  // every mantissa digit, point left out
    std::size_t pointPosition = std::string::npos;
    long long exponent = 0;
    constexpr long long kExponentCap = 1000000;
    for (; i < n; ++i) {
        const char c = text[i];
        if (started && isIgnoredInNumber(c)) continue;
        if (!sawExponent) {
            if (!started && (c == '+' || c == '-')) {
                negative = c == '-';
            } else if (isDigit(c)) {
                mantissa.push_back(c);
            } else if (c == '.' && !sawPoint) {
                sawPoint = true;
                pointPosition = mantissa.size();
            } else if ((c == 'E' || c == 'e' || c == 'D' || c == 'd') && !mantissa.empty()) {
                sawExponent = true;
            } else {
                break;
            }
        } else {
            if ((c == '+' || c == '-') && !exponentSign && !exponentDigits) {
                exponentSign = true;
                exponentNegative = c == '-';
            } else if (isDigit(c)) {
                exponentDigits = true;
                if (exponent < kExponentCap) exponent = exponent * 10 + (c - '0');
            } else {
                break;
            }
        }
        started = true;
    }
    const NumberReading zero{0.0, i + 1};
    const std::size_t firstNonZero = mantissa.find_first_not_of('0');
    if (firstNonZero == std::string::npos) return zero;
    if (pointPosition == std::string::npos) pointPosition = mantissa.size();

    // Only the first 19 significant digits count; the later ones only move the point.
    const std::string significant = mantissa.substr(firstNonZero, 19);
    long long scale = static_cast<long long>(pointPosition) - static_cast<long long>(firstNonZero) -
                      static_cast<long long>(significant.size()) + (exponentNegative ? -exponent : exponent);
    if (scale > kExponentCap) scale = kExponentCap;
    if (scale < -kExponentCap) scale = -kExponentCap;
    const double v = convert(significant + "e" + std::to_string(scale));
    if (v == 0) return zero;
    return {negative ? -v : v, i + 1};
}

TypedNumber typedNumberItem(std::string_view line) {
    NumberReading r;
    try {
        r = readNumber(line, 1);
    } catch (const RuntimeFailure&) {
        return {ItemStatus::Overflow, 0};
    }
    std::size_t i = r.stop - 1;
    while (i < line.size() && isBlankTabOrLineFeed(line[i])) ++i;
    if (i < line.size()) return {ItemStatus::Invalid, 0};
    return {ItemStatus::Valid, r.value};
}

std::optional<std::string> typedTextItem(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i < line.size() && line[i] == '"') {
        const std::size_t close = line.find('"', i + 1);
        if (close == std::string_view::npos) return std::string(line.substr(i + 1));
        for (std::size_t j = close + 1; j < line.size(); ++j)
            if (line[j] != ' ' && line[j] != '\t') return std::nullopt;
        return std::string(line.substr(i + 1, close - i - 1));
    }
    std::string_view rest = line.substr(i);
    if (rest.find(',') != std::string_view::npos) return std::nullopt;
    while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
    return std::string(rest);
}

}  // namespace qv
