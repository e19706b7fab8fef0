// Whole runs of the bundled examples (examples/), made as tools/run-example makes them: the files
// of examples/ copied to a fresh folder, the preferences' scriptfile line set to the example's
// script, and the program run there with nothing typed (the scripts answer every question and
// hold "autoexit"). The results are judged against values worked out here: the pseudosection's
// modes and compositions against the mass balance of the script's bulk, its garnet and olivine
// compositions against their Fe-Mg exchange equilibrium, and the GASP line's P against the
// reaction's equilibrium, each found here by bisection from the dataset's end-member G. A change
// of examples/ that spoils either example fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/dataset62.hpp"
#include "e2e/wholerun.hpp"
#include "model/dataset.hpp"
#include "model/run.hpp"
#include "support/fakes.hpp"
#include "support/near.hpp"
#include "support/oracles.hpp"
#include "thermo/gem.hpp"

namespace fs = std::filesystem;

namespace {

using qv::real;
using qv::test::Dataset62;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line.substr(0, line.find('%')));
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

std::vector<std::string> lines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The words after `key` on each script line that begins with it, comments left out.
std::vector<std::vector<std::string>> keylines(const std::string& script, const std::string& key) {
    std::vector<std::vector<std::string>> found;
    for (const std::string& line : lines(script)) {
        std::vector<std::string> w = words(line);
        if (!w.empty() && w[0] == key) found.emplace_back(w.begin() + 1, w.end());
    }
    return found;
}

// Half a unit of the last printed decimal of a number as printed.
real halfunit(const std::string& printed) {
    const std::size_t dot = printed.find('.');
    const int decimals = dot == std::string::npos ? 0 : static_cast<int>(printed.size() - dot - 1);
    return 0.5L * std::pow(10.0L, -decimals);
}

// The temperatures of a "calcT from to step" line.
std::vector<real> temperatures(const std::vector<std::string>& calct) {
    std::vector<real> ts;
    const real from = std::stold(calct.at(0));
    const real to = std::stold(calct.at(1));
    const real step = std::stold(calct.at(2));
    const int n = static_cast<int>(std::floor((to - from) / step + 1e-3L));
    for (int i = 0; i <= n; ++i) ts.push_back(from + step * i);
    return ts;
}

// A run of one example script in a fresh copy of examples/; the copy stays the working folder
// for the life of the object.
struct ExampleRun {
    explicit ExampleRun(const std::string& script) {
        for (const auto& e : fs::directory_iterator(QV_EXAMPLES)) {
            fs::copy(e.path(), dir.path() / e.path().filename(), fs::copy_options::recursive);
        }
        // tools/run-example: sed "s/^scriptfile .*/scriptfile  <s>   % the script qv-<s>.txt/"
        std::string prefs;
        for (const std::string& line : lines(slurp(dir.path() / "qv-prefs.txt"))) {
            if (line.rfind("scriptfile ", 0) == 0) {
                prefs += "scriptfile  " + script + "   % the script qv-" + script + ".txt\n";
                ++scriptlines;
            } else {
                prefs += line + "\n";
            }
        }
        std::ofstream(dir.path() / "qv-prefs.txt", std::ios::binary) << prefs;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            inputs[e.path().filename().string()] = slurp(e.path());
        }
        // no input, and what it prints kept, as a console run would
        const qv::test::RunEnd end = qv::test::runprogram(QV_PROGRAM, dir.path(), "", "screen.out");
        ended = end.ended;
        exitcode = end.exitcode;
        screen = slurp(dir.path() / "screen.out");
    }

    // The files the run wrote, and a failure for each input it changed or deleted.
    std::set<std::string> written() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            const std::string name = e.path().filename().string();
            if (name != "screen.out" && inputs.count(name) == 0) names.insert(name);
        }
        for (const auto& [name, text] : inputs) {
            EXPECT_TRUE(slurp(dir.path() / name) == text) << "the run changed or deleted " << name;
        }
        return names;
    }

    // Each block of the detailed results: its position line (P and T as printed) and the words
    // of its lines.
    struct Block {
        std::string p, t;
        std::vector<std::vector<std::string>> rows;
    };
    std::vector<Block> icblocks(const std::string& script) const {
        std::vector<Block> blocks;
        for (const std::string& line : lines(slurp(dir.path() / ("qv-" + script + "-ic.txt")))) {
            const std::size_t open = line.find('{');
            const std::size_t comma = line.find(',', open);
            const std::size_t close = line.find('}', open);
            if (open != std::string::npos && comma != std::string::npos &&
                close != std::string::npos && line.find("kbar/C") != std::string::npos) {
                blocks.push_back({words(line.substr(open + 1, comma - open - 1)).at(0),
                                  words(line.substr(comma + 1, close - comma - 1)).at(0),
                                  {}});
            } else if (!blocks.empty()) {
                blocks.back().rows.push_back(words(line));
            }
        }
        return blocks;
    }

    // The words of the row after the first row equal to `heading` in a block.
    static std::vector<std::string> after(const Block& b, const std::vector<std::string>& heading) {
        for (std::size_t i = 0; i + 1 < b.rows.size(); ++i) {
            if (b.rows[i] == heading) return b.rows[i + 1];
        }
        ADD_FAILURE() << "no row after the heading " << testing::PrintToString(heading);
        return {};
    }

    qv::test::TempDir dir;
    std::map<std::string, std::string> inputs;  // name -> contents before the run
    int scriptlines = 0;                        // prefs lines set to the script
    bool ended = false;
    int exitcode = -1;
    std::string screen;
};

