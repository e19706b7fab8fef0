/*
 * Prepares and launches the rock calculations. rocksetup returns the setup options and
 * setuprockcalcs starts a run and extracts its end-members. rockcalcs binds the run's dataset,
 * reaction lists, special end-members and windows into one RockRunData, then hands it, with a
 * RunRock and a fresh SvdArrays workspace, to rockpasses.
 */
#include "rock/rockcalcs.hpp"

#include <memory>
#include <string>

#include "model/components.hpp"
#include "model/emchoice.hpp"
#include "model/runstart.hpp"
#include "model/special.hpp"
#include "rock/rockdriver.hpp"
#include "rock/runrock.hpp"
#include "solver/lsqds.hpp"

namespace qv {

SetupOptions rocksetup() {
    SetupOptions o;
    // calctypemax 2 matches the menu of rockpasses, which offers codes 1 and 2.
    o.script = ScriptOptions{.utilityrun = false, .calctypemax = 2, .lnaonly = false};
    o.clearcolours = false;
    o.endmembersasked = true;
    o.channelfluid = true;
    o.activitysd = true;
    return o;
}

void setuprockcalcs(Session& ses, Run& run) {
    run.special.nexcludedems = 0;  // exclusions belong to one run
    startrun(ses, run);
    extractem(ses, run, extractem_steps());
    clean(ses, run);
    setspecialphases(run);
}

void rockcalcs(Session& ses, Run& run) {
    auto rock = std::make_unique<RunRock>(ses, run);
    ReactionLists& rl = rock->lists();
    Dataset& ds = run.dataset;
    SpecialEms& sp = run.special;
    // Positional initialisation: the order must follow RockRunData's fields, and the run's c, cov
    // and r arrays are dereferenced, so they must exist.
    RockRunData d{ds.nem,           ds.emnames,       ds.emact,
                  ds.emsda,         rl.emlnavar,      ds.components.ncomp,
                  *run.arrays.c,    *run.arrays.cov,  *run.arrays.r,
                  run.nreac,        rl.rxnlnk,        rl.incompleteset,
                  sp.excludedems,   sp.nexcludedems,  run.nss,
                  run.npure,        sp.h2oem,         sp.co2em,
                  run.xco2cur,      run.xh2ocur,      run.runftype,
                  run.windows.pcur, run.windows.tcur, ds.dsfilename};
    // The workspace lives on the heap for the whole of rockpasses.
    auto work = std::make_unique<SvdArrays>();
    rockpasses(ses, run.script, run.windows, d, *rock, *work);
}

}  // namespace qv
