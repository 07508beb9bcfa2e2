#include "formats/NumberStreamReport.hpp"

#include <cmath>

#include "formats/NumberText.hpp"

namespace qv {

namespace {

constexpr const char* kColumnHeading = "      Raw X         Raw Y         Raw Z    ";
constexpr const char* kValueField = "  #.##########";

}  // namespace

double reportPageCount(double N) {
    if (!std::isfinite(N)) return N;
    // N + 31 to the nearest whole number, ties to even (the default rounding mode), then a
    // division by 60 that drops the remainder towards zero. fmod is exact, so no rounding of
    // the quotient can lift a count just below a page boundary onto the next page.
    const double whole = std::nearbyint(N + 31);
    const double remainder = std::fmod(whole, 60.0);
    const double P = (whole - remainder) / 60.0;
    return P == 0 ? 0.0 : P;  // no negative zero on the title line
}

void writePaginatedTitle(std::ostream& out, double P, const std::string& time, const std::string& date) {
    out << " Following Are" << printedNumber(P) << "Pages Of Triplet Pseudorandom Numbers \r\n";
    out << " Output By Quenvarlith At " << time << " On " << date << "\r\n";
}

void writePageHeading(std::ostream& out, double page) {
    // Page 1 ends in the digit with no trailing blank; later pages use the printed number form.
    out << kColumnHeading << " Page #" << (page == 1 ? std::string(" 1") : printedNumber(page)) << "\r\n";
}

void writeContinuousTitle(std::ostream& out, double N, const std::string& time, const std::string& date) {
    out << " Following Are" << printedNumber(N) << "Triplet Pseudorandom Numbers Output By Quenvarlith\r\n";
    out << " At " << time << " On " << date << "\r\n";
    out << kColumnHeading << "\r\n";
    out << " " << std::string(42, '=') << "\r\n";
}

void writeNumberLine(std::ostream& out, double x, double y, double z) {
    out << formattedField(kValueField, x) << formattedField(kValueField, y) << formattedField(kValueField, z)
        << "\r\n";
}

void endPage(std::ostream& out) { out << '\f'; }

}  // namespace qv