// The files a calculation with script qv-<s>.txt leaves beside its inputs, as the README lists
// them for the pseudosection.
std::set<std::string> resultfiles(const std::string& s) {
    return {"qv-log.txt",          "qv-" + s + "-o.txt",  "qv-" + s + "-ic.txt",
            "qv-" + s + "-it.txt", "qv-" + s + "-vx.txt", "qv-" + s + ".csv",
            "qv-" + s + "-2.csv"};
}

void expectcleanend(const ExampleRun& run, const std::string& script) {
    EXPECT_EQ(run.scriptlines, 1) << "the scriptfile lines of examples/qv-prefs.txt";
    ASSERT_TRUE(run.ended) << "the program did not end by itself within " << qv::test::wholerunlimit
                           << " s";
    EXPECT_EQ(run.exitcode, 0) << run.screen;
    EXPECT_EQ(run.screen.find("shouldn't have happened"), std::string::npos) << run.screen;
    EXPECT_NE(
        run.screen.find("with axfile qv-ax" + script + ".txt and scriptfile qv-" + script + ".txt"),
        std::string::npos)
        << run.screen;
    EXPECT_EQ(run.written(), resultfiles(script));
}

// The oxides of the pseudosection's system with the atoms of their formulae (cations plus
// oxygens), and the end-members' formulae in them (Holland & Powell 2011): pyrope Mg3Al2Si3O12,
// almandine Fe3Al2Si3O12, forsterite Mg2SiO4, fayalite Fe2SiO4, enstatite Mg2Si2O6.
const std::map<std::string, real> oxideatoms = {{"SiO2", 3}, {"Al2O3", 5}, {"MgO", 2}, {"FeO", 2}};
using Oxides = std::map<std::string, real>;
const Oxides py = {{"SiO2", 3}, {"Al2O3", 1}, {"MgO", 3}};
const Oxides alm = {{"SiO2", 3}, {"Al2O3", 1}, {"FeO", 3}};
const Oxides fo = {{"SiO2", 1}, {"MgO", 2}};
const Oxides fa = {{"SiO2", 1}, {"FeO", 2}};
const Oxides en = {{"SiO2", 2}, {"MgO", 2}};

// One formula unit of a binary solution with proportion x of its second end-member.
Oxides mix(const Oxides& first, const Oxides& second, real x) {
    Oxides c;
    for (const auto& [oxide, n] : first) c[oxide] += (1 - x) * n;
    for (const auto& [oxide, n] : second) c[oxide] += x * n;
    return c;
}

real atoms(const Oxides& c) {
    real a = 0;
    for (const auto& [oxide, n] : c) a += n * oxideatoms.at(oxide);
    return a;
}

