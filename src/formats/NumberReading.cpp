#include "formats/NumberReading.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/RuntimeFailure.hpp"

namespace qv {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// Only the first 19 significant digits count; the later ones only move the point.
constexpr std::size_t kSignificantDigits = 19;

// A power of ten beyond a million makes any 19-digit mantissa zero or Overflow, so the
// exponent stops growing there and the scale is held inside it: no digit string, however
// long, can overflow the arithmetic.
constexpr long long kExponentCap = 1000000;

bool isBlankTabOrLineFeed(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }
bool isIgnoredInNumber(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool isSign(char c) { return c == '+' || c == '-'; }
bool isExponentLetter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

std::size_t skipBlanksTabsAndLineFeeds(std::string_view text, std::size_t i) {
    while (i < text.size() && isBlankTabOrLineFeed(text[i])) ++i;
    return i;
}

std::size_t skipBlanksAndTabs(std::string_view text, std::size_t i) {
    while (i < text.size() && isBlankOrTab(text[i])) ++i;
    return i;
}

// strtod rounds correctly to nearest (denormals included); the texts given to it hold no
// decimal point, so the locale cannot change the result.
double convert(const char* text) {
    errno = 0;
    const double v = std::strtod(text, nullptr);
    if (std::isinf(v)) throw RuntimeFailure("Overflow");
    return v;
}

bool startsHexadecimal(std::string_view text, std::size_t i) {
    return i + 1 < text.size() && text[i] == '&' && (text[i + 1] == 'H' || text[i + 1] == 'h');
}

// The hexadecimal digits from position i (just after "&H"), nothing skipped between them;
// no digit at all reads as 0.
NumberReading readHexadecimal(std::string_view text, std::size_t i) {
    std::string number = "0x";
    while (i < text.size() && isHexDigit(text[i])) number.push_back(text[i++]);
    const double v = number.size() == 2 ? 0.0 : convert(number.c_str());
    return {v, i + 1};
}

// Where the scan of a decimal number stands, which decides what may come next:
// [sign] digits [. digits] [E|D [sign] digits].
enum class Scan {
    Sign,            // nothing taken yet: a sign, a digit or the point may start the number
    WholeDigits,     // after the sign or a digit before the point
    FractionDigits,  // after the point
    ExponentSign,    // after the letter E or D: a sign or a digit
    ExponentDigits,  // after the exponent's sign or one of its digits
};

// What the scan has taken of a decimal number. The mantissa's digits are counted, not kept:
// only the significant ones that count are stored, and the point as the number of digits
// before it.
struct DecimalScan {
    Scan at = Scan::Sign;
    bool negative = false;
    std::size_t digits = 0;        // mantissa digits taken, the point left out
    std::size_t leadingZeros = 0;  // of them, the zeros before the first significant digit
    std::size_t pointAt = kNone;   // mantissa digits taken when the point came
    char significant[kSignificantDigits] = {};
    std::size_t significantCount = 0;
    bool exponentNegative = false;
    long long exponent = 0;
};

void takeMantissaDigit(DecimalScan& scan, char c) {
    ++scan.digits;
    if (scan.significantCount == 0 && c == '0')
        ++scan.leadingZeros;
    else if (scan.significantCount < kSignificantDigits)
        scan.significant[scan.significantCount++] = c;
}

void takeExponentDigit(DecimalScan& scan, char c) {
    if (scan.exponent < kExponentCap) scan.exponent = scan.exponent * 10 + (c - '0');
}

// Digits with at most one point among them, ended by the letter E or D once there is a digit.
bool takeMantissaCharacter(DecimalScan& scan, char c) {
    if (isDigit(c)) {
        takeMantissaDigit(scan, c);
        if (scan.at == Scan::Sign) scan.at = Scan::WholeDigits;
        return true;
    }
    if (c == '.' && scan.at != Scan::FractionDigits) {
        scan.pointAt = scan.digits;
        scan.at = Scan::FractionDigits;
        return true;
    }
    if (isExponentLetter(c) && scan.digits > 0) {
        scan.at = Scan::ExponentSign;
        return true;
    }
    return false;
}

// Takes one character of a decimal number; false when it cannot continue the number.
bool takeCharacter(DecimalScan& scan, char c) {
    switch (scan.at) {
    case Scan::Sign:
        if (isSign(c)) {
            scan.negative = c == '-';
            scan.at = Scan::WholeDigits;
            return true;
        }
        return takeMantissaCharacter(scan, c);
    case Scan::WholeDigits:
    case Scan::FractionDigits:
        return takeMantissaCharacter(scan, c);
    case Scan::ExponentSign:
        if (isSign(c)) {
            scan.exponentNegative = c == '-';
            scan.at = Scan::ExponentDigits;
            return true;
        }
        [[fallthrough]];
    case Scan::ExponentDigits:
        if (!isDigit(c)) return false;
        takeExponentDigit(scan, c);
        scan.at = Scan::ExponentDigits;
        return true;
    }
    return false;
}

// The magnitude of what the scan took, converted to the nearest double: the significant
// digits as a whole number times the power of ten that puts the point back and applies the
// exponent. No significant digit (no digit at all, or zeros only) gives 0.
double decimalMagnitude(const DecimalScan& scan) {
    if (scan.significantCount == 0) return 0;
    const std::size_t pointAt = scan.pointAt == kNone ? scan.digits : scan.pointAt;
    const long long exponent = scan.exponentNegative ? -scan.exponent : scan.exponent;
    const long long scale = static_cast<long long>(pointAt) - static_cast<long long>(scan.leadingZeros) -
                            static_cast<long long>(scan.significantCount) + exponent;
    char number[kSignificantDigits + 24];
    std::memcpy(number, scan.significant, scan.significantCount);
    char* end = number + scan.significantCount;
    *end++ = 'e';
    end = std::to_chars(end, number + sizeof number - 1, std::clamp(scale, -kExponentCap, kExponentCap)).ptr;
    *end = '\0';
    return convert(number);
}

// Blanks, tabs, CR and LF after the number's first character are taken and ignored, so
// "1 000" reads as 1000; before it they stop the number (the leading ones, CR aside, were
// skipped already).
NumberReading readDecimal(std::string_view text, std::size_t i) {
    DecimalScan scan;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (scan.at != Scan::Sign && isIgnoredInNumber(c)) continue;
        if (!takeCharacter(scan, c)) break;
    }
    // A zero, and a value too small for a double, read as 0 without the sign.
    const double magnitude = decimalMagnitude(scan);
    return {scan.negative && magnitude != 0 ? -magnitude : magnitude, i + 1};
}

// After the opening quote: the text up to the closing quote, or to the line end when there
// is none; only blanks and tabs may follow the closing quote.
std::optional<std::string> quotedText(std::string_view afterQuote) {
    const std::size_t close = afterQuote.find('"');
    if (close == std::string_view::npos) return std::string(afterQuote);
    if (skipBlanksAndTabs(afterQuote, close + 1) < afterQuote.size()) return std::nullopt;
    return std::string(afterQuote.substr(0, close));
}

// A comma outside quotes makes the line more than one item; trailing blanks go, trailing
// tabs stay.
std::optional<std::string> unquotedText(std::string_view text) {
    if (text.find(',') != std::string_view::npos) return std::nullopt;
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

NumberReading readNumber(std::string_view text, std::size_t start) {
    // A start position past the end reads nothing and stops one past the end.
    const std::size_t from = start < 1 ? 0 : std::min(start - 1, text.size());
    const std::size_t i = skipBlanksTabsAndLineFeeds(text, from);
    if (startsHexadecimal(text, i)) return readHexadecimal(text, i + 2);
    return readDecimal(text, i);
}

TypedNumber typedNumberItem(std::string_view line) {
    NumberReading r;
    try {
        r = readNumber(line, 1);
    } catch (const RuntimeFailure&) {
        return {ItemStatus::Overflow, 0};
    }
    if (skipBlanksTabsAndLineFeeds(line, r.stop - 1) < line.size()) return {ItemStatus::Invalid, 0};
    return {ItemStatus::Valid, r.value};
}

std::optional<std::string> typedTextItem(std::string_view line) {
    const std::string_view rest = line.substr(skipBlanksAndTabs(line, 0));
    if (!rest.empty() && rest.front() == '"') return quotedText(rest.substr(1));
    return unquotedText(rest);
}

}  // namespace qv
