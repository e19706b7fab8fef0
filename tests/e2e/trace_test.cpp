// Whole runs of bulks that hold a trace of one component, judged against the equilibrium worked
// out here. The system is that of the pseudosection cases: ideal garnet (py-alm on three X
// sites), ideal olivine (fo-fa on two M sites), spinel, enstatite and quartz in
// SiO2-Al2O3-MgO-FeO. At given P and T the Fe-Mg split between garnet and olivine follows from
// the exchange reaction py + 1.5 fa = alm + 1.5 fo, and with spinel also from
// py + fo = 2 en + sp; the amounts of the phases follow from the bulk by mass balance. Every
// printed composition and mode must be the equilibrium's to its printed digits, whatever the
// size of the trace, and a bulk the phases cannot hold must give no result at all.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/dataset62.hpp"
#include "e2e/wholerun.hpp"
#include "support/fakes.hpp"
#include "support/near.hpp"
#include "support/oracles.hpp"

namespace fs = std::filesystem;

namespace {

using qv::real;
using qv::test::Dataset62;

constexpr real rgas = 0.0083144L;  // kJ/K/mol

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

// Half a unit of the last printed digit of a number as printed, fixed ("0.4255") or with an
// exponent ("4.433e-7").
real halfunit(const std::string& printed) {
    const std::size_t e = printed.find_first_of("eE");
    const std::string mantissa = printed.substr(0, e);
    const std::size_t dot = mantissa.find('.');
    const int decimals = dot == std::string::npos ? 0 : static_cast<int>(mantissa.size() - dot - 1);
    const int exponent = e == std::string::npos ? 0 : std::stoi(printed.substr(e + 1));
    return 0.5L * std::pow(10.0L, exponent - decimals);
}

// Read once, in a folder of its own that holds the dataset while it is read.
Dataset62& dataset() {
    static Dataset62 ds = [] {
        const qv::test::TempDir here;
        fs::copy_file(fs::path(QV_E2E_INPUTS) / "qv-ds62.txt", here.path() / "qv-ds62.txt");
        return Dataset62();
    }();
    return ds;
}

// A whole run of case `base` with its bulk amounts replaced by `amounts`; the screen.
std::string runwithbulk(const std::string& base, const std::string& script,
                        const std::string& amounts) {
    qv::test::TempDir work;
    for (auto [name, text] : qv::test::caseinputs(base)) {
        if (name == script) {
            const std::size_t at = text.find("\nbulk ", text.find("\nbulk ") + 1);
            EXPECT_NE(at, std::string::npos) << "no bulk amounts in " << name;
            const std::size_t end = text.find('\n', at + 1);
            text = text.substr(0, at) + "\nbulk " + amounts + text.substr(end);
        }
        std::ofstream(work.path() / name, std::ios::binary) << text;
    }
    const qv::test::RunEnd end =
        qv::test::runprogram(QV_PROGRAM, work.path(), "stdin.txt", "screen.out");
    EXPECT_TRUE(end.ended && end.exitcode == 0) << qv::test::readfile(work.path() / "screen.out");
    return qv::test::readfile(work.path() / "screen.out");
}

// The result tables of a screen: each P-T row (P, T and the composition variables, by heading)
// with the mode row after it (by phase).
struct Point {
    std::map<std::string, std::string> x;
    std::map<std::string, std::string> mode;
};
std::vector<Point> points(const std::string& screen) {
    std::vector<Point> out;
    std::istringstream in(screen);
    std::vector<std::string> heading;
    std::vector<std::string> modeheading;
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> w = words(line);
        if (w.empty()) continue;
        if (w[0] == "P(kbar)") {
            heading = w;
        } else if (w[0] == "mode") {
            modeheading = std::vector<std::string>(w.begin() + 1, w.end());
        } else if (!heading.empty() && w.size() >= heading.size()) {
            Point pt;
            for (std::size_t k = 0; k < heading.size(); ++k) pt.x[heading[k]] = w[k];
            out.push_back(pt);
            heading.clear();
        } else if (!modeheading.empty() && !out.empty() && w.size() >= modeheading.size()) {
            for (std::size_t k = 0; k < modeheading.size(); ++k) {
                out.back().mode[modeheading[k]] = w[k];
            }
            modeheading.clear();
        }
    }
    return out;
}

// Oxide amounts (SiO2, Al2O3, MgO, FeO) of a formula unit, and its atoms.
using Oxides = std::vector<real>;
const Oxides oxideatoms = {3, 5, 2, 2};
real atoms(const Oxides& c) {
    real a = 0;
    for (std::size_t k = 0; k < c.size(); ++k) a += c[k] * oxideatoms[k];
    return a;
}
Oxides garnet(real x) {
    return {3, 1, 3 * (1 - x), 3 * x};
}
Oxides olivine(real x) {
    return {1, 0, 2 * (1 - x), 2 * x};
}
const Oxides spinel = {0, 1, 1, 0};
const Oxides quartz = {1, 0, 0, 0};
const Oxides enstatite = {2, 0, 2, 0};