// The pseudosection of examples/qv-pseudo.txt: at each point the printed modes (proportions on
// a one-atom basis) of garnet, olivine and enstatite with the printed x(g) = Fe/(Fe+Mg) of
// garnet and x(ol) of olivine must give back the script's bulk, in moles of oxide per atom of
// rock (the bulk over the sum of its amounts times their oxides' atoms), to within what the
// rounding of the five printed numbers can move it.
TEST(BundledExamples, PseudosectionModesAndCompositionsHoldTheBulk) {
    const std::string script = slurp(fs::path(QV_EXAMPLES) / "qv-pseudo.txt");
    const auto bulklines = keylines(script, "bulk");
    ASSERT_EQ(bulklines.size(), 2u) << "the bulk's components and amounts";
    const std::vector<std::string>& oxides = bulklines[0];
    ASSERT_EQ(bulklines[1].size(), oxides.size());
    std::map<std::string, real> perAtom;
    real rockatoms = 0;
    for (std::size_t k = 0; k < oxides.size(); ++k) {
        ASSERT_EQ(oxideatoms.count(oxides[k]), 1u) << oxides[k] << " is not of this system";
        perAtom[oxides[k]] = std::stold(bulklines[1][k]);
        rockatoms += perAtom[oxides[k]] * oxideatoms.at(oxides[k]);
    }
    for (auto& [oxide, n] : perAtom) n /= rockatoms;
    const std::vector<real> ts = temperatures(keylines(script, "calcT").at(0));
    const real p = std::stold(keylines(script, "calcP").at(0).at(0));

    ExampleRun run("pseudo");
    expectcleanend(run, "pseudo");
    EXPECT_NE(run.screen.find("Copy the \"xyzguess\" block from the logfile"), std::string::npos);

    const auto blocks = run.icblocks("pseudo");
    ASSERT_EQ(blocks.size(), ts.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const ExampleRun::Block& b = blocks[i];
        SCOPED_TRACE("at " + b.p + " kbar, " + b.t + " C");
        EXPECT_ABS_NEAR(std::stold(b.p), p, halfunit(b.p));
        EXPECT_ABS_NEAR(std::stold(b.t), ts[i], halfunit(b.t));
        const std::vector<std::string> modes = ExampleRun::after(b, {"mode", "g", "ol", "en"});
        ASSERT_EQ(modes.size(), 4u);
        // the printed numbers: mode of g, ol, en, then x(g) and x(ol)
        const std::vector<std::string> printed = {modes[1], modes[2], modes[3],
                                                  ExampleRun::after(b, {"g", "x(g)"}).at(0),
                                                  ExampleRun::after(b, {"ol", "x(ol)"}).at(0)};
        std::vector<real> v;
        v.reserve(printed.size());
        for (const std::string& s : printed) v.push_back(std::stold(s));
        const auto rock = [](const std::vector<real>& u) {
            const Oxides phases[] = {mix(py, alm, u[3]), mix(fo, fa, u[4]), en};
            Oxides bulk;
            for (std::size_t k = 0; k < 3; ++k) {
                for (const auto& [oxide, n] : phases[k]) bulk[oxide] += u[k] / atoms(phases[k]) * n;
            }
            return bulk;
        };
        const Oxides got = rock(v);
        for (const std::string& oxide : oxides) {
            // how far the rounding of each printed number can move this oxide's amount
            real reach = 1e-12L;
            for (std::size_t j = 0; j < v.size(); ++j) {
                std::vector<real> up = v, down = v;
                const real h = 1e-6L;
                up[j] += h;
                down[j] -= h;
                const real slope = (rock(up)[oxide] - rock(down)[oxide]) / (2 * h);
                reach += std::fabs(slope) * halfunit(printed[j]);
            }
            EXPECT_ABS_NEAR(got.count(oxide) ? got.at(oxide) : 0, perAtom.at(oxide), reach)
                << oxide;
        }
    }
}

