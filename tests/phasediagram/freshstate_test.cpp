// The state of a candidate that a phase diagram run keeps from one candidate to the next (the
// result, reaction lists and solver variables of `CalcWorkTables`): each candidate makes it anew
// in the memory of the last, its records made member by member. Whatever an earlier candidate
// wrote there must read as in a new record, and a candidate solved from such state must give
// the bits it gets from new tables.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "phasediagram/calculation.hpp"
#include "phasediagram/pdfixture.hpp"
#include "phasediagram/solve.hpp"

namespace qv::test {
namespace {

// Every entry set to a value that no new record holds.
template <class T>
void spoil(T& x) {
    if constexpr (std::is_same_v<T, std::string>) {
        x = "left by an earlier candidate";
    } else if constexpr (std::is_same_v<T, bool>) {
        x = !x;
    } else if constexpr (std::is_enum_v<T>) {
        x = static_cast<T>(static_cast<int>(x) + 1);
    } else if constexpr (std::is_arithmetic_v<T>) {
        x = static_cast<T>(x + 7);
    } else if constexpr (requires { x.a; }) {
        for (auto& e : x.a) spoil(e);
    } else {
        // a table whose entries are made as written: every entry of its capacity
        for (int i = 1; i <= T::capacity(); ++i) spoil(x[i]);
    }
}

template <class T>
bool same(const T& a, const T& b) {
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string>) {
        return a == b;
    } else if constexpr (requires { a.a; }) {
        for (std::size_t i = 0; i < a.a.size(); ++i) {
            if (!same(a.a[i], b.a[i])) return false;
        }
        return true;
    } else {
        for (int i = 1; i <= T::capacity(); ++i) {
            if (!same(a[i], b[i])) return false;
        }
        return true;
    }
}

// The members of one phase of a result, paired between two records.
template <class R, class F>
void phasemembers(R& a, R& b, F f) {
    f("name", a.name, b.name);
    f("solution", a.solution, b.solution);
    f("shown", a.shown, b.shown);
    f("table", a.table, b.table);
    f("nem", a.nem, b.nem);
    f("hasmode", a.hasmode, b.hasmode);
    f("x", a.x, b.x);
    f("p", a.p, b.p);
    f("act", a.act, b.act);
    f("idealact", a.idealact, b.idealact);
    f("gamma", a.gamma, b.gamma);
    f("sf", a.sf, b.sf);
    f("comp", a.comp, b.comp);
    f("mode", a.mode, b.mode);
    f("stepfactor", a.stepfactor, b.stepfactor);
    f("sdmode", a.sdmode, b.sdmode);
    f("props.comp", a.props.comp, b.props.comp);
    f("props.mode", a.props.mode, b.props.mode);
    f("props.factor", a.props.factor, b.props.factor);
    f("props.gem", a.props.gem, b.props.gem);
    f("props.rtlna", a.props.rtlna, b.props.rtlna);
    f("props.g", a.props.g, b.props.g);
}

// The members of the kept state that a candidate writes, paired between two sets of records.
template <class S, class L, class V, class F>
void statemembers(S& s1, S& s2, L& l1, L& l2, V& v1, V& v2, F f) {
    f("equilphases", s1.equilphases, s2.equilphases);
    f("xref.xnames", s1.xref.xnames, s2.xref.xnames);
    f("xref.xfree", s1.xref.xfree, s2.xref.xfree);
    f("xref.xscale", s1.xref.xscale, s2.xref.xscale);
    f("xref.ncalcphases", s1.xref.ncalcphases, s2.xref.ncalcphases);
    f("varvalues", s1.varvalues, s2.varvalues);
    f("varcalculated", s1.varcalculated, s2.varcalculated);
    f("calcstatus", s1.calcstatus, s2.calcstatus);
    f("stepno", s1.stepno, s2.stepno);
    f("ngood", s1.ngood, s2.ngood);
    f("rxntext", s1.rxntext, s2.rxntext);
    f("modefactorall", s1.modefactorall, s2.modefactorall);
    f("modefactorbulk", s1.modefactorbulk, s2.modefactorbulk);
    f("sdv.sd", s1.sdv.sd, s2.sdv.sd);
    f("sdv.b", s1.sdv.b, s2.sdv.b);
    f("nlestatus.jaccond", s1.nlestatus.jaccond, s2.nlestatus.jaccond);
    f("cur.p", s1.cur.p, s2.cur.p);
    f("cur.g", s1.cur.g, s2.cur.g);
    f("cur.compnames", s1.cur.compnames, s2.cur.compnames);
    f("cur.bulkpos", s1.cur.bulkpos, s2.cur.bulkpos);
    f("cur.nmodesteps", s1.cur.nmodesteps, s2.cur.nmodesteps);
    f("cur.nphases", s1.cur.nphases, s2.cur.nphases);
    f("cur.sys.g", s1.cur.sys.g, s2.cur.sys.g);
    f("cur.sys.density", s1.cur.sys.density, s2.cur.sys.density);
    f("cur.lna", s1.cur.lna, s2.cur.lna);
    f("rl.rxnlnk", l1.rxnlnk, l2.rxnlnk);
    f("rl.rxntext", l1.rxntext, l2.rxntext);
    f("rl.rdiv", l1.rdiv, l2.rdiv);
    f("rl.emlnavar", l1.emlnavar, l2.emlnavar);
    f("rl.labels", l1.labels, l2.labels);
    f("rl.rphasesets", l1.rphasesets, l2.rphasesets);
    f("rl.exclassemblages", l1.exclassemblages, l2.exclassemblages);
    f("rl.indpivot", l1.indpivot, l2.indpivot);
    f("vars.xvalue", v1.xvalue, v2.xvalue);
    f("vars.xfree", v1.xfree, v2.xfree);
    f("vars.xname", v1.xname, v2.xname);
    f("vars.xscale", v1.xscale, v2.xscale);
    f("vars.xlowacc", v1.xlowacc, v2.xlowacc);
    f("vars.nxvars", v1.nxvars, v2.nxvars);
    f("vars.modephi", v1.modephi, v2.modephi);
    f("vars.sftermphase", v1.sftermphase, v2.sftermphase);
}

// Every member above, and every phase of the result, as a candidate that wrote all of them
// leaves it.
void spoilkept(CalcWorkTables& kept) {
    SolveState& st = *kept.st;
    ReactionLists& rl = *kept.rl;
    NleVariables& v = *kept.vars;
    statemembers(st, st, rl, rl, v, v, [](const char*, auto& a, auto&) { spoil(a); });
    for (int k = 1; k <= maxresultphases; ++k) {
        ResultPhase& ph = st.cur.ph[k];
        phasemembers(ph, ph, [](const char*, auto& a, auto&) { spoil(a); });
    }
    v.varlimnum[3][2] = 4;
}

std::string pseudoax() {
    std::ifstream in(std::string(QV_TEST_DATA) + "/../e2e/inputs/qv-axpseudo.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// P, T, G and the phases of a result, with each phase's mode, G, first activity and proportion.
std::vector<real> summary(const Result& r) {
    std::vector<real> v{r.p, r.t, r.g, static_cast<real>(r.nphases), r.sys.g[1]};
    for (int k = 1; k <= r.nphases; ++k) {
        const ResultPhase& ph = r.ph[k];
        v.insert(v.end(), {ph.mode[1], ph.props.g, ph.act[1], ph.p[1]});
    }
    return v;
}

const std::string script =
    "axfile axgasp\nwith g ol sp en q\ninexcess yes\npseudosection yes\n"
    "bulk SiO2 Al2O3 MgO FeO\nbulk 40 5 45 10\ndogmin 1\nvarrange 2 3\nautoexit\n"
    "diagramPT 0.5 30 800 1400\ncalcTatP no\ncalcP 5\ncalcT 1100\n*\n";

TEST(FreshState, AKeptStateMadeAnewReadsAsANewOne) {
    CalcWorkTables kept;
    freshvalue(kept.st);
    freshvalue(kept.rl);
    freshvalue(kept.vars);
    spoilkept(kept);
    SolveState* const where = kept.st.get();
    freshvalue(kept.st);
    freshvalue(kept.rl);
    freshvalue(kept.vars);
    EXPECT_EQ(kept.st.get(), where);  // the same memory
    auto st = std::make_unique<SolveState>();
    auto rl = std::make_unique<ReactionLists>();
    auto v = std::make_unique<NleVariables>();
    statemembers(*kept.st, *st, *kept.rl, *rl, *kept.vars, *v,
                 [](const char* name, auto& a, auto& b) { EXPECT_TRUE(same(a, b)) << name; });
    EXPECT_EQ(kept.st->cur.ph.size(), 0);
    EXPECT_EQ(kept.vars->varlimnum.size(), 0);
    EXPECT_EQ(kept.st->rxn, nullptr);
    EXPECT_EQ(kept.st->rxntext, "????");
    EXPECT_EQ(kept.rl->rdiv[1], 1);
    // A phase of the new result, as the point makes it, holds nothing of the earlier ones.
    ResultPhase fresh{};
    for (int k = 1; k <= maxresultphases; ++k) {
        ResultPhase& ph = kept.st->cur.ph[k];
        phasemembers(ph, fresh, [&](const char* name, auto& a, auto& b) {
            EXPECT_TRUE(same(a, b)) << name << " of phase " << k;
        });
    }
}

TEST(FreshState, CandidatesSolveFromSpoiltKeptStateAsFromNewTables) {
    PdCase c(script, "", pseudoax());
    struct Seen {
        bemvector phases;
        std::vector<real> values;  // P, T, G, the solution vector, each phase's activities
        int16 variance = 0;
        bool modesinsolve = false;
        bool modesaftersolve = false;
        int16 rankdeficit = 0;
        Fixed1<Fixed1<int32, maxcomp>, maxcomp> projc{};
        std::vector<real> result;  // its result as the minimisation keeps the best
    };
    std::vector<Seen> seen;
    c.pd->onresult = [&](const SolveState& st) {
        const PdRun& pd = *c.pd;
        Seen s{st.equilphases,     {st.cur.p, st.cur.t, st.cur.g},
               pd.variance,        pd.modesinsolve,
               pd.modesaftersolve, pd.rankdeficit,
               pd.bulk.projc,      summary(st.cur)};
        for (int i = 1; i <= c.run.nxvars + c.run.nmodevars; ++i)
            s.values.push_back(st.varvalues[i]);
        for (int k = 1; k <= st.cur.nphases; ++k) {
            const ResultPhase& ph = st.cur.ph[k];
            for (int e = 1; e <= ph.nem; ++e) s.values.push_back(ph.act[e]);
            for (int i = 1; i <= std::max<int>(1, st.cur.nmodesteps); ++i) {
                s.values.push_back(ph.mode[i]);
                s.values.push_back(ph.props.g);
            }
        }
        seen.push_back(s);
    };
    c.go();
    ASSERT_GE(seen.size(), 3u) << c.screen();
    const std::vector<Seen> inrun = seen;
    // The report of the minimisation lends the best result to the kept state for its detailed
    // table and has it back unchanged: it is the winner's result as the candidate left it.
    ASSERT_TRUE(c.pd->dm->point[1].found);
    std::size_t winner = 0;
    while (winner < inrun.size() && !same(inrun[winner].phases, c.pd->dm->point[1].phases))
        ++winner;
    ASSERT_LT(winner, inrun.size());
    EXPECT_TRUE(summary(*c.pd->dm->bestresult) == inrun[winner].result);
    printdogmin(c.ts.ses, c.run, *c.pd);
    EXPECT_TRUE(summary(*c.pd->dm->bestresult) == inrun[winner].result);
    auto again = [&](std::size_t k, bool fresh) {
        PdRun& pd = *c.pd;
        if (fresh) {
            pd.calcwork.reset();
        } else {
            spoilkept(*pd.calcwork);
        }
        pd.variance = inrun[k].variance;
        pd.modesinsolve = inrun[k].modesinsolve;
        pd.modesaftersolve = inrun[k].modesaftersolve;
        pd.rankdeficit = inrun[k].rankdeficit;
        pd.bulk.projc = inrun[k].projc;
        seen.clear();
        solve(c.ts.ses, c.run, pd, inrun[k].phases);
        return seen.size() == 1 ? seen[0].values : std::vector<real>{};
    };
    for (std::size_t k = 0; k < inrun.size(); ++k) {
        const std::vector<real> alone = again(k, true);
        EXPECT_FALSE(alone.empty()) << "candidate " << k;
        EXPECT_TRUE(again(k, false) == alone) << "candidate " << k;
    }
}

}  // namespace
}  // namespace qv::test