// Fe/(Fe+Mg) of garnet in exchange equilibrium with olivine of x(ol): ideal mixing on the sites
// gives 3 ln(x(g)/(1 - x(g))) - 3 ln(x(ol)/(1 - x(ol))) = -dG / RT for py + 1.5 fa = alm + 1.5 fo.
real exchangedgarnet(Dataset62& d, real p, real t, real xol) {
    const real dg =
        d.g("alm", p, t) + 1.5L * d.g("fo", p, t) - d.g("py", p, t) - 1.5L * d.g("fa", p, t);
    const real r = xol / (1 - xol) * std::exp(-dg / (3 * rgas * t));
    return r / (1 + r);
}

// The modes (one-atom basis) of phases of the compositions `c` holding `bulk`, from the balances
// of the first c.size() components (the others hold by the phases' equilibrium); empty when the
// phases cannot hold the bulk (a negative amount).
std::vector<real> modesof(const std::vector<Oxides>& c, const Oxides& bulk) {
    const std::size_t n = c.size();
    qv::test::Mat m(n, std::vector<real>(n));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) m[i][j] = c[j][i];
    }
    const std::vector<real> amounts =
        qv::test::solve(m, std::vector<real>(bulk.begin(), bulk.begin() + static_cast<long>(n)));
    std::vector<real> modes;
    real total = 0;
    for (std::size_t j = 0; j < n; ++j) {
        if (amounts[j] < 0) return {};
        modes.push_back(amounts[j] * atoms(c[j]));
        total += modes.back();
    }
    for (real& mode : modes) mode /= total;
    return modes;
}

void expectprinted(const std::string& printed, real exact, const std::string& what) {
    ASSERT_FALSE(printed.empty()) << what << " not printed";
    EXPECT_ABS_NEAR(std::stold(printed), exact, halfunit(printed)) << what << " = " << printed;
}

const std::vector<std::string> traces = {"0.01", "0.0001", "0.000001", "0.00000001"};

// Garnet, olivine and enstatite with modes among the unknowns of the solve (m1-pseudo-modes) at
// 20 kbar and 1000-1200 C, with each component in turn a trace. Al2O3 is in garnet alone, so the
// amounts of the three phases follow from the bulk directly, and the Fe-Mg split from the
// exchange with the FeO balance. A trace of SiO2 or MgO leaves no bulk the three can hold.
TEST(TraceBulks, ModesAndCompositionsOfASolveWithModesAreTheEquilibriums) {
    Dataset62& d = dataset();
    for (int comp = 0; comp < 4; ++comp) {
        for (const std::string& trace : traces) {
            std::vector<std::string> amount = {"40", "5", "45", "10"};
            amount[static_cast<std::size_t>(comp)] = trace;
            const std::string bulktext =
                amount[0] + " " + amount[1] + " " + amount[2] + " " + amount[3];
            SCOPED_TRACE("bulk " + bulktext);
            Oxides b;
            for (const std::string& a : amount) b.push_back(std::stold(a));
            const std::vector<Point> pts =
                points(runwithbulk("m1-pseudo-modes", "qv-pseudo.txt", bulktext));
            // moles of formula: Al2O3 in garnet alone, then SiO2 and MgO + FeO
            const real ng = b[1];
            const real nol = b[2] + b[3] - b[0];
            const real nen = (b[0] - 3 * ng - nol) / 2;
            if (nol < 0 || nen < 0) {
                EXPECT_TRUE(pts.empty()) << "a bulk that garnet, olivine and enstatite cannot hold";
                continue;
            }
            ASSERT_EQ(pts.size(), 3u);
            for (const Point& pt : pts) {
                const real p = std::stold(pt.x.at("P(kbar)"));
                const real t = std::stold(pt.x.at("T(\xA1"
                                                  "C)")) +
                               273.15L;
                SCOPED_TRACE("at T = " + pt.x.at("T(\xA1"
                                                 "C)"));
                // the FeO balance, in ln x(ol) for traces down to 1e-10 and below
                const auto feo = [&](real lnx) {
                    const real xol = std::exp(lnx);
                    return 3 * ng * exchangedgarnet(d, p, t, xol) + 2 * nol * xol - b[3];
                };
                const real xol = std::exp(qv::test::bisect(feo, -60, std::log(0.999999L)));
                const real xg = exchangedgarnet(d, p, t, xol);
                expectprinted(pt.x.at("x(g)"), xg, "x(g)");
                expectprinted(pt.x.at("x(ol)"), xol, "x(ol)");
                const std::vector<real> m = modesof({garnet(xg), olivine(xol), enstatite}, b);
                ASSERT_EQ(m.size(), 3u);
                expectprinted(pt.mode.at("g"), m[0], "mode of g");
                expectprinted(pt.mode.at("ol"), m[1], "mode of ol");
                expectprinted(pt.mode.at("en"), m[2], "mode of en");
            }
        }
    }
}