// The Fe-Mg split between garnet and olivine of examples/qv-pseudo.txt. With Al in garnet only
// and Mg and Fe shared, the bulk fixes the formula units of each phase (n(g) from Al2O3, n(ol)
// from the Si and Fe + Mg balances, n(en) from the rest) and the FeO balance ties x(ol) to x(g):
// 3 n(g) x(g) + 2 n(ol) x(ol) = FeO. Garnet mixes ideally on three X sites, olivine on two M
// sites, so the exchange py + 3/2 fa = alm + 3/2 fo is at equilibrium where
//   G(alm) + 3/2 G(fo) - G(py) - 3/2 G(fa) + 3 RT (ln(x(g) / (1 - x(g))) - ln(x(ol) / (1 - x(ol))))
// is 0, with the G of the run folder's dataset. x(g) is found here by bisection between 0 and the
// largest x(g) the FeO allows; the printed x(g) and x(ol) must be it to their printed precision,
// in the detailed results and on the screen.
TEST(BundledExamples, PseudosectionFeMgSplitIsTheExchangeEquilibrium) {
    const std::string script = slurp(fs::path(QV_EXAMPLES) / "qv-pseudo.txt");
    const auto bulklines = keylines(script, "bulk");
    ASSERT_EQ(bulklines.size(), 2u) << "the bulk's components and amounts";
    Oxides bulk;
    for (std::size_t k = 0; k < bulklines[0].size(); ++k) {
        bulk[bulklines[0][k]] = std::stold(bulklines[1].at(k));
    }
    // formula units of each phase: Al2O3 = n(g); SiO2 = 3 n(g) + n(ol) + 2 n(en);
    // MgO + FeO = 3 n(g) + 2 n(ol) + 2 n(en)
    const real ng = bulk["Al2O3"];
    const real nol = bulk["MgO"] + bulk["FeO"] - bulk["SiO2"];
    const real feo = bulk["FeO"];
    ASSERT_GT(ng, 0);
    ASSERT_GT(nol, 0);
    const auto xol = [&](real xg) { return (feo - 3 * ng * xg) / (2 * nol); };
    const real xgmax = std::min(1.0L, feo / (3 * ng));
    const std::vector<real> ts = temperatures(keylines(script, "calcT").at(0));
    const real p = std::stold(keylines(script, "calcP").at(0).at(0));

    ExampleRun run("pseudo");
    expectcleanend(run, "pseudo");
    const auto blocks = run.icblocks("pseudo");
    ASSERT_EQ(blocks.size(), ts.size());
    // the screen's rows of P, T, x(g) and x(ol)
    std::vector<std::vector<std::string>> table;
    const std::vector<std::string> screenlines = lines(run.screen);
    for (std::size_t i = 0; i + 1 < screenlines.size(); ++i) {
        // the degree sign is the byte 0xA1
        const std::vector<std::string> heading = {"P(kbar)",
                                                  "T(\xA1"
                                                  "C)",
                                                  "x(g)", "x(ol)"};
        if (words(screenlines[i]) == heading) {
            table.push_back(words(screenlines[i + 1]));
        }
    }
    ASSERT_EQ(table.size(), ts.size()) << run.screen;

    Dataset62 ds;
    constexpr real r = 0.0083144L;  // kJ/K/mol
    const auto logit = [](real x) { return std::log(x / (1 - x)); };
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const ExampleRun::Block& b = blocks[i];
        SCOPED_TRACE("at " + b.p + " kbar, " + b.t + " C");
        const real t = ts[i] + 273.15L;
        const real dg0 = ds.g("alm", p, t) + 1.5L * ds.g("fo", p, t) - ds.g("py", p, t) -
                         1.5L * ds.g("fa", p, t);
        const auto dg = [&](real xg) { return dg0 + 3 * r * t * (logit(xg) - logit(xol(xg))); };
        const real lo = 1e-12L;
        const real hi = xgmax * (1 - 1e-12L);
        ASSERT_LT(dg(lo) * dg(hi), 0) << "no exchange equilibrium";
        const real xg = qv::test::bisect(dg, lo, hi);
        const std::string icxg = ExampleRun::after(b, {"g", "x(g)"}).at(0);
        const std::string icxol = ExampleRun::after(b, {"ol", "x(ol)"}).at(0);
        EXPECT_ABS_NEAR(std::stold(icxg), xg, halfunit(icxg) + 1e-9L) << "x(g)";
        EXPECT_ABS_NEAR(std::stold(icxol), xol(xg), halfunit(icxol) + 1e-9L) << "x(ol)";
        ASSERT_EQ(table[i].size(), 4u);
        EXPECT_ABS_NEAR(std::stold(table[i][2]), xg, halfunit(table[i][2])) << "x(g) on the screen";
        EXPECT_ABS_NEAR(std::stold(table[i][3]), xol(xg), halfunit(table[i][3]))
            << "x(ol) on the screen";
    }
}

