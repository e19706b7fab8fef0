// T-x(CO2), P-x(CO2) and T-ln a diagrams on small systems whose solids and fluid species have
// Gibbs energies linear in P and T, so that each line is T(x) = dH / (dS - R sum(nu ln x)) (or
// P(x) at fixed T) in closed form.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/convert.hpp"
#include "reactiondiagram/diagramfixture.hpp"
#include "reactiondiagram/intersections.hpp"
#include "reactiondiagram/ptxtable.hpp"
#include "textio/channels.hpp"
#include "textio/numfmt.hpp"

namespace qv::test {
namespace {

std::string runall(DiagramFixture& f) {
    DiagramRun dr = f.run();
    FixtureLines fl(f);
    ReactionLines& lines = fl.lines;
    Diagram d{f.ts.ses, f.ds, dr, lines};
    ptxtable(d);
    intersections(d);
    return f.ts.console.output;
}

// Decarbonation A = B + CO2 and dehydration B = C + H2O meet at x(CO2) = 0.32, 800 K (P fixed
// at 2 kbar, no volumes); A = C + CO2 + H2O passes through the same point.
struct Carbonates : DiagramFixture {
    static constexpr real s1 = 0.15L, s2 = 0.12L;
    const real h1 = 800 * (s1 - rgas * std::log(0.32L));
    const real h2 = 800 * (s2 - rgas * std::log(0.68L));
    Carbonates() {
        setems({{"A", -500, 0.2L, 0},
                {"B", -500 + h1, 0.2L + s1, 0},
                {"C", -500 + h1 + h2, 0.2L + s1 + s2, 0},
                {"cd", 0, 0, 0},
                {"w", 0, 0, 0}});
        co2emno = 4;
        h2oemno = 5;
        addreaction({-1, 1, 0, 1, 0});
        addreaction({0, -1, 1, 0, 1});
        addreaction({-1, 0, 1, 1, 1});
        addcandidate({1, 2, 3});
        w.tformat = 0;
        w.twinlow = 573.15L;
        w.twinhigh = 973.15L;
        w.xwinlow = 0.05L;
        w.xwinhigh = 0.95L;
        grid(w.xvalues, w.nxvalues, 0.05L, 0.95L, 19);
        pcur = 2;
        tcur = 773.15L;
        xco2cur = 0.5L;
        xh2ocur = 0.5L;
        ds.mode = diagramtype::txcalc;
        ds.calcvariable = calcvariabletype::calctemperature;
        ds.othervariable = othervariabletype::fixedmolefractionCO2;
        ds.calcfindtype = findtype::findt;
    }
    real t1(real x) const { return h1 / (s1 - rgas * std::log(x)); }
    real t2(real x) const { return h2 / (s2 - rgas * std::log(1 - x)); }
    real t3(real x) const {
        return (h1 + h2) / (s1 + s2 - rgas * std::log(x) - rgas * std::log(1 - x));
    }
};

TEST(TxDiagram, LinesAndTheInvariantPointInClosedForm) {
    Carbonates f;
    const std::string out = runall(f);
    EXPECT_NE(out.find("\nTemperatures in the range 300 <-> 700\xA1"
                       "C;  for P = 2.0 kbar\n"
                       "uncertainties at or near x(CO2) = 0.5\n"),
              std::string::npos)
        << out;
    std::string row = "1     ";
    for (int16 k = 1; k <= 19; ++k) writetwin(f.w, 7, row, f.t1(f.w.xvalues[k]) - 273.15L);
    EXPECT_NE(out.find(row), std::string::npos) << row << "\n" << out;
    EXPECT_NE(out.find("T-x(CO2)  of intersections : P = 2.0 kbar\n"
                       "window : T 300 <-> 700\xA1"
                       "C; x(CO2) 0.05 <-> 0.95\n"
                       "----------------------------------------------------------\n"
                       "# stable intersection 1 involving A B C cd w\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("T = 527 \xA1"
                       "C , x(CO2) = 0.320\n"),
              std::string::npos)
        << out;
}

TEST(TxDiagram, SlopesAreTheStepOverTheChangeOfT) {
    Carbonates f;
    const std::string out = runall(f);
    // dx/dT over a step of 0.01 in x(CO2) (x(H2O) down by as much) from the point.
    const real x = 0.32L, step = 0.01L;
    const real s1 = step / (f.t1(x + step) - f.t1(x));
    const real s2 = step / (f.t2(x + step) - f.t2(x));
    const real s3 = step / (f.t3(x + step) - f.t3(x));
    for (const auto& [text, s] : {std::pair{"1)  A = B + cd", s1}, std::pair{"2)  B = C + w", s2},
                                  std::pair{"3)  A = C + cd + w", s3}}) {
        std::string tail;
        addreal(3, false, 10, tail, s);
        const std::size_t at = out.find(std::string(text) + " ");
        ASSERT_NE(at, std::string::npos) << text << "\n" << out;
        const std::size_t eol = out.find('\n', at);
        EXPECT_EQ(out.substr(eol - 10, 10), tail) << text << "\n" << out;
    }
}

// The same decarbonation and dehydration at 800 K as a P-x(CO2) section: the solids shrink by
// v1 and v2 as they give off the fluid (of no volume), so that each line is
// P(x) = 0.001 + (T dS - dH - RT sum(nu ln x)) / dV; the lines meet at x(CO2) = 0.32, 5 kbar.
struct CarbonatesAtT : DiagramFixture {
    static constexpr real t0 = 800, p0 = 5;
    static constexpr real s1 = 0.15L, s2 = 0.12L, v1 = 0.4L, v2 = 0.3L;
    const real h1 = t0 * (s1 - rgas * std::log(0.32L)) - (p0 - 0.001L) * v1;
    const real h2 = t0 * (s2 - rgas * std::log(0.68L)) - (p0 - 0.001L) * v2;
    CarbonatesAtT() {
        setems({{"A", -500, 0.2L, 5},
                {"B", -500 + h1, 0.2L + s1, 5 + v1},
                {"C", -500 + h1 + h2, 0.2L + s1 + s2, 5 + v1 + v2},
                {"cd", 0, 0, 0},
                {"w", 0, 0, 0}});
        co2emno = 4;
        h2oemno = 5;
        addreaction({-1, 1, 0, 1, 0});
        addreaction({0, -1, 1, 0, 1});
        addreaction({-1, 0, 1, 1, 1});
        addcandidate({1, 2, 3});
        w.pwinlow = 1;
        w.pwinhigh = 10;
        w.xwinlow = 0.05L;
        w.xwinhigh = 0.95L;
        grid(w.xvalues, w.nxvalues, 0.05L, 0.95L, 19);
        pcur = 3;
        tcur = t0;
        xco2cur = 0.5L;
        xh2ocur = 0.5L;
        ds.mode = diagramtype::pxcalc;
        ds.calcvariable = calcvariabletype::calcpressure;
        ds.othervariable = othervariabletype::fixedmolefractionCO2;
        ds.calcfindtype = findtype::findp;
    }
};

// The slope column of the invariant point against the line the diagram draws: the slope of
// each reaction through the two points of its line table on either side of the point. The
// column is a secant over the next 0.01 of x(CO2) from the point (at 0.32), the table's a
// secant over the cell 0.30 .. 0.35 around it: both are the slope dx/dT (dx/dP) of the line
// near the point, apart by the bend of the line within the cell (under 0.5% in these systems)
// and the column's three digits; a column off by a factor (twice the step) is far outside.
void expectslopesofthelines(DiagramFixture& f) {
    DiagramRun dr = f.run();
    FixtureLines fl(f);
    Diagram d{f.ts.ses, f.ds, dr, fl.lines};
    ptxtable(d);
    intersections(d);
    const std::string& out = f.ts.console.output;
    const std::size_t block = out.find("# stable intersection 1 ");
    ASSERT_NE(block, std::string::npos) << out;
    const int16 k = 6;  // x(CO2) 0.30, the cell 0.30 .. 0.35 holds the point
    ASSERT_EQ(f.w.xvalues[k], 0.30L);
    for (int16 i = 1; i <= 3; ++i) {
        const std::string text = cleanlabel(dr.rxntext[i]);
        const std::size_t at = out.find(text + "  ", block);
        ASSERT_NE(at, std::string::npos) << text << "\n" << out;
        const std::size_t eol = out.find('\n', at);
        const real printed = std::stold(out.substr(eol - 10, 10));
        const real y1 = lineroots(d, i, gridpoint(d, k)).x1;
        const real y2 = lineroots(d, i, gridpoint(d, narrow16(k + 1))).x1;
        const real line = (f.w.xvalues[k + 1] - f.w.xvalues[k]) / (y2 - y1);
        SCOPED_TRACE(text);
        EXPECT_REL_NEAR(printed, line, 0.01L);
    }
}

TEST(XCO2Sections, SlopeColumnIsTheSlopeOfEachLineThroughThePoint) {
    {
        SCOPED_TRACE("T-x(CO2)");
        Carbonates f;
        expectslopesofthelines(f);
    }
    {
        SCOPED_TRACE("P-x(CO2)");
        CarbonatesAtT f;
        expectslopesofthelines(f);
        // The point where the lines were made to meet, to the printed digits.
        EXPECT_NE(f.ts.console.output.find("P = 5.000 kbar, x(CO2) = 0.320\n"), std::string::npos)
            << f.ts.console.output;
    }
}

// A = B + L and B = C + L in the activity a(L) of L, which is in excess: the lines meet at
// ln a = -0.05 and 800 K, in the last cell of a list that ends at ln a = 0.
struct Hydrates : DiagramFixture {
    static constexpr real s0 = 0.1L;  // entropy of L
    static constexpr real s1 = 0.05L, s2 = 0;
    const real h1 = 800 * (s1 + s0 - rgas * -0.05L);
    const real h2 = 800 * (s2 + s0 - rgas * -0.05L);
    Hydrates() {
        setems({{"A", -500, 0.2L, 0},
                {"B", -500 + h1, 0.2L + s1, 0},
                {"C", -500 + h1 + h2, 0.2L + s1 + s2, 0},
                {"L", 0, s0, 0}},
               3);
        nexcess = 1;
        lnaemno = 4;
        lnaname = "L";
        lnasref = s0;
        addreaction({-1, 1, 0, 1});
        addreaction({0, -1, 1, 1});
        addreaction({-1, 0, 1, 2});
        addcandidate({1, 2, 3});
        w.tformat = 0;
        w.twinlow = 673.15L;
        w.twinhigh = 973.15L;
        w.lnawinlow = -2;
        w.lnawinhigh = 0;
        grid(w.lnavalues[diagramlna], w.nlnavalues[diagramlna], -2, 0, 21);
        pcur = 2;
        tcur = 773.15L;
        ds.mode = diagramtype::tlnacalc;
        ds.calcvariable = calcvariabletype::calctemperature;
        ds.othervariable = othervariabletype::fixedlnactivity;
        ds.calcfindtype = findtype::findt;
    }
    real t1(real lna) const { return h1 / (s1 + s0 - rgas * lna); }
    real t2(real lna) const { return h2 / (s2 + s0 - rgas * lna); }
};

TEST(TlnaDiagram, APointInTheLastCellOfAListEndingAtZero) {
    Hydrates f;
    const std::string out = runall(f);
    EXPECT_EQ(out.find("Thermodynamics of reactions"), std::string::npos);
    EXPECT_NE(out.find("uncertainties at or near ln a(L) -1.0\n"), std::string::npos) << out;
    std::string row = "2     ";
    for (int16 k = 1; k <= 21; k += 2) {
        writetwin(f.w, 9, row, f.t2(f.w.lnavalues[diagramlna][k]) - 273.15L);
    }
    EXPECT_NE(out.find(row), std::string::npos) << row << "\n" << out;
    EXPECT_NE(out.find("T-a(L)  of intersections : P = 2.0 kbar\n"
                       "window : T 400 <-> 700\xA1"
                       "C; ln a(L) -2.0 <-> 0\n"
                       "in excess : L \n"
                       "----------------------------------------------------------\n"
                       "# stable intersection 1 involving A B C + (L)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("T = 527 \xA1"
                       "C,ln a(L) = -0.05\n"),
              std::string::npos)
        << out;
    std::string slope;
    addreal(3, false, 10, slope, 0.01L / (f.t1(-0.04L) - f.t1(-0.05L)));
    EXPECT_NE(out.find(slope + "\n"), std::string::npos) << slope << "\n" << out;
}

TEST(TlnaDiagram, LogsToBaseTenScaleTheActivityTerm) {
    Hydrates f;
    f.script.setlogacb = controlboolean::yes;
    const std::string out = runall(f);
    // log a = ln a / ln 10 at the same point.
    const std::string expect =
        "T = 527 \xA1"
        "C,log a(L) = " +
        realfixstr(2, true, -0.05L / std::log(10.0L));
    EXPECT_NE(out.find(expect + "\n"), std::string::npos) << expect << "\n" << out;
}

}  // namespace
}  // namespace qv::test
