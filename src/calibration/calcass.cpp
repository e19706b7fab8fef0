/*
 * Solves the equilibrium of one experiment's assemblage with the nonlinear solver, run by run. It
 * writes the calculated P, T and, where unknown, the phase compositions back into the bracket
 * records, and prints one table row per run. calcass builds the cross-references, reaction basis
 * and mixing weights once. It then scales the free P or T into the window xpwindow derives from
 * the runs and solves bracket by bracket, reusing one solver workspace; printbracket formats each
 * converged row. In mode 2 one of P and T is solved and its miss from the runs' bounds is shown;
 * in mode 3 both stay at the run values, and the script's pseudoon and dogminon switches stay off
 * throughout.
 */
#include "calibration/calcass.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/convert.hpp"
#include "base/fatal.hpp"
#include "calibration/misfits.hpp"
#include "model/special.hpp"
#include "solver/reactionlists.hpp"
#include "solver/reactionsets.hpp"
#include "textio/channels.hpp"
#include "textio/numfmt.hpp"
#include "textio/prompts.hpp"
#include "thermo/equations.hpp"

namespace qv {
namespace {

// A rounded temperature difference or value, K or degrees C.
void addrounded(int w, std::string& line, real x) {
    // std::nearbyint rounds in the current rounding mode, which by default is to nearest, so the
    // field always shows a whole number, 12.4 printing as 12.
    addgreal(w, line, std::nearbyint(x));
}

// Pressure with 1 decimal, or in general form above 99.9 kbar.
void addpressure(int w, std::string& line, real p, bool general) {
    // The caller chooses the form; for a P pair printbracket takes it from the first pressure, so
    // both fields share one form.
    if (general) {
        addgreal(w, line, p);
    } else {
        addreal(1, true, w, line, p);
    }
}

// The script switches a calculation of an experiment turns off besides its own tables.
struct SavedSwitches {
    Run& run;
    bool pseudoon;
    bool dogminon;
    // Keeps the two switches' values and then clears them; the destructor puts the kept values
    // back on leaving the scope calcass opens with it. Copying is deleted, so only one object
    // restores them.
    explicit SavedSwitches(Run& r)
        : run(r), pseudoon(r.script.pseudoon), dogminon(r.script.dogminon) {
        run.script.pseudoon = false;
        run.script.dogminon = false;
    }
    SavedSwitches(const SavedSwitches&) = delete;
    SavedSwitches& operator=(const SavedSwitches&) = delete;
    ~SavedSwitches() {
        run.script.pseudoon = pseudoon;
        run.script.dogminon = dogminon;
    }
};

// The window of the solver: the runs' P and T with room on either side.
struct XpWindow {
    real plow = 0, phigh = 0, tlow = 0, thigh = 0;
};

// Spans runs 1..nbr, and br[1] is read first, so at least one run must exist. P widens by d = 11
// kbar plus 5% of pmin + pmax: runs at 5 and 15 kbar give d = 12 and a window from 1e-16 (a
// negative low end is lifted just above zero) to 27 kbar. T widens by 600 K on each side, with the
// low end held at 373 K or above.
XpWindow xpwindow(const xprec& e) {
    real pmin = e.br[1].brP, pmax = pmin, tmin = e.br[1].brT, tmax = tmin;
    for (int i = 2; i <= e.nbr; ++i) {
        pmin = std::min(pmin, e.br[i].brP);
        pmax = std::max(pmax, e.br[i].brP);
        tmin = std::min(tmin, e.br[i].brT);
        tmax = std::max(tmax, e.br[i].brT);
    }
    XpWindow w;
    const real d = 11 + 0.05L * (pmin + pmax);
    w.plow = pmin - d < 0 ? 1e-16L : pmin - d;
    w.phigh = pmax + d;
    w.tlow = tmin - 600 < 373 ? 373 : tmin - 600;
    w.thigh = tmax + 600;
    return w;
}

}  // namespace

// Prints one converged run: P and T as the experiment gives them, then in mode 2 the solved value
// and its miss, then the solved variables from 3 on. When the next run is a T or P bracket it is
// this run's partner and is shown on the same row.
void printbracket(Session& ses, const Run& run, const Calibration& cal, const NleVariables& v,
                  int16 k, int16 i, int16 mode) {
    const xprec& e = cal.xp[k];
    const brrec& br = e.br[i];
    const brrec* next = i < e.nbr ? &e.br[i + 1] : nullptr;
    const bool nt = next != nullptr && next->tbracket;
    const bool np = next != nullptr && next->pbracket;
    const bool dbl = nt && np;
    // In mode 2 a T pair needs only a T bracket next; in other modes only a double bracket (next
    // run bracketing both P and T) pairs the T columns.
    const bool ppair = mode == 2 && np && !nt;
    const bool tpair = mode == 2 ? nt : dbl;
    const real pcalc = v.natural(1);
    const real tcalc = v.natural(2);
    std::string line = "     ";

    if (ppair) {
        // For a reversed experiment the partner's pressure comes first; both take the general form
        // when the first pressure exceeds 99.9 kbar.
        const brrec& first = e.reversed ? *next : br;
        const brrec& second = e.reversed ? br : *next;
        const bool general = first.brP > 99.9L;
        addpressure(5, line, first.brP, general);
        addpressure(5, line, second.brP, general);
    } else if (mode == 3 && (br.pbracket || np) && !dbl) {
        // A single P bracket in mode 3 takes the left or the right 5-column field according to its
        // direction, and the other field is left blank.
        if (!br.direction) {
            addreal(1, true, 5, line, br.brP);
            addstr("", 5, line);
        } else {
            addstr("", 5, line);
            addreal(1, true, 5, line, br.brP);
        }
    } else {
        addpressure(8, line, br.brP, br.brP > 99.9L);
        addstr("  ", 0, line);
    }

    // brT is held in K; every temperature column here prints in degrees C.
    const real tc = br.brT - 273.15L;
    if (ppair || dbl || (mode == 3 && (br.pbracket || np))) {
        addreal(0, true, 8, line, tc);
        addstr(dbl ? "  " : "   ", 0, line);
    } else {
        // A run that went forward stands on the left, one that went back on the right (the
        // other way round for an experiment turned round); the partner of a T pair opposite.
        const bool right = br.direction != e.reversed;
        std::string left, rightside;
        if (right) {
            addreal(0, true, 6, rightside, tc);
            if (tpair) {
                addreal(0, true, 5, left, next->brT - 273.15L);
            } else {
                addstr("", 5, left);
            }
        } else {
            addreal(0, true, 5, left, tc);
            if (tpair) {
                addreal(0, true, 6, rightside, next->brT - 273.15L);
            } else {
                addstr("", 6, rightside);
            }
        }
        line += left + rightside;
    }

    if (mode == 2) {
        if (ppair) {
            addreal(1, true, 8, line, pcalc);
        } else {
            addrounded(8, line, tcalc - 273.15L);
        }
        if (!dbl) {
            // lo and hi are in the units of calc: kbar for a P pair, K otherwise.
            real lo = 0;
            real hi = 0;
            const real calc = ppair ? pcalc : tcalc;
            if (ppair || tpair) {
                const real a = ppair ? br.brP : br.brT;
                const real b = ppair ? next->brP : next->brT;
                lo = std::min(a, b);
                hi = std::max(a, b);
            } else {
                // a run that went forward bounds the equilibrium from below, one that went
                // back from above
                const bool below = br.direction == e.reversed;
                lo = below ? br.brT : -1e30L;
                hi = below ? 1e30L : br.brT;
            }
            // Inside the bounds the miss column is blank; outside, it holds the signed distance to
            // the nearer bound. With lo 900 K and hi 950 K, calc 960 K gives 10 and calc 880 K
            // gives -20. A single run sets its other bound to ±1e30, so it can only miss on one
            // side.
            if (calc >= lo && calc <= hi) {
                addstr("", 8, line);
            } else {
                const real miss = calc < lo ? calc - lo : calc - hi;
                if (ppair) {
                    addreal(1, true, 8, line, miss);
                } else {
                    addrounded(8, line, miss);
                }
            }
        }
    }
    // Variables from index 3 on print with 4 decimals in 10 columns, under the header calcass
    // writes from xnames.
    for (int q = 3; q <= run.nxvars; ++q) addreal(4, true, 10, line, v.natural(narrow16(q)));
    putstr(ses, 0, line, 1, summarylogmask);
}

// Kept whole: set-up, solve and record of one assemblage share the switches it saves.
void calcass(Session& ses, Run& run, Calibration& cal, int16 k, int16 mode, bool print) {
    const SavedSwitches saved(run);
    xprec& e = cal.xp[k];
    Dataset& ds = run.dataset;

    // Every solution phase and every pure phase of the assemblage; constituents of made
    // end-members stay out.
    bemvector phases;
    // All slots are cleared first; pure phase p sits after the nss solution phases and is on only
    // when its activity is positive.
    for (int j = 1; j <= maxem; ++j) phases[j] = false;
    for (int s = 1; s <= run.nss; ++s) phases[s] = true;
    for (int p = 1; p <= run.npure; ++p) phases[run.nss + p] = (*run.arrays.prec0)[p].activity > 0;
    auto xref = std::make_unique<CrossRefs>();
    CalcLayoutSettings lay;
    makecrossrefs(ses, run, *xref, lay, phases);
    setspecialphases(run);
    auto rl = std::make_unique<ReactionLists>();
    iemvector mixweights;
    int16 nsolem = 0;
    // The first nsolem of the dataset's end-members belong to solution phases. Each gets its site
    // count as mixing weight, at least 1 (nsite 0 gives 1), and every later end-member gets 0.
    for (int s = 1; s <= run.nss; ++s) nsolem = narrow16(nsolem + (*run.arrays.prec1)[s].nem);
    for (int16 j = 1; j <= ds.nem; ++j)
        mixweights[j] = j <= nsolem ? std::max<int16>(1, ds.nsite[j]) : 0;
    calcreactions(ses, CompositionTables{*run.arrays.c, ds.components, ds.emnames, ds.nem},
                  mixweights, false, false, *run.arrays.r, run.nreac, *rl);

    // With no runs the window stays zero and the scaling is left untouched; the bracket loop then
    // does nothing.
    const XpWindow w = e.nbr > 0 ? xpwindow(e) : XpWindow{};
    if (e.nbr > 0) {
        // For a free variable, scaled = offset + natural * scale, so plow maps to 0 and phigh to
        // 1. The tolerances of 0.01 kbar and 0.1 K are put into the same scaled units.
        xref->xscale[1] = 1 / (w.phigh - w.plow);
        xref->xoffset[1] = -w.plow * xref->xscale[1];
        xref->xscale[2] = 1 / (w.thigh - w.tlow);
        xref->xoffset[2] = -w.tlow * xref->xscale[2];
        xref->xtol[1] = 0.01L / (w.phigh - w.plow);
        xref->xtol[2] = 0.1L / (w.thigh - w.tlow);
    }

    if (print) {
        std::string line = spaces(6);
        if (run.nreac == 1) {
            addstr(" 1 reaction: ", 0, line);
        } else {
            addgreal(2, line, run.nreac);
            addstr(" reactions:", 0, line);
        }
        for (int j = 1; j <= ds.nem; ++j) addstr(ds.emnames[j], 6, line);
        putstr(ses, 1, line, 1, summarylogmask);
        const rmatrix& r = *run.arrays.r;
        for (int i = 1; i <= run.nreac; ++i) {
            line = spaces(19);
            for (int j = 1; j <= ds.nem; ++j) addgreal(6, line, r[i][j]);
            putstr(ses, 0, line, 1, summarylogmask);
        }
    }
    // Mode 1 stops after the reaction listing, before the column header is printed.
    if (mode == 1) bomb("calcass", "not currently implemented", yourfault);
    if (print) {
        std::string line = "     ";
        addstr("P(kbar)", 10, line);
        addstr(" ", 0, line);
        addstr("T(C)", 7, line);
        addstr("  ", 0, line);
        if (mode == 2) {
            addstr("calc", 9, line);
            addstr("miss", 8, line);
        }
        for (int q = 3; q <= run.nxvars; ++q) addstr(xref->xnames[q], 10, line);
        putstr(ses, 1, line, 1, summarylogmask);
    }

    const GemSettings gs = calibgem(cal);
    auto mb = std::make_unique<MassBalance>();
    auto vars = std::make_unique<NleVariables>();
    NleWorkspace work;  // the solver's matrices, kept from bracket to bracket
    // counted keeps notconvcount from rising more than once per call; armed makes the end of the
    // call warn and ask whether to stop.
    bool armed = false;
    bool counted = false;
    for (int16 i = 1; i <= e.nbr; ++i) {
        brrec& br = e.br[i];
        const brrec* next = i < e.nbr ? &e.br[i + 1] : nullptr;
        const bool closest = br.tbracket;
        const bool closesp = br.pbracket;
        // A run that itself closes a pair is skipped and given the not-solved marks (273.15 K, 0
        // kbar). In mode 2 this holds for any T or P bracket; in other modes only for one
        // bracketing both.
        if ((closest && closesp) || (mode == 2 && (closest || closesp))) {
            br.brtcalc = 273.15L;
            br.brpcalc = 0;
            continue;
        }
        // In mode 2, P is solved when the next run is a P bracket only, and T in every other case;
        // mode 3 frees neither.
        const bool pfree = next != nullptr && next->pbracket && !next->tbracket;
        xref->xfree[1] = mode == 2 && pfree;
        xref->xfree[2] = mode == 2 && !pfree;
        // The variables are rebuilt for each run because xfree, which they are built from, can
        // change from run to run.
        nlevariables(*xref, run.nxvars, 0, *run.arrays.prec1, *vars);
        run.windows.pcur = br.brP;
        run.windows.tcur = br.brT;
        // A free variable starts from the run's value in scaled form, while a fixed one holds the
        // natural value; compositions start from the run's xyz, scaled.
        vars->xvalue[1] = xref->xfree[1] ? xref->xoffset[1] + br.brP * xref->xscale[1] : br.brP;
        vars->xvalue[2] = xref->xfree[2] ? xref->xoffset[2] + br.brT * xref->xscale[2] : br.brT;
        for (int q = 3; q <= run.nxvars; ++q) {
            vars->xvalue[q] = xref->xoffset[q] + br.xyz[q - 2] * xref->xscale[q];
        }
        NleState nst;
        Equations eq{ses, equationtables(run), gs, *xref, *mb, rl->rdiv, rl->rxnlnk, nst};
        NleStatus st;
        AssemblageEquations eqs(eq, st);
        NleSettings set(run.script);
        // A point the equations cannot evaluate (a non-ideal term too large for the numbers) is
        // a run that did not converge, reported below as any other.
        set.unevaluablefails = true;
        int16 code = 0;
        if (nle(ses, eqs, *vars, set, st, work, code)) {
            // The run that closes a pair with this one stands at the same P (or T) of the same
            // univariant equilibrium: its phases have the compositions just solved.
            const bool sharedcomps =
                mode == 2 && next != nullptr && (next->tbracket || next->pbracket);
            // Writes the same solved P and T into run i of each of the nreacs records from k on.
            // Compositions are copied only when the first record's compositions are unknown.
            for (int16 r = 0; r < e.nreacs; ++r) {
                xprec& rec = cal.xp[k + r];
                rec.br[i].brpcalc = vars->natural(1);
                rec.br[i].brtcalc = vars->natural(2);
                if (!e.unknowncomps) continue;
                for (int q = 3; q <= run.nxvars; ++q) {
                    const real x = vars->natural(narrow16(q));
                    rec.br[i].xyz[q - 2] = x;
                    if (sharedcomps) rec.br[i + 1].xyz[q - 2] = x;
                }
            }
            if (print) printbracket(ses, run, cal, *vars, k, i, mode);
            continue;
        }
        // The pressure prints as a whole number when within 1e-10 of one, else with one decimal.
        if (!cal.writingresults) {
            const real p = br.brP;
            const std::string ptext =
                std::fabs(p - std::nearbyint(p)) < 1e-10L ? realstr(p) : realfixstr(1, true, p);
            putstr(ses, 0,
                   "===NOT converged=== at {" + ptext + "," + realstr(br.brT - 273.15L) + "}", 1,
                   logmask);
        }
        // The same not-solved marks a skipped run gets.
        br.brtcalc = 273.15L;
        br.brpcalc = 0;
        if (!print) continue;
        std::string line = "     ";
        // Mode 3 shows the solver's last P and T. Otherwise the row shows the fixed one and dashes
        // the one that was being solved.
        if (mode == 3) {
            addreal(2, true, 10, line, vars->natural(1));
            addrounded(8, line, vars->natural(2) - 273.15L);
        } else if (!pfree) {
            addreal(2, true, 10, line, vars->natural(1));
            addstr("    --  ", 0, line);
        } else {
            addstr("      --  ", 0, line);
            addrounded(8, line, vars->natural(2) - 273.15L);
        }
        addstr("  not converged", 0, line);
        // Only the first failure of a used experiment with unknown compositions counts, once per
        // call.
        if (e.use && e.unknowncomps && !counted) {
            ++cal.notconvcount;
            counted = true;
            armed = true;
        }
        // A hint that the solved value may lie outside the window the scaling was built on.
        if (mode == 2) {
            if (!pfree) {
                addstr("  (?not in T window: " + realstr(w.tlow - 273.15L) + " - " +
                           realstr(w.thigh - 273.15L) + ")",
                       0, line);
            } else {
                addstr("  (?not in P window " + realfixstr(1, true, w.plow) + " - " +
                           realfixstr(1, true, w.phigh) + ")",
                       0, line);
            }
        }
        putstr(ses, 0, line, 1, summarylogmask);
    }
    // One warning after the whole table; a true answer to the query stops with bomb.
    if (armed) {
        ses.console.write("\n" + cal.xpnamestext +
                          "\n\nis a \"not converged\" univariant with "
                          "unknown comps\n\n");
        if (query(ses, "stop to attend to it")) {
            bomb("calcass", "this univariant not converged", yourfault);
        }
    }
}

}  // namespace qv
