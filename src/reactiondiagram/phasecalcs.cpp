/*
 * Runs a session's reaction-diagram calculation. setupphasecalcs reads the run and the diagram
 * type. phasediagramcalcs then sets the windows, gives the section variables unit activity,
 * reports the other activities and chooses between all reactions and a Schreinemakers analysis.
 * reactiondiagram finds the reactions with calcre and, if there are any, tabulates their lines
 * with ptxtable; Schreinemakers runs with more than two reactions also analyse the intersections.
 * Every step reads and writes the shared Run, so phasediagramcalcs works on the end-members that
 * setupphasecalcs left.
 */
#include "reactiondiagram/phasecalcs.hpp"

#include <cmath>
#include <memory>
#include <string>

#include "base/convert.hpp"
#include "base/fatal.hpp"
#include "model/components.hpp"
#include "model/emchoice.hpp"
#include "model/inexcess.hpp"
#include "model/runstart.hpp"
#include "model/special.hpp"
#include "reactiondiagram/intersections.hpp"
#include "reactiondiagram/ptxtable.hpp"
#include "reactiondiagram/runlines.hpp"
#include "script/diagramwindows.hpp"
#include "script/fluidcomp.hpp"
#include "solver/calcre.hpp"
#include "solver/lsqds.hpp"
#include "solver/positions.hpp"
#include "textio/channels.hpp"
#include "textio/numfmt.hpp"
#include "textio/prompts.hpp"
#include "thermo/settings.hpp"