// The GASP line of examples/qv-example.txt: 3 an = gr + 2 ky + q with garnet and plagioclase
// at the script's isopleths. Ideal mixing on sites: a(gr) = x(Ca,X)^3 over garnet's three X
// sites with x(Ca,X) = z(g), and a(an) = x(Ca,A) = ca(pl) on plagioclase's one A site. At each
// printed T the P where G(gr) + 2 G(ky) + G(q) - 3 G(an) + RT ln(a(gr) / a(an)^3) = 0, found
// here by bisection, must be the printed P to its printed precision, in the detailed results and
// in the screen's table.
TEST(BundledExamples, GaspLineIsTheReactionsEquilibrium) {
    const std::string script = slurp(fs::path(QV_EXAMPLES) / "qv-example.txt");
    const auto isopleth = keylines(script, "isopleth").at(0);
    std::map<std::string, std::string> set;
    for (std::size_t k = 0; k + 1 < isopleth.size(); k += 2) set[isopleth[k]] = isopleth[k + 1];
    ASSERT_EQ(set.count("z(g)"), 1u);
    ASSERT_EQ(set.count("ca(pl)"), 1u);
    const real z = std::stold(set["z(g)"]);
    const real ca = std::stold(set["ca(pl)"]);
    const std::vector<real> ts = temperatures(keylines(script, "calcT").at(0));

    ExampleRun run("example");
    expectcleanend(run, "example");
    const auto blocks = run.icblocks("example");
    ASSERT_EQ(blocks.size(), ts.size());
    // the screen's table: P, T, z(g) and ca(pl) a row
    std::vector<std::vector<std::string>> table;
    bool intable = false;
    for (const std::string& line : lines(run.screen)) {
        const std::vector<std::string> w = words(line);
        if (!w.empty() && w[0] == "P(kbar)") {
            intable = true;
        } else if (intable && w.size() == 4 && std::isdigit(static_cast<unsigned char>(w[0][0]))) {
            table.push_back(w);
        } else {
            intable = false;
        }
    }
    ASSERT_EQ(table.size(), ts.size()) << run.screen;

    Dataset62 ds;
    constexpr real r = 0.0083144L;  // kJ/K/mol
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const ExampleRun::Block& b = blocks[i];
        SCOPED_TRACE("at " + b.p + " kbar, " + b.t + " C");
        EXPECT_ABS_NEAR(std::stold(b.t), ts[i], halfunit(b.t));
        for (const auto& [name, phase] : {std::pair<std::string, std::string>{"z(g)", "g"},
                                          std::pair<std::string, std::string>{"ca(pl)", "pl"}}) {
            const std::string x = ExampleRun::after(b, {phase, name}).at(0);
            EXPECT_ABS_NEAR(std::stold(x), std::stold(set[name]), halfunit(x)) << name;
        }
        const real t = std::stold(b.t) + 273.15L;
        const real lnk = 3 * std::log(z) - 3 * std::log(ca);
        const auto dg = [&](real p) {
            return ds.g("gr", p, t) + 2 * ds.g("ky", p, t) + ds.g("q", p, t) -
                   3 * ds.g("an", p, t) + r * t * lnk;
        };
        ASSERT_LT(dg(0.001L) * dg(50), 0) << "no equilibrium between 1 bar and 50 kbar";
        const real p = qv::test::bisect(dg, 0.001L, 50);
        EXPECT_ABS_NEAR(std::stold(b.p), p, halfunit(b.p));
        EXPECT_ABS_NEAR(std::stold(table[i][0]), p, halfunit(table[i][0])) << "on the screen";
        EXPECT_ABS_NEAR(std::stold(table[i][1]), ts[i], halfunit(table[i][1])) << "on the screen";
    }
}

}  // namespace
