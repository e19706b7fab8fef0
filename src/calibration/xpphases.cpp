/*
 * Sets up the phases of one calibration experiment for calculation, then computes the activities
 * each of its brackets needs. setupxpphases walks the experiment's list. It packs the solution
 * phases into the front of the solution-phase array and the pure phases into the pure-phase array,
 * and fills each end-member's name, composition and data row from the calibration dataset. It then
 * runs lsqds to build the made end-members. lsqcalca relies on run.nss and that packed array: it
 * solves the state of order at a bracket's P and T, fills the bracket's activities, and copies
 * them to the experiment's following reactions.
 */
#include "calibration/xpphases.hpp"

#include <cmath>
#include <memory>

#include "base/convert.hpp"
#include "base/fatal.hpp"
#include "calibration/misfits.hpp"
#include "model/components.hpp"
#include "model/emcomps.hpp"
#include "solver/calcq.hpp"
#include "solver/lsqds.hpp"
#include "textio/channels.hpp"
#include "textio/numfmt.hpp"
#include "thermo/activities.hpp"

namespace qv {
namespace {

// Composition pairs and data row of calculation end-member e from calibration end-member d.
void fromdataset(Run& run, const Calibration& cal, int16 e, int16 d) {
    const tdrec& t = cal.tda[d];
    CompositionPairs& c = run.dataset.comp[e];
    // Resetting first makes compsum start at zero before the formula amounts are added.
    c = CompositionPairs{};
    c.ncompel = t.nel;
    for (int q = 1; q <= t.nel; ++q) {
        c.compel[q] = t.formulael[q];
        c.compamt[q] = t.formulaamt[q];
        c.compsum += t.formulaamt[q];
    }
    tdvector& row = (*run.arrays.td)[e];
    const tdvector data = tdrow(t, cal.dsmode);
    for (int v = 1; v <= ntd; ++v) {
        // Data columns 18, 19 and 26 to 30 keep whatever the row already holds; every other column
        // is taken from the dataset row.
        if (v != 18 && v != 19 && (v < 26 || v > 30)) row[v] = data[v];
    }
}

}  // namespace

void setupxpphases(Session& ses, Run& run, Calibration& cal, int16 k) {
    const xprec& e = cal.xp[k];
    prectype1& p1 = *run.arrays.prec1;
    prectype0& p0 = *run.arrays.prec0;
    Dataset& ds = run.dataset;
    // Every end-member starts active.
    for (int j = 1; j <= maxem; ++j) ds.emact[j] = 1;
    int16 nem = 0;
    int16 np = 0;
    int16 ns = 0;
    for (int j = 1; j <= e.nlist; ++j) {
        const real rule = e.lista[j];
        // Entries with rule -2 are skipped outright and add no end-member.
        if (rule == -2) continue;
        // Any other rule at or below zero marks a solution phase, and any rule above zero marks a
        // pure phase.
        if (rule <= 0) {
            if (++ns > maxxpss) {
                bomb("setupxpphases",
                     "too many solution phases in one experiment" + maxtext(maxxpss), yourfault);
            }
            // The phase is copied into the next free slot, so solutions end up numbered 1..ns in
            // list order.
            p1[ns] = p1[e.listphase[j]];
            ptype1& ph = p1[ns];
            for (int16 m = 1; m <= ph.nem; ++m) {
                ++nem;
                // The m-th end-member takes its dataset index from the list entries starting at
                // this phase's own entry.
                const int16 d = e.listix[j + m - 1];
                // A zero index leaves a "###" placeholder with an empty composition.
                if (d == 0) {
                    ds.emnames[nem] = "###";
                    ds.comp[nem] = CompositionPairs{};
                } else {
                    ds.emnames[nem] = ph.em[m].name;
                    fromdataset(run, cal, nem, d);
                }
                ph.em[m].vec.fill(0);
            }
        } else {
            ++nem;
            ++np;
            ptype0& ph = p0[np];
            const int16 d = e.listix[j];
            if (d != 0) {
                ph.name = ph.emname = ds.emnames[nem] = cal.tda[d].name;
                fromdataset(run, cal, nem, d);
            }
            ph.vec.fill(0);
            ph.dqfa = ph.dqfb = ph.dqfc = 0;
            ph.nmake = 0;
            // a constituent of a made end-member is no phase of the assemblage
            ph.activity = rule == 0.5L ? 0 : 1;
            ph.activitysd = 0;
        }
    }
    run.npure = np;
    run.nss = ns;
    run.nphread = narrow16(np + ns);
    // The end-member count is set to the list length, not to nem.
    ds.nem = e.nlist;
    makeoxides(run);
    makeemc(run);
    // The experiment's made end-members are built as in the other calculations; the a-x summary
    // of the calibration's phases was written when they were read.
    lsqds(ses, run, /*calibrationmakes=*/false, /*phaseinfo=*/false);
}

// Returns the activities of a solution phase at composition x, P and T. Underflowed activities are
// reported first, and then each activity is checked to be finite.
empvector xpactivities(const ptype1& ph, const eqvector& x, real p, real t,
                       std::string_view axfile) {
    const ActivitiesSd act = calcactivitysd(ph, x, p, t, controlboolean::yes);
    if (act.underflowed != 0) activityunderflowed("assemblexp", ph, act.underflowed, axfile);
    for (int m = 1; m <= ph.nem; ++m) {
        checkfiniteactivity("assemblexp", ph, m, act.a[m], 0, axfile);
    }
    return act.a;
}

// Fills bracket i of experiment k: first the order state, then the activities in bra. Ordered
// phases are solved in place, and their result is written back into br.xyz.
void lsqcalca(Session& ses, Run& run, Calibration& cal, int16 k, int16 i) {
    xprec& e = cal.xp[k];
    brrec& br = e.br[i];
    const real p = br.brP;
    const real t = br.brT;
    run.windows.pcur = p;
    run.windows.tcur = t;
    prectype1& p1 = *run.arrays.prec1;

    // The state of order of order-disorder phases at the run's P and T.
    int pos = 1;
    // pos steps through br.xyz by each solution phase's nvar, including phases without order, so
    // the offsets stay aligned.
    for (int16 s = 1; s <= run.nss; ++s) {
        ptype1& ph = p1[s];
        if (!ph.hasorder) {
            pos += ph.nvar;
            continue;
        }
        for (int v = 1; v <= ph.nvar; ++v) ph.var[v].guess = br.xyz[pos + v - 1];
        bool wasillegal = false;
        // If no legal order state is found, the experiment, the bracket and the phase are printed
        // before the run stops.
        if (!findlegalq(ses, run, s, true, wasillegal, p, t)) {
            std::string line = "xp = ";
            addgreal(4, line, k);
            addstr(", br = ", 0, line);
            addgreal(3, line, i);
            addstr(", ", 0, line);
            addstr(ph.name, 5, line);
            ses.console.write(line + "\n");
            bomb("calca", "couldn't solve for state of order for " + ph.name, yourfault);
        }
        for (int v = 1; v <= ph.nvar; ++v) br.xyz[pos + v - 1] = ph.var[v].guess;
        pos += ph.nvar;
    }

    // Activities of the list entries.
    pos = 1;
    for (int j = 1; j <= e.nlist; ++j) {
        const real rule = e.lista[j];
        if (rule == -1) {
            const ptype1& ph = p1[e.listphase[j]];
            eqvector x;
            x.fill(0);
            // Only rule -1 entries read br.xyz here, taking nem-1 values each. x[nem] stays zero.
            for (int q = 1; q < ph.nem; ++q) x[q] = br.xyz[pos++];
            const empvector a = xpactivities(ph, x, p, t, run.ax.filename);
            for (int q = 1; q <= ph.nem; ++q) br.bra[j + q - 1] = a[q];
        } else if (rule == 0.5L) {
            // A constituent of a made end-member: a(made) = a(constituent)^mult.
            const ssemtype& made = p1[e.listphase[j]].em[e.listem[j]];
            // c becomes the first matching constituent, or nmake if none matches.
            int c = made.nmake;
            for (int q = made.nmake; q >= 1; --q) {
                if (made.makenames[q] == e.listnames[j]) c = q;
            }
            // entry becomes the first list entry named after the made end-member, or nlist if none
            // is.
            int entry = e.nlist;
            for (int q = e.nlist; q >= 1; --q) {
                if (e.listnames[q] == made.name) entry = q;
            }
            // The made end-member's activity must already be in bra, so its entry is read as it
            // stands at this point.
            const real a = br.bra[entry];
            // For example, makecoef 2 with makeden 1 gives mult 2, so a = 0.25 yields 0.25^(1/2) =
            // 0.5.
            const real mult = c >= 1 && made.makeden != 0
                                  ? static_cast<real>(made.makecoef[c]) / made.makeden
                                  : 0;
            // An activity outside (0,1) or a zero multiplier falls through to the diagnostic below
            // and stops the run.
            if (a > 0 && a < 1 && mult != 0) {
                br.bra[j] = std::pow(a, 1 / mult);
                continue;
            }
            std::string line;
            addstr(e.listnames[j], 6, line);
            addstr(p1[e.listphase[j]].name, 6, line);
            addstr(made.name, 6, line);
            addstr(c >= 1 ? made.makenames[c] : std::string(), 6, line);
            addstr("; mult = ", 0, line);
            addreal(2, true, 8, line, mult);
            addstr("; a(" + e.listnames[entry] + ") = ", 0, line);
            addreal(4, true, 10, line, a);
            if (a > 0 && mult != 0) {
                addstr("; giving a(" + e.listnames[j] + ") = ", 0, line);
                addreal(4, true, 10, line, std::pow(a, 1 / mult));
            }
            ses.console.write("\ndependent end-member activity not between 0 and 1\n" + line +
                              "\n");
            bomb("calca", "messed up make a", yourfault);
        }
    }
    // The next nreacs-1 experiments share this bracket's activities.
    for (int r = 1; r < e.nreacs; ++r) {
        brrec& other = cal.xp[k + r].br[i];
        for (int j = 1; j <= e.nlist; ++j) other.bra[j] = br.bra[j];
    }
}

}  // namespace qv