namespace qv {
namespace {

// Variance of ln a of each end-member from its activity uncertainty; unit activities keep 0.
// An sd too large for its activity is refused before any of it is shown.
void setlnavar(Run& run) {
    checkactivitysds(run, "setlnavar");
    Dataset& ds = run.dataset;
    qv::setlnavar(run.setup.activitysd, ds.emact, ds.emsda, ds.nem, ds.emlnavar);
}

// A value outside the seven listed modes stops the run.
std::string headingof(diagramtype mode) {
    switch (mode) {
        case diagramtype::ptcalc: return "pressure-temperature calculations";
        case diagramtype::txcalc: return "temperature-x(CO2) calculations";
        case diagramtype::pxcalc: return "pressure-x(CO2) calculations";
        case diagramtype::tlnacalc: return "temperature-log a calculations";
        case diagramtype::plnacalc: return "pressure-log a calculations";
        case diagramtype::tmucalc: return "temperature-\xB5 calculations";
        case diagramtype::pmucalc: return "pressure-\xB5 calculations";
    }
    bomb("phasediagramcalcs", "unknown diagrammode", myfault);
}

// The activities of the end-members that are not unit, as a short list or in blocks of eight.
void activityreport(Session& ses, Run& run) {
    Dataset& ds = run.dataset;
    const SpecialEms& sp = run.special;
    // H2O, CO2 and the ln a end-member carry the diagram's own variables and are never flagged.
    auto isfluidorlna = [&](int i) { return i == sp.h2oem || i == sp.co2em || i == sp.lnaem; };
    int nflagged = 0;
    Fixed1<bool, maxem> flagged{};
    for (int i = 1; i <= ds.nem; ++i) {
        // Only activities below 0.999 count as non-unit, so 0.9995 is reported as unit.
        flagged[i] = !isfluidorlna(i) && ds.emact[i] < 0.999L;
        if (flagged[i]) ++nflagged;
    }
    // With nothing flagged, all ln a variances are set to 0 instead of computed, so later
    // uncertainty sums see no activity term.
    if (nflagged == 0) {
        for (int i = 1; i <= ds.nem; ++i) ds.emlnavar[i] = 0;
        putstr(ses, 1, "Unit activities", 1, screensummarylogmask);
        return;
    }
    setlnavar(run);
    // One to three flagged end-members get one row each: name, activity and sd(ln a).
    if (nflagged < 4) {
        putstr(ses, 1, "Unit activities except :", 1, screensummarylogmask);
        std::string line;
        addstr("name", 9, line);
        addstr("a", 9, line);
        addstr("sd(ln a)", 9, line);
        putstr(ses, 0, line, 1, screensummarylogmask);
        for (int i = 1; i <= ds.nem; ++i) {
            if (!flagged[i]) continue;
            line.clear();
            addstr(ds.emnames[i], 9, line);
            addreal(3, false, 9, line, ds.emact[i]);
            addreal(5, true, 9, line, std::sqrt(ds.emlnavar[i]));
            putstr(ses, 0, line, 1, screensummarylogmask);
        }
        return;
    }
    // With four or more flagged, every end-member except H2O and CO2 is shown, unit ones included,
    // in blocks of eight columns. For example, 11 shown gives blocks 1-8 and 9-11.
    iemvector shown{};
    int n = 0;
    for (int i = 1; i <= ds.nem; ++i) {
        if (i != sp.h2oem && i != sp.co2em) shown[++n] = narrow16(i);
    }
    for (int first = 1; first <= n; first += 8) {
        const int last = std::min(first + 7, n);
        std::string names(10, ' ');
        std::string acts;
        std::string sds;
        addstr("a", -10, acts);
        addstr("sd(ln a)", -10, sds);
        for (int j = first; j <= last; ++j) {
            const int i = shown[j];
            addstr(ds.emnames[i], 9, names);
            addreal(3, false, 9, acts, ds.emact[i]);
            addreal(5, true, 9, sds, std::sqrt(ds.emlnavar[i]));
        }
        putstr(ses, 1, names, 1, screensummarylogmask);
        putstr(ses, 0, acts, 1, screensummarylogmask);
        putstr(ses, 0, sds, 1, screensummarylogmask);
    }
}

// The reactions among the end-members in the window, their tables and, for a Schreinemakers
// analysis of more than two reactions, the invariant points.
void reactiondiagram(Session& ses, Run& run, bool allreactionson) {
    Dataset& ds = run.dataset;
    SpecialEms& sp = run.special;
    Windows& w = run.windows;
    auto st = std::make_unique<DiagramState>();
    st->mode = run.diagrammode;
    st->calcvariable = w.calcvariable;
    st->othervariable = w.othervariable;
    // A calculated pressure makes the roots be sought in P; any other calculated variable makes
    // them be sought in T.
    st->calcfindtype =
        w.calcvariable == calcvariabletype::calcpressure ? findtype::findp : findtype::findt;
    st->allreactionson = allreactionson;

    GemSettings gs = gemsettings(run);
    gs.channelfluid = run.setup.channelfluid;
    ReactionTables tab{*run.arrays.td, ds.emnames, phasemakes(*run.arrays.prec0, *run.arrays.prec1),
                       ds.nem,         ds.emact,   sp.h2oem,
                       sp.co2em,       sp.aqsiem};
    ReactionEval ev{ses, gs, tab, *run.arrays.r, w, run.diagrammode, sp.lnaem, sp.muem};
    ev.activitysd = run.setup.activitysd;
    ev.sectionturns = true;  // the diagram's sections turn reactions into their variables
    const PositionData data{*run.arrays.cov, ds.emsda};
    auto rl = std::make_unique<ReactionLists>();
    rl->lnaterm = {sp.lnarefvalue, run.script.setlogacb == controlboolean::yes};
    const CompositionTables ct{*run.arrays.c, ds.components, ds.emnames, ds.nem};
    ReactionSearch search{ev,
                          data,
                          ct,
                          *rl,
                          run.nreac,
                          ds.nrxem,
                          {w.pcur, w.tcur, run.xco2cur, run.xh2ocur},
                          allreactionson,
                          avtype::avpmode,
                          0,
                          sp.lnaem,
                          sp.lnalabel};
    // calcre fills the reaction lists in rl and sets run.nreac. When no reaction is found, nothing
    // is tabulated.
    search.use = SearchUse::reactiondiagram;
    calcre(search);
    if (run.nreac == 0) return;

    // Gathers the windows, data, reactions and special end-members for the diagram. The mu name is
    // empty when there is no mu end-member.
    DiagramRun dr{w,
                  run.script,
                  *run.arrays.td,
                  *run.arrays.cov,
                  ds.emnames,
                  ds.emact,
                  ds.emsda,
                  *run.arrays.r,
                  run.nreac,
                  rl->rxntext,
                  rl->rphasesets,
                  rl->intersections,
                  rl->nintersect,
                  ds.nem,
                  ds.nrxem,
                  sp.nexcessem,
                  sp.h2oem,
                  sp.co2em,
                  sp.lnaem,
                  sp.lnalabel,
                  sp.muem,
                  sp.muem > 0 ? ds.emnames[sp.muem] : std::string(),
                  sp.lnarefvalue,
                  std::string(),
                  w.pcur,
                  w.tcur,
                  run.xco2cur,
                  run.xh2ocur};
    fluidlabel(run.runftype, run.xco2cur, run.xh2ocur, dr.fluidlabeltext);
    RunReactionLines lines(ev, data, *rl);
    Diagram d{ses, *st, dr, lines};
    // The line tables always come first. Intersections are analysed only in a Schreinemakers run
    // (not all reactions on) with more than two reactions.
    ptxtable(d);
    if (!allreactionson && run.nreac > 2) intersections(d);
}

}  // namespace

// A diagram run lets a script choose calculation types up to 5, keeps colours, and turns on the
// channel fluid and activity uncertainties.
SetupOptions diagramsetup() {
    SetupOptions o;
    o.script = ScriptOptions{.utilityrun = false, .calctypemax = 5, .lnaonly = false};
    o.clearcolours = false;
    o.channelfluid = true;
    o.activitysd = true;
    return o;
}

void getdiagramtype(Session& ses, Run& run) {
    // A script calctype of 1 to 5 is used without asking. Otherwise the user is prompted, and an
    // answer outside 1..5 falls back to 1, a P-T diagram.
    int16 code = run.script.calctype;
    if (code < 1 || code > 5) {
        putstr(ses, 1, "code for type of phase diagram :", 1, screenlogmask);
        for (const char* item : {"        1 : pressure-temperature",
                                 "        2 : temperature-x(CO2)", "        3 : pressure-x(CO2)",
                                 "        4 : temperature-log a", "        5 : pressure-log a"}) {
            putstr(ses, 0, item, 1, screenlogmask);
        }
        promptinteger(ses, "code", code);
    }
    if (code < 1 || code > 5) code = 1;
    switch (code) {
        case 2: run.diagrammode = diagramtype::txcalc; break;
        case 3: run.diagrammode = diagramtype::pxcalc; break;
        case 4: run.diagrammode = diagramtype::tlnacalc; break;
        case 5: run.diagrammode = diagramtype::plnacalc; break;
        default: run.diagrammode = diagramtype::ptcalc;
    }
    // Both x(CO2) diagram types force a fluid to be present, with an H2O-CO2 fluid type.
    if (code == 2 || code == 3) {
        run.script.fluidpresentcb = controlboolean::yes;
        run.runftype = ftype::ih2oco2;
    }
}

// The diagram type is read before the end-members are extracted, and the special phases are set
// before the excess phases are chosen.
void setupphasecalcs(Session& ses, Run& run) {
    startrun(ses, run);
    getdiagramtype(ses, run);
    extractem(ses, run, extractem_steps());
    clean(ses, run);
    setspecialphases(run);
    inexcess(ses, run);
}

void phasediagramcalcs(Session& ses, Run& run) {
    // nreac is reset so that a run finding no reactions reports none.
    run.nreac = 0;
    std::string heading = headingof(run.diagrammode);
    if (run.script.calctype >= 1 && run.script.calctype <= 5) heading += " (from script)";
    putstr(ses, 1, heading, 1, screensummarylogmask);

    // The window setup gets variance 1. The special phases are set again for the current
    // end-members before their presence describes the fluid.
    run.variance = 1;
    setspecialphases(run);
    SpecialEms& sp = run.special;
    FluidComposition fluid{sp.h2oem > 0, sp.co2em > 0, sp.crdem != 0 || sp.fcrdem != 0,
                           run.runftype, run.xco2cur,  run.xh2ocur};
    Windows& w = run.windows;
    diagramwindowsetup(ses, run.diagrammode, run.script, w, run.variance, fluid, sp.lnalabel, true);

    Dataset& ds = run.dataset;
    // Gives end-member i unit activity and no sd. An i <= 0 means the diagram has no such
    // end-member, and it is skipped.
    auto unit = [&](int16 i) {
        if (i <= 0) return;
        ds.emact[i] = 1;
        ds.emsda[i] = 0;
    };
    // The section variables' end-members get unit activity before the activity report, so they
    // never appear in it.
    switch (run.diagrammode) {
        case diagramtype::pxcalc:
        case diagramtype::txcalc:
            unit(sp.h2oem);
            unit(sp.co2em);
            break;
        case diagramtype::plnacalc:
        case diagramtype::tlnacalc: unit(sp.lnaem); break;
        case diagramtype::pmucalc:
        case diagramtype::tmucalc:
            if (sp.muem > 0) {
                (*run.arrays.td)[ds.nem][1] = 0.5L * (w.muwinlow + w.muwinhigh);
                unit(sp.muem);
            }
            break;
        default: break;
    }
    activityreport(ses, run);

    // Only P or T can be the calculated variable. Anything else stops the run before any reaction
    // is sought.
    if (w.calcvariable != calcvariabletype::calcpressure &&
        w.calcvariable != calcvariabletype::calctemperature) {
        bomb("ptxtable", "unknown calcvariable", myfault);
    }
    const controlboolean all = run.script.doallreactionscb;
    bool allreactionson = all == controlboolean::yes;
    // When the script leaves the choice to the user, code 0 means a Schreinemakers run and any
    // other code calculates all reactions.
    if (all == controlboolean::ask) {
        putstr(ses, 1, "required action:", 1, screenlogmask);
        putstr(ses, 0, " 0: do Schreinemakers (reactions which cannot be stable in the ", 1,
               screenlogmask);
        putstr(ses, 0, "     window not calculated)", 1, screenlogmask);
        putstr(ses, 0, " 1: calculate all reactions within the window regardless of stability", 1,
               screenlogmask);
        int16 code = 0;
        promptinteger(ses, "code", code);
        allreactionson = code != 0;
    }
    reactiondiagram(ses, run, allreactionson);
}

}  // namespace qv
