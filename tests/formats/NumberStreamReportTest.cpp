/*
 * Checks the number stream report from the arithmetic up: the division behind its numbers, the
 * page count, single lines, then whole files in both layouts. The helpers paginated and continuous
 * build a file from the report's writers and pull the triplets from a callback, so the same path
 * serves constant values, whose lines are easy to count, and the real generator, whose output is
 * compared with stored files. Time and date are constants because they are part of the compared
 * text.
 */
#include "formats/NumberStreamReport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <sstream>

#include "engine/Generator.hpp"
#include "support/vectors/Json.hpp"
#include "support/vectors/VectorKeys.hpp"

namespace qv {
namespace {


// The report prints X / M, Y / M and Z / M as plain doubles: every build must round each
// quotient once, to the nearest double, or 32-bit x86 (whose x87 unit rounds to its extended
// format first) prints a neighbour now and then. A quotient is the nearest when its remainder,
// exact through fma, is smaller than either neighbour's; a quotient of doubles is never a tie.
bool nearestQuotient(double a, double b, double q) {
    const double r = std::fabs(std::fma(-q, b, a));
    return r < std::fabs(std::fma(-std::nextafter(q, std::numeric_limits<double>::infinity()), b, a)) &&
           r < std::fabs(std::fma(-std::nextafter(q, -std::numeric_limits<double>::infinity()), b, a));
}

TEST(ReportQuotients, PlainDoubleDivisionRoundsOnce) {
    // Quotients that rounding to 64 bits first moves to the neighbour.
    const struct {
        double a, b;
    } kTwiceDiffers[] = {
        {0x1.a63a64bb1567fp+0, 0x1.15f6db030b4e5p+0},
        {0x1.aa413c57852bfp+0, 0x1.db8f7944f1757p+0},
    };
    for (const auto& c : kTwiceDiffers) {
        // Volatile makes the division happen at run time; folded by the compiler, it would not
        // exercise the processor's own rounding.
        volatile double a = c.a, b = c.b;
        const double q = a / b;
        EXPECT_TRUE(nearestQuotient(c.a, c.b, q)) << std::hexfloat << c.a << " / " << c.b << " gave " << q;
    }
    // And state values over moduli of every size, as the report divides them.
    std::mt19937_64 random(2450);
    std::uniform_real_distribution<double> unit(0, 1);
    int wrong = 0;
    for (int i = 0; i < 1000000; ++i) {
        // The exponent runs from -20 to 99, since unit * 120 is cut to 0..119 before 20 is taken
        // off, so M spans about 2^-20 to 2^100.
        volatile double M = std::ldexp(1 + unit(random), static_cast<int>(unit(random) * 120) - 20);
        volatile double X = std::floor(unit(random) * M);
        const double q = X / M;
        // X = 0 is left out because its neighbours are the smallest subnormals: times an M of 0.5
        // or less they round to 0, and the strict comparison would reject a correct quotient.
        if (X != 0 && !nearestQuotient(X, M, q)) ++wrong;
    }
    EXPECT_EQ(0, wrong) << "quotients rounded twice";
}

const std::string kData = QV_TEST_DATA;
const std::string kTime = "09:05:17";
const std::string kDate = "12-21-1992";

using Values = std::function<void(double&, double&, double&)>;

// The two layouts as the number stream output command drives them.
std::string paginated(double N, const Values& next) {
    std::ostringstream out;
    const double P = reportPageCount(N);
    writePaginatedTitle(out, P, kTime, kDate);
    writePageHeading(out, 1);
    double x, y, z;
    // Page one has 58 number lines and later pages 60 because the title takes two lines: 2 + 1 +
    // 58 and 1 + 60 both make 61 before the form feed. The comma operator finishes next before x,
    // y and z are read.
    for (int i = 0; i < 58; ++i) next(x, y, z), writeNumberLine(out, x, y, z);
    endPage(out);
    for (double p = 2; p <= P; ++p) {
        writePageHeading(out, p);
        for (int i = 0; i < 60; ++i) next(x, y, z), writeNumberLine(out, x, y, z);
        endPage(out);
    }
    return out.str();
}

std::string continuous(double N, const Values& next) {
    std::ostringstream out;
    writeContinuousTitle(out, N, kTime, kDate);
    double x, y, z;
    // A fractional N counts by its whole part: 10.5 gives 10 lines, while 0 or a negative N gives
    // none.
    for (double i = 1; i <= N; ++i) next(x, y, z), writeNumberLine(out, x, y, z);
    return out.str();
}

Values constantValues(double v) {
    return [v](double& x, double& y, double& z) { x = y = z = v; };
}

std::size_t count(const std::string& s, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

TEST(ReportPageCount, RoundThenDivideTowardsZero) {
    struct Case {
        double N, P;
    };
    const Case cases[] = {
        {500, 8}, {520, 9}, {29, 1}, {88, 1}, {89, 2}, {28, 0}, {0, 0},
        {28.5, 1},    // 59.5 is a half: to the even 60
        {27.5, 0},    // 58.5 to the even 58
        {29.5, 1},    // 60.5 to 60
        {-31, 0},     // 0
        {-100, -1},   // -69 \ 60 is -1, towards zero
        {-90.5, -1},  // -59.5 to -60
        {-89.5, 0},   // -58.5 to -58
        {3599.0 * 60 - 31, 3599},
        {3599.0 * 60 - 32, 3598},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.N);
        EXPECT_EQ(c.P, reportPageCount(c.N));
    }
}

TEST(ReportLines, HeadingsAndNumberLines) {
    std::ostringstream out;
    writePaginatedTitle(out, 8, kTime, kDate);
    writePageHeading(out, 1);
    writePageHeading(out, 2);
    writePageHeading(out, 10);
    writeNumberLine(out, 0, 0.25, 1);
    // A minus sign uses up the single place before the point, so -0.25 loses its leading zero, and
    // a negative value that rounds to zero keeps its sign. In the next line -1 needs two places
    // and gets the % overflow mark.
    writeNumberLine(out, -0.25, 0.99999999996, -0.00000000001);
    writeNumberLine(out, -1, 0.5, 0.5);
    endPage(out);
    EXPECT_EQ(
        " Following Are 8 Pages Of Triplet Pseudorandom Numbers \r\n"
        " Output By Quenvarlith At 09:05:17 On 12-21-1992\r\n"
        "      Raw X         Raw Y         Raw Z     Page # 1\r\n"
        "      Raw X         Raw Y         Raw Z     Page # 2 \r\n"
        "      Raw X         Raw Y         Raw Z     Page # 10 \r\n"
        "  0.0000000000  0.2500000000  1.0000000000\r\n"
        "  -.2500000000  1.0000000000  -.0000000000\r\n"
        "  %-1.0000000000  0.5000000000  0.5000000000\r\n"
        "\f",
        out.str());

    std::ostringstream c;
    writeContinuousTitle(c, 10.5, kTime, kDate);
    EXPECT_EQ(
        " Following Are 10.5 Triplet Pseudorandom Numbers Output By Quenvarlith\r\n"
        " At 09:05:17 On 12-21-1992\r\n"
        "      Raw X         Raw Y         Raw Z    \r\n"
        " ==========================================\r\n",
        c.str());
}

TEST(ReportLayouts, PageAndLineCounts) {
    struct Case {
        double N;
        std::size_t pages, numberLines;
    };
    // Number lines are 58 + 60 * (pages - 1): 8 pages give 58 + 420 = 478.
    const Case cases[] = {{500, 8, 478}, {520, 9, 538}, {88, 1, 58}, {89, 2, 118}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.N);
        const std::string file = paginated(c.N, constantValues(0.5));
        EXPECT_EQ(c.pages, count(file, "\f"));
        EXPECT_EQ(c.numberLines, count(file, "  0.5000000000  0.5000000000  0.5000000000\r\n"));
        EXPECT_EQ('\f', file.back());
        EXPECT_EQ(c.pages, count(file, "Page #"));
    }
    EXPECT_EQ(10u, count(continuous(10.5, constantValues(0.5)), "0.5000000000\r\n"));
    // The four line ends belong to the title, the column heading and the rule, so no number line
    // was written.
    EXPECT_EQ(4u, count(continuous(0, constantValues(0.5)), "\r\n"));
    EXPECT_EQ(4u, count(continuous(-3, constantValues(0.5)), "\r\n"));
}

TEST(ReportLayouts, PageCountBelowOneStatesItAndWritesPageOneInFull) {
    const std::string file = paginated(5, constantValues(0.5));
    EXPECT_EQ(0, file.find(" Following Are 0 Pages Of Triplet Pseudorandom Numbers \r\n"));
    EXPECT_EQ(58u, count(file, "0.5000000000\r\n"));
    EXPECT_EQ(1u, count(file, "\f"));
    const std::string negative = paginated(-200, constantValues(0.5));
    EXPECT_EQ(0, negative.find(" Following Are-2 Pages Of"));
    EXPECT_EQ(58u, count(negative, "0.5000000000\r\n"));
}

TEST(ReportVectors, BothLayoutsByteForByte) {
    const test::Json manifest = test::readJsonFile(kData + "/reports/manifest.json");
    const test::Json& k = manifest["key_set"];
    const KeySet keys = test::keySetFrom(k);
    ASSERT_EQ(kTime, manifest["time"].str());
    ASSERT_EQ(kDate, manifest["date"].str());

    for (const auto& [name, entry] : manifest["files"].members) {
        SCOPED_TRACE(name);
        // Each file starts from a fresh state, loaded and then warmed up twice in that order; a
        // state carried over from the previous file would shift the whole stream.
        GeneratorState state;
        loadKeys(state, keys);
        warmUp(state);  // the main menu's
        warmUp(state);  // the command's
        const Values next = [&state](double& x, double& y, double& z) {
            step(state);
            x = state.X / state.M;
            y = state.Y / state.M;
            z = state.Z / state.M;
        };
        const double N = entry["N"].number();
        const std::string file = entry["layout"].str() == "paginated" ? paginated(N, next) : continuous(N, next);
        if (entry.has("P")) {
            EXPECT_EQ(entry["P"].number(), reportPageCount(N));
        }
        EXPECT_EQ("", test::firstDifference(test::fileBytes(kData + "/reports/" + name), file));
    }
}

}  // namespace
}  // namespace qv
