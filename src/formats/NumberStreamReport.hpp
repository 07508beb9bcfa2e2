#pragma once
#include <ostream>
#include <string>

namespace qv {

// The page count P = (N + 31) \ 60 of the paginated layout.
double reportPageCount(double N);

// The report's pieces, written to an output sink in the order the command calls them.
// Time and date are the eight-character time text and the ten-character date text.
void writePaginatedTitle(std::ostream& out, double P, const std::string& time, const std::string& date);
void writePageHeading(std::ostream& out, double page);
void writeContinuousTitle(std::ostream& out, double N, const std::string& time, const std::string& date);
void writeNumberLine(std::ostream& out, double x, double y, double z);
void endPage(std::ostream& out);

}  // namespace qv
