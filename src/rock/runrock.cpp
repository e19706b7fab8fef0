/*
 * Serves the rock calculation's reaction and set-up requests from the run's shared stores. A
 * RunRock keeps the session, the run and a reference to its dataset. It builds one evaluator from
 * the thermodynamic tables, the reaction matrix and the windows, and the reaction roots, dg, P or
 * T sds, ln a variances and texts go through it. Reaction lists are reached through rl_, which
 * must point at them before any call that uses it. updateactivity recomputes end-member activities
 * from the solid solutions at a P-T and refreshes reaction ln a. calcre copies the user's
 * exclusions into the reaction lists before searching.
 */
#include "rock/runrock.hpp"

#include <string>

#include "base/fatal.hpp"
#include "model/emchoice.hpp"
#include "model/special.hpp"
#include "script/fluidcomp.hpp"
#include "solver/calcq.hpp"
#include "solver/calcre.hpp"
#include "thermo/activities.hpp"
#include "thermo/makes.hpp"

namespace qv {

namespace {

constexpr real unitactivity = 0.999L;  // put in place of an activity outside 0 < a <= 1

}  // namespace

// Members are built in declaration order, so gs_ and tab_ must stay declared before ev_, which is
// given both.
RunRock::RunRock(Session& ses, Run& run)
    : ses_(ses),
      run_(run),
      ds_(run.dataset),
      gs_(gemsettings(run)),
      tab_{*run.arrays.td,    ds_.emnames,        phasemakes(*run.arrays.prec0, *run.arrays.prec1),
           ds_.nem,           ds_.emact,          run.special.h2oem,
           run.special.co2em, run.special.aqsiem, 4},
      ev_{ses, gs_, tab_, *run.arrays.r, run.windows},
      data_{*run.arrays.cov, ds_.emsda} {
    gs_.channelfluid = run.setup.channelfluid;
    ev_.activitysd = run.setup.activitysd;
}

// u and v are the fluid's x(CO2) and x(H2O), as the printing routines pass them.
Roots RunRock::findrxnp(int16 i, real t, real u, real v) {
    return qv::findrxnp(ev_, i, false, 0, t, u, v);
}

Roots RunRock::findrxnt(int16 i, real p, real u, real v) {
    return qv::findrxnt(ev_, i, false, 0, p, u, v);
}

ReactionDg RunRock::calcdgr(int16 i, real p, real t, real u, real v) {
    return dgofreaction(ev_, i, p, t, u, v);
}

// Only the first root and its sd are handed back.
RxnPosition RunRock::calcpsd(int16 i, real t, real u, real v) {
    const Position pos = qv::calcpsd(ev_, data_, *rl_, i, t, u, v);
    return RxnPosition{pos.x1, pos.sd1};
}

RxnPosition RunRock::calctsd(int16 i, real p, real u, real v) {
    const Position pos = qv::calctsd(ev_, data_, *rl_, i, p, u, v);
    return RxnPosition{pos.x1, pos.sd1};
}

void RunRock::setlnavar() {
    checkactivitysds(run_, "setlnavar");
    qv::setlnavar(run_.setup.activitysd, ds_.emact, ds_.emsda, ds_.nem, rl_->emlnavar);
}

void RunRock::calcrxnlna() {
    qv::calcrxnlna(*run_.arrays.r, run_.nreac, ds_.emact, ds_.nem, *rl_);
}

std::string RunRock::reactiontext(int16 i) {
    // writereaction fills rl_->rxntext[i], and the text is read back from there.
    writereaction(*run_.arrays.r, ds_.emnames, ds_.nem, *rl_, i);
    return rl_->rxntext[i];
}

// Walks the end-members of each solid solution in order and matches each by name against the next
// unfilled dataset end-member; a name that is not next is skipped. n counts the slots filled. At
// the end every non-pure end-member must have been filled: for example nem 10 with npure 3 needs n
// = 7, otherwise the counts are printed and the run stops.
void RunRock::updateactivity(real p, real t) {
    const prectype1& ss = *run_.arrays.prec1;
    int16 n = 0;
    for (int16 i = 1; i <= run_.nss; ++i) {
        const ptype1& ph = ss[i];
        // The activities are those of the equilibrium state of order at this P-T.
        if (ph.hasorder && !solve_order(ses_, run_, i, p, t)) {
            bomb("updateactivity", "couldn't solve for state of order of " + ph.name, yourfault);
        }
        eqvector x;
        // The phase's current variable guesses are the composition at which its activities are
        // evaluated.
        for (int16 v = 1; v <= ph.nvar; ++v) x[v] = ph.var[v].guess;
        const ActivitiesSd act = calcactivitysd(ph, x, p, t, run_.script.justrelucb);
        for (int16 m = 1; m <= ph.nem; ++m) {
            if (n >= ds_.nem || ph.em[m].name != ds_.emnames[n + 1]) continue;
            ++n;
            const real a = act.a[m];
            if (m == act.underflowed) {
                activityunderflowed("updateactivity", ph, m, run_.ax.filename);
            }
            // The test is also true for NaN, so a NaN activity is checked as well; zero or
            // negative activities skip the check and are replaced below.
            if (!(a <= 0)) {
                checkfiniteactivity("updateactivity", ph, m, a, act.sd[m], run_.ax.filename);
            }
            // An activity outside 0 < a <= 1, such as 0 or 1.02, is stored as 0.999.
            ds_.emact[n] = a > 0 && a <= 1 ? a : unitactivity;
            ds_.emsda[n] = act.sd[m];
        }
    }
    if (n != ds_.nem - run_.npure) {
        ses_.console.write("k = " + std::to_string(n) + ", ncv = " + std::to_string(ds_.nem) +
                           "\n");
        bomb("updateactivity", "does not add up", yourfault);
    }
    // Reaction ln a is refreshed so that it matches the activities just stored.
    calcrxnlna();
}

void RunRock::setspecialphases() {
    qv::setspecialphases(run_);
}

void RunRock::setdefaultsda() {
    qv::setdefaultsda(run_);
}

void RunRock::promptfluid() {
    const SpecialEms& sp = run_.special;
    FluidComposition fluid{sp.h2oem > 0,  sp.co2em > 0, sp.crdem != 0 || sp.fcrdem != 0,
                           run_.runftype, run_.xco2cur, run_.xh2ocur};
    qv::promptfluid(ses_, run_.script, fluid);
}

std::string RunRock::fluidlabel() {
    std::string line;
    qv::fluidlabel(run_.runftype, run_.xco2cur, run_.xh2ocur, line);
    return line;
}

void RunRock::calcre(avtype kind, real maxsdallowed) {
    ReactionLists& rl = *rl_;
    const SpecialEms& sp = run_.special;
    // The reaction search leaves out the end-members the user excluded.
    rl.nexclphases = sp.nexcludedems;
    for (int16 k = 1; k <= sp.nexcludedems; ++k) rl.exclphases[k] = sp.excludedems[k];
    // The search runs at the windows' current P and T with the run's current fluid.
    const CompositionTables ct{*run_.arrays.c, ds_.components, ds_.emnames, ds_.nem};
    const CurrentConditions cur{run_.windows.pcur, run_.windows.tcur, run_.xco2cur, run_.xh2ocur};
    ReactionSearch s{ev_, data_, ct,   rl,           run_.nreac, ds_.nem,
                     cur, false, kind, maxsdallowed, 0,          ""};
    s.use = SearchUse::rockaverages;
    qv::calcre(s);
}

}  // namespace qv
