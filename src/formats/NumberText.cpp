#include "formats/NumberText.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// A field pattern: literal text, i places "#", an optional "." with f places "#", literal
// text. The numeric field starts at the first "#" or ".".
struct FieldPattern {
    std::string_view before;
    int i = 0;
    bool point = false;
    int f = 0;
    std::string_view after;
};

FieldPattern parseFieldPattern(std::string_view pattern, std::size_t first) {
    FieldPattern field;
    field.before = pattern.substr(0, first);
    std::size_t p = first;
    while (p < pattern.size() && pattern[p] == '#') ++field.i, ++p;
    if (p < pattern.size() && pattern[p] == '.') {
        field.point = true;
        ++p;
        while (p < pattern.size() && pattern[p] == '#') ++field.f, ++p;
    }
    field.after = pattern.substr(p);
    return field;
}

// The 16-digit form rounded to f places, half away from zero, as the digits of the rounded
// value x 10^f (empty when it rounds to zero).
std::string roundedDigits(const Decimal& d, int f) {
    const long cut = static_cast<long>(d.k) + f;  // digits of the 16-digit form kept
    if (cut >= 16) return d.digits + std::string(cut - 16, '0');
    if (cut < 0) return "";
    std::string kept = d.digits.substr(0, cut);
    if (d.digits[cut] >= '5') {
        if (kept.empty() || kept.find_first_not_of('9') == std::string::npos)
            kept = "1" + std::string(kept.size(), '0');
        else
            incrementDigits(kept);
    }
    return kept;
}

// A value rounded to f decimal places: the whole part without leading zeros ("0" when it
// has none, "NaN" or "Inf" for those) and exactly f fraction digits.
struct FixedDigits {
    std::string whole;
    std::string fraction;
};

FixedDigits roundToPlaces(double value, int f) {
    if (!std::isfinite(value)) return {std::isnan(value) ? "NaN" : "Inf", std::string(f, '0')};
    if (value == 0) return {"0", std::string(f, '0')};
    std::string kept = roundedDigits(sixteenDigits(std::fabs(value)), f);
    if (kept.size() < static_cast<std::size_t>(f) + 1) kept.insert(0, f + 1 - kept.size(), '0');
    const std::string whole = kept.substr(0, kept.size() - f);
    const std::size_t nonzero = whole.find_first_not_of('0');
    return {nonzero == std::string::npos ? "0" : whole.substr(nonzero), kept.substr(kept.size() - f)};
}

// The whole part with its sign, right-aligned in i places. A part that needs more places
// gets "%" in front and as many places as it needs.
std::string wholeField(const std::string& sign, const std::string& whole, int i) {
    if (whole == "0") {
        // The 0 before the point is left out when the sign took the last free place.
        const int used = static_cast<int>(sign.size());
        if (used < i) return std::string(i - used - 1, ' ') + sign + "0";
        if (used == i) return sign;
        return "%" + sign;
    }
    const int used = static_cast<int>(sign.size() + whole.size());
    if (used <= i) return std::string(i - used, ' ') + sign + whole;
    return "%" + sign + whole;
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
    const std::size_t first = pattern.find_first_of("#.");
    if (first == std::string_view::npos) return std::string(pattern);
    const FieldPattern field = parseFieldPattern(pattern, first);
    const FixedDigits rounded = roundToPlaces(value, field.f);
    std::string text(field.before);
    text += wholeField(value < 0 ? "-" : "", rounded.whole, field.i);
    if (field.point) text += "." + rounded.fraction;
    text += field.after;
    return text;
}

std::string hexText(std::uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", static_cast<unsigned>(value));
    return buffer;
}

}  // namespace qv