// The minimisation at one point (m1-dogmin-point: 5 kbar, 1100 C) with a trace of FeO or Al2O3.
// With FeO a trace, garnet and olivine hold it beside spinel and enstatite: py + fo = 2 en + sp
// fixes a(py) a(fo), the exchange the split, and the four phases hold the bulk with modes of
// the trace's size. With Al2O3 a trace, garnet holds it beside olivine, enstatite and quartz:
// fo + q = en fixes a(fo). Every printed composition and mode of the winner must be that
// equilibrium's. A trace of SiO2 or MgO leaves no assemblage of these phases that holds the
// bulk: the minimisation must find none.
TEST(TraceBulks, MinimisationWinnerIsTheAssemblageThatHoldsTheBulk) {
    Dataset62& d = dataset();
    const real p = 5;
    const real t = 1100 + 273.15L;
    const auto lnactivities = [&](const std::string& reaction) {
        if (reaction == "sp") {  // ln(a(py) a(fo)) of py + fo = 2 en + sp
            return (2 * d.g("en", p, t) + d.g("sp", p, t) - d.g("py", p, t) - d.g("fo", p, t)) /
                   (rgas * t);
        }
        return (d.g("en", p, t) - d.g("fo", p, t) - d.g("q", p, t)) / (rgas * t);  // ln a(fo)
    };
    struct Case {
        int comp;
        std::vector<std::string> traces;
        std::string winner;  // as the screen names it; empty for none
    };
    const std::vector<Case> cases = {
        {3, {"0.01", "0.00012345", "0.00001", "0.000001", "0.00000001"}, "g ol sp en"},
        {1, {"0.01", "0.0001", "0.00000001"}, "g ol en q"},
        {0, {"0.0001"}, ""},
        {2, {"0.0001"}, ""}};
    for (const Case& c : cases) {
        for (const std::string& trace : c.traces) {
            std::vector<std::string> amount = {"40", "5", "45", "10"};
            amount[static_cast<std::size_t>(c.comp)] = trace;
            const std::string bulktext =
                amount[0] + " " + amount[1] + " " + amount[2] + " " + amount[3];
            SCOPED_TRACE("bulk " + bulktext);
            Oxides b;
            for (const std::string& a : amount) b.push_back(std::stold(a));
            const std::string screen = runwithbulk("m1-dogmin-point", "qv-dogmin.txt", bulktext);
            if (c.winner.empty()) {
                EXPECT_NE(screen.find("Gibbs energy minimisation found no assemblage"),
                          std::string::npos)
                    << screen;
                continue;
            }
            ASSERT_NE(screen.find("Gibbs energy minimisation gives the divariant assemblage " +
                                  c.winner + " \n"),
                      std::string::npos)
                << screen;
            const std::vector<Point> pts =
                points(screen.substr(screen.find("Gibbs energy minimisation gives")));
            ASSERT_FALSE(pts.empty());
            const Point& pt = pts.front();
            const bool withsp = c.winner == "g ol sp en";
            const real lna = lnactivities(withsp ? "sp" : "q");
            const auto balance = [&](real lnx) {
                const real xol = std::exp(lnx);
                const real fo = 2 * std::log1p(-xol);
                return (withsp ? 3 * std::log1p(-exchangedgarnet(d, p, t, xol)) + fo : fo) - lna;
            };
            const real xol = std::exp(qv::test::bisect(balance, -60, std::log(0.999999L)));
            const real xg = exchangedgarnet(d, p, t, xol);
            expectprinted(pt.x.at("x(g)"), xg, "x(g)");
            expectprinted(pt.x.at("x(ol)"), xol, "x(ol)");
            const std::vector<real> m =
                withsp ? modesof({garnet(xg), olivine(xol), spinel, enstatite}, b)
                       : modesof({garnet(xg), olivine(xol), enstatite, quartz}, b);
            ASSERT_EQ(m.size(), 4u) << "the winner cannot hold the bulk";
            const std::vector<std::string> names =
                withsp ? std::vector<std::string>{"g", "ol", "sp", "en"}
                       : std::vector<std::string>{"g", "ol", "en", "q"};
            for (std::size_t k = 0; k < names.size(); ++k) {
                expectprinted(pt.mode.at(names[k]), m[k], "mode of " + names[k]);
            }
        }
    }
}

}  // namespace
