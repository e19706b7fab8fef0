// The report of a Gibbs energy minimisation run after its enumeration: the winning assemblage
// of each point with its margin, the near-minimum list of a one-point run with the detailed
// report of the winner, and its "rbi"/"bulk" and "ptguess"/"xyzguess" blocks for the next run.

#include <cmath>
#include <string>

#include "phasediagram/bulk.hpp"
#include "phasediagram/calculation.hpp"
#include "phasediagram/dogmin.hpp"
#include "phasediagram/printlayout.hpp"
#include "phasediagram/resultprinters.hpp"
#include "phasediagram/runchoices.hpp"
#include "textio/channels.hpp"
#include "textio/numfmt.hpp"

namespace qv {
namespace {

// The rule around the script-form blocks of a minimisation.
const std::string blockrule = "% " + std::string(56, '-');
const std::string degree = "\xA1";  // the degree sign of the program's character set

// Phases share one numbering in this file: 1 to nss are the solution phases of prec1, and higher
// numbers are the pure phases of prec0, offset by nss. For example, with nss = 3, k = 5 reads
// prec0[2].
std::string runphasename(const Run& run, int k) {
    return k <= run.nss ? (*run.arrays.prec1)[k].name : (*run.arrays.prec0)[k - run.nss].name;
}

// The excess flags are indexed in the same combined numbering as runphasename.
bool inexcess(const Run& run, int k) {
    return run.excess.excessflag[k];
}

// This is the upper end of the combined phase numbering that every phase loop below runs to.
int nrunphases(const Run& run) {
    return run.nss + run.npure;
}

// " name" for each phase in excess (solution phases, then pure phases), with `sep` after each.
std::string excessnames(const Run& run, const std::string& sep) {
    // The result is empty when no phase is in excess, and callers put their own lead-in text
    // before it.
    std::string s;
    for (int k = 1; k <= nrunphases(run); ++k) {
        if (inexcess(run, k)) s += " " + runphasename(run, k) + sep;
    }
    return s;
}

// Only variances 2 to 4 have words. Any other value, such as 5, is built from realstr of the
// number followed by "-variant".
std::string variancetext(int16 v) {
    switch (v) {
        case 2: return "divariant";
        case 3: return "trivariant";
        case 4: return "quadrivariant";
        default: return realstr(v) + "-variant";
    }
}

// The note under a table that shows an assemblage of pure phases (marked "pure").
const char* const purenote =
    "pure: an assemblage of pure phases only, its modes from the mass balance";

// P is printed with two decimals. T is stored in kelvin and shown in °C with one decimal. The
// excess names are joined with no separator.
std::string pointtext(const Run& run, const DogminPoint& r) {
    std::string s = "at P = " + realfixstr(2, true, r.p) +
                    " kbar and T = " + realfixstr(1, true, r.t - 273.15L) + degree + "C";
    if (run.excess.nexcess > 0) s += ", with, in excess," + excessnames(run, "");
    return s;
}

// A state of the calculation holding the best result, as the detailed report reads it: the
// candidates are done, so the run's kept candidate state (`own` in a run without one) is made
// fresh for it, and the best result is moved into it (its phases change hands, none is copied)
// until `givebackbest`.
SolveState& beststate(PdRun& pd, std::unique_ptr<SolveState>& own) {
    // The ternary chooses which unique_ptr is made fresh: the run's kept candidate state when a
    // calculation table set exists, otherwise the caller's `own`. The returned reference therefore
    // lives as long as that owner.
    SolveState& st = freshvalue(pd.calcwork ? pd.calcwork->st : own);
    DogminTables& dm = *pd.dm;
    // From here until givebackbest, `dm.bestresult` is moved-from. Nothing else may read it in
    // between, so printdogmin must call givebackbest before the script blocks, which read it
    // again.
    st.cur = std::move(*dm.bestresult);
    // The phase list that the detailed report looks up is rebuilt from the minimisation's best
    // phases, one entry per result phase, 1 to nphases.
    st.xref.calcphaselist = std::make_unique<CalcPhaseList>();
    for (int i = 1; i <= st.cur.nphases; ++i) (*st.xref.calcphaselist)[i] = (*dm.bestphases)[i];
    st.xref.ncalcphases = st.cur.nphases;
    return st;
}

// The best result back to the minimisation's tables, as it was (the report only read it).
void givebackbest(PdRun& pd, SolveState& st) {
    *pd.dm->bestresult = std::move(st.cur);
}

// The winning assemblage of a one-point minimisation: its variables and modes.
void printwinner(Session& ses, Run& run, const Result& cur) {
    // The phase names follow the variance word, each one followed by a space.
    std::string line =
        "Gibbs energy minimisation gives the " + variancetext(cur.variance) + " assemblage ";
    for (int i = 1; i <= cur.nphases; ++i) line += cur.ph[i].name + " ";
    putstr(ses, 0, line, 1, screensummarylogmask);
    // Excess names here are followed by ", ", unlike pointtext, which uses no separator.
    line = run.excess.nexcess == 0 ? "with no in excess phases, "
                                   : "with, in excess," + excessnames(run, ", ");
    putstr(ses, 0, line, 0, screensummarylogmask);
}

// The head and value lines are built in step, in 10-wide columns, with P and T first.
void printvariables(Session& ses, const DogminTables& dm, int16 pagewidth) {
    const Result& cur = *dm.bestresult;
    std::string head;
    std::string vals;
    addstr("P(kbar)", 10, head);
    addstr("T(" + degree + "C)", 10, head);
    addreal(4, true, 10, vals, cur.p);
    addreal(3, true, 10, vals, cur.t - 273.15L);
    // `count` holds the columns already on the line. P and T take two.
    int count = 2;
    for (int i = 1; i <= cur.nphases; ++i) {
        const ResultPhase& ph = cur.ph[i];
        if (!ph.solution) continue;
        for (int v = 1; v < ph.nem; ++v) {
            ++count;
            // The two lines are flushed before a column would pass the page width, and
            // continuation lines start after 20 blanks. At a width of 80, the first line holds P,
            // T and five variables.
            if ((count + 1) * 10 > pagewidth) {
                putstr(ses, 0, head, 1, screensummarylogmask);
                putstr(ses, 0, vals, 1, screensummarylogmask);
                count = 2;
                head = std::string(20, ' ');
                vals = std::string(20, ' ');
            }
            addstr((*dm.bestphases)[i].varnames[v], 10, head);
            addreal(4, true, 10, vals, ph.x[v]);
        }
    }
    putstr(ses, 0, head, 1, screensummarylogmask);
    putstr(ses, 0, vals, count > 2 ? 2 : 1, screensummarylogmask);
}

// The first row gives each phase's first mode, with 0 for a phase that has none. A second row
// appears only when the normalisation factor is not 1.
void printmodesline(Session& ses, const Run& run, const Result& cur) {
    std::string head;
    std::string vals = "    ";
    addstr("mode", 4, head);
    for (int i = 1; i <= cur.nphases; ++i) {
        addstr(cur.ph[i].name, 10, head);
        addreal(4, true, 10, vals, cur.ph[i].hasmode ? cur.ph[i].mode[1] : 0);
    }
    putstr(ses, 0, head, 1, screensummarylogmask);
    putstr(ses, 0, vals, 1, screensummarylogmask);
    // modenormfactor fills `zeroed` with the phases to leave blank in the scaled row.
    Fixed1<bool, maxresultphases> zeroed;
    const real factor = modenormfactor(run, cur, 1, zeroed);
    // A factor within 1e-8 of 1 would repeat the first row, so that row is skipped.
    if (std::fabs(factor - 1) <= 1e-8L) return;
    vals = "    ";
    for (int i = 1; i <= cur.nphases; ++i) {
        const real m = cur.ph[i].hasmode ? cur.ph[i].mode[1] : 0;
        // Phases whose mode is 0, and phases the factor marked as zeroed, get an empty 10-wide
        // field, so the columns stay under their names.
        if (m == 0 || zeroed[i]) {
            addstr("", 10, vals);
        } else {
            addreal(4, true, 10, vals, m * factor);
        }
    }
    // The label's singular or plural form follows ninexcess0.
    vals += run.script.ninexcess0 <= 1 ? "  mode zeroed" : "  modes zeroed";
    putstr(ses, 0, vals, 1, screensummarylogmask);
}

// The table of the best assemblage at each point.
void printpointtable(Session& ses, const Run& run, const DogminTables& dm) {
    // P and T columns appear only when there are several points. A single point's P and T are
    // given elsewhere.
    const bool several = dm.npoints > 1;
    std::string line;
    if (several) {
        addstr("P(kbar)", 8, line);
        addstr("T(" + degree + "C)", 10, line);
    }
    // There is one 7-wide column per phase not in excess, marked "X" or "." in the rows below.
    for (int k = 1; k <= nrunphases(run); ++k) {
        if (!inexcess(run, k)) addstr(runphasename(run, k), 7, line);
    }
    addstr("G", 13, line);
    addstr("del", 10, line);
    addstr("n", 6, line);
    addstr("#", 6, line);
    putstr(ses, 0, line, 1, screensummarylogmask);
    bool anypure = false;
    for (int i = 1; i <= dm.npoints; ++i) {
        const DogminPoint& r = dm.point[i];
        line.clear();
        if (several) {
            writepwin(run.windows, 8, line, r.p);
            addreal(3, true, 10, line, r.t - 273.15L);
        }
        if (r.found) {
            for (int k = 1; k <= nrunphases(run); ++k) {
                if (!inexcess(run, k)) addstr(r.phases[k] ? "X" : ".", 7, line);
            }
            addreal(5, true, 13, line, r.least);
            // A negative margin prints "*wrong", a margin up to 99 prints its value, and anything
            // larger prints "-".
            if (r.margin < 0) {
                addstr("*wrong", 10, line);
            } else if (r.margin <= 99.0L) {
                addreal(5, true, 10, line, r.margin);
            } else {
                addstr("-", 10, line);
            }
            addgreal(6, line, r.count);
            // For an all-pure winner, "pure" replaces the number of the best candidate.
            if (r.pure) {
                addstr("pure", 6, line);
            } else {
                addgreal(6, line, r.best);
            }
        } else {
            line += "  no candidate converged";
        }
        putstr(ses, 0, line, 1, screensummarylogmask);
        // Only points that found a winner can set the flag for the note below the table.
        anypure = anypure || (r.found && r.pure);
    }
    // (a single point's winner says so where it is named)
    if (anypure && several) putstr(ses, 0, purenote, 1, screensummarylogmask);
    putstr(ses, 0, "", 1, screensummarylogmask);
}

// The equilibria of a one-point minimisation whose G lies within 2 kJ of the least, in order
// of rising G, with their modes.
void printnearminimum(Session& ses, const Run& run, const DogminTables& dm) {
    // The list is read only when it holds between 1 and maxequillist - 1 entries. Otherwise
    // nothing at all is printed, not even the heading.
    if (dm.nequillist < 1 || dm.nequillist >= maxequillist) return;
    const int nex = run.excess.nexcess;
    putstr(ses, 0,
           "assemblage modes for minimum G, and near minimum G, " + pointtext(run, dm.point[1]), 2,
           screensummarylogmask);
    std::string line;
    addstr("#", 5, line);
    for (int k = 1; k <= nrunphases(run); ++k) {
        if (!inexcess(run, k)) addstr(runphasename(run, k), 8, line);
    }
    if (nex > 0) {
        line += "  :";
        for (int k = 1; k <= nrunphases(run); ++k) {
            if (inexcess(run, k)) addstr(runphasename(run, k), 8, line);
        }
    }
    addstr("G", 13, line);
    addstr("odel", 10, line);
    addstr("del", 10, line);
    putstr(ses, 0, line, 1, screensummarylogmask);
    const auto& list = *dm.equillist;
    // Each row picks the least G among the entries not yet shown, which is a selection sort over
    // the list. There are at most 20 rows.
    Fixed1<bool, maxequillist> shown{};
    real g0 = 0;
    real gprev = 0;
    bool anypure = false;
    for (int row = 1; row <= 20; ++row) {
        int pick = 0;
        for (int i = 1; i <= dm.nequillist; ++i) {
            // Entries with G of 10000 or more are never picked.
            if (shown[i] || list[i].g >= 10000.0L) continue;
            if (pick == 0 || list[i].g < list[pick].g) pick = i;
        }
        if (pick == 0) break;
        const EquilEntry& e = list[pick];
        // The listing stops at the first entry more than 2 from the least G. With g0 = -1000.0, an
        // entry at -997.5 (a difference of 2.5) ends it.
        if (row > 1 && std::fabs(g0 - e.g) > 2.0L) break;
        shown[pick] = true;
        line.clear();
        // A number of 0 marks an assemblage of pure phases, printed as "pure", and it brings in
        // the note below.
        if (e.number == 0) {
            addstr("pure", 5, line);
            anypure = true;
        } else {
            addgreal(5, line, e.number);
        }
        std::string excessline;
        // Modes are packed in phase order over the phases present only, so `slot` counts those
        // phases. With phases 2 and 5 present, they read modes[1] and modes[2].
        int slot = 0;
        for (int k = 1; k <= nrunphases(run); ++k) {
            if (e.phases[k]) {
                const real m = e.modes[++slot];
                std::string field;
                // A negative mode leaves an 8-wide blank field.
                if (m >= 0) addreal(3, true, 8, field, m);
                if (field.empty()) field = std::string(8, ' ');
                // Excess phases fill their own part of the line, placed after "  :" to match the
                // heading.
                if (inexcess(run, k)) {
                    excessline += field;
                } else {
                    line += field;
                }
            } else if (!inexcess(run, k)) {
                addstr("- ", 8, line);
            }
        }
        if (nex > 0) line += "  :" + excessline;
        addreal(5, true, 13, line, e.g);
        // The first row sets the reference G and shows "-" twice. Later rows give odel (from the
        // least) and del (from the row before). With G of -1000, -999.2 and -998.5, odel is 0.8
        // and 1.5, and del is 0.8 and 0.7.
        if (row == 1) {
            g0 = e.g;
            addstr("-", 10, line);
            addstr("-", 10, line);
        } else {
            addreal(5, true, 10, line, e.g - g0);
            addreal(5, true, 10, line, e.g - gprev);
        }
        gprev = e.g;
        putstr(ses, 0, line, 1, screensummarylogmask);
    }
    if (anypure) putstr(ses, 0, purenote, 1, screensummarylogmask);
}

// The detailed report of a winner with no solution phase: each phase's mode, its factor to
// formula units per unit of bulk and its G, and the G of the system.
void printpureic(Session& ses, const Result& cur) {
    // Values have d decimals. Mode and f columns are w = 9 wide, and G columns are d + 8 = 13
    // wide.
    const int d = 5;
    const int w = d + 4;
    putstr(ses, 1, std::string(59, '='), 0, icmask);
    std::string line;
    for (int i = 1; i <= cur.nphases; ++i) line += cur.ph[i].name + " ";
    line += " {" + realfixstr(4, true, cur.p) + ", " + realfixstr(3, true, cur.t - 273.15L) +
            "}  kbar/C";
    putstr(ses, 1, line, 1, icmask);
    putstr(ses, 0,
           "var = " + realstr(cur.variance) +
               "; no solution phase: modes from the mass balance of the bulk",
           2, icmask);
    line = std::string(12, ' ');
    addstr("mode", w, line);
    addstr("f", w, line);
    addstr("G", d + 8, line);
    putstr(ses, 0, line, 1, icmask);
    for (int i = 1; i <= cur.nphases; ++i) {
        const ResultPhase& ph = cur.ph[i];
        line.clear();
        addstr(ph.name, -12, line);
        addreal(d, true, w, line, ph.mode[1]);
        addreal(d, true, w, line, ph.stepfactor[1]);
        addreal(d, true, d + 8, line, ph.props.g);
        putstr(ses, 0, line, 1, icmask);
    }
    line.clear();
    addstr("sys", -6, line);
    // The padding lines the system G up under the G column. The heading's 12 blanks plus two
    // 9-wide columns make 30, and "sys" at 6 plus 6 + 2w = 24 also makes 30.
    addstr("", 6 + 2 * w, line);
    addreal(d, true, d + 8, line, cur.sys.g[1]);
    putstr(ses, 0, line, 1, icmask);
}

}  // namespace

// The order of output is: the unconverged points, then the summary of the winner or of the run,
// then the tables when dogminlevel > 0, then for a single found point the detailed report and the
// two script blocks, and last the note on missing guesses.
void printdogmin(Session& ses, Run& run, PdRun& pd) {
    const ScriptSettings& sc = run.script;
    if (!pd.dm) return;
    const DogminTables& dm = *pd.dm;
    const bool onepoint = dm.npoints == 1;
    const bool found = onepoint && dm.point[1].found;
    // Points where no candidate gave a usable result are named on the progress line.
    for (int i = 1; i <= dm.npoints; ++i) {
        const DogminPoint& r = dm.point[i];
        if (r.found) continue;
        putstr(ses, 1,
               "no candidate assemblage converged with usable modes at P = " +
                   realfixstr(2, true, r.p) + " kbar, T = " + realfixstr(1, true, r.t - 273.15L) +
                   degree + "C",
               0, screenlogmask);
    }
    putstr(ses, 1, std::string(58, '#'), 1, screensummarylogmask);
    if (onepoint) {
        putstr(ses, 0, "'---' = calculated but not seen", 1, icmask);
        putstr(ses, 1, std::string(59, '-'), 1, icmask);
        putstr(ses, 0, run.ax.runheader[1], 1, icmask);
        putstr(ses, 0, run.ax.runheader[2], 0, icmask);
        putstr(ses, 2, run.ax.runheader[3], 1, icmask);
        if (found) {
            const Result& cur = *dm.bestresult;
            printwinner(ses, run, cur);
            // `all` stays true only when every run phase, excess phases included, is in the
            // winning assemblage. Otherwise the missing ones are listed as the other phases tried.
            bool all = true;
            std::string others;
            for (int k = 1; k <= nrunphases(run); ++k) {
                if (!dm.point[1].phases[k]) {
                    all = false;
                    others += " " + runphasename(run, k);
                }
            }
            const bool pure = dm.point[1].pure;
            putstr(ses, 0,
                   all ? "and with no additional phases tried"
                       : "also trying assemblages involving" + others,
                   pure ? 1 : 2, screensummarylogmask);
            if (pure) {
                putstr(ses, 0,
                       "no solution phase in the assemblage of least G: modes from mass balance", 2,
                       screensummarylogmask);
            }
            printvariables(ses, dm, ses.ch.pagewidth);
            printmodesline(ses, run, cur);
        } else {
            putstr(ses, 0,
                   "Gibbs energy minimisation found no assemblage: no candidate converged with "
                   "usable modes",
                   2, screensummarylogmask);
        }
    } else {
        std::string line = "Gibbs energy minimisation with ";
        for (int k = 1; k <= nrunphases(run); ++k) {
            if (!inexcess(run, k)) line += " " + runphasename(run, k);
        }
        if (run.excess.nexcess > 0) line += ", with, in excess," + excessnames(run, "");
        putstr(ses, 0, line, 1, screensummarylogmask);
    }
    if (sc.dogminlevel > 0) {
        if (onepoint) {
            putstr(ses, 1, "Gibbs energy minimisation info " + pointtext(run, dm.point[1]), 2,
                   screensummarylogmask);
        } else {
            putstr(ses, 0, "", 1, screensummarylogmask);
        }
        printpointtable(ses, run, dm);
        printnearminimum(ses, run, dm);
    }
    // A winner with no solution phase gets the short pure report. Any other winner borrows a solve
    // state holding the best result for printic, then hands it back before the script blocks read
    // it.
    if (onepoint) {
        if (found) {
            if (dm.point[1].pure) {
                printpureic(ses, *dm.bestresult);
            } else {
                std::unique_ptr<SolveState> own;
                SolveState& st = beststate(pd, own);
                printic(ses, run, pd, st);
                givebackbest(pd, st);
            }
            printbulkscript(ses, run, pd);
            printguessscript(ses, run, pd);
        }
    } else {
        eestrtype note;
        note[1] =
            "note that dogmin for a single PT gives more and more easily-digestible information "
            "about the possible ";
        note[2] = "equilibria for the bulk used.";
        formattext(ses, note);
    }
    const prectype1& ss = *run.arrays.prec1;
    // The warning is given when any solution phase has no starting guesses, except phases whose
    // coding is 2.
    bool unguessed = false;
    for (int k = 1; k <= run.nss; ++k) {
        if (!ss[k].hasguesses && ss[k].coding != 2) unguessed = true;
    }
    if (unguessed) {
        eestrtype note;
        note[1] =
            "starting guesses (using the xyzguess script) are not provided for all the phases in "
            "the dogmin calculation. ";
        note[2] =
            "This is potentially dangerous: careful organisation of starting guesses is "
            "essential. ";
        note[3] =
            "Use the xyzguess blocks in the logfile from this or previous runs of dogmin. "
            "Several runs may be needed to ";
        note[4] = "get effective starting guesses for all phases.";
        formattext(ses, note);
    }
}

// This block goes to the log only: "rbi" rows for each winning phase (mode, then composition) and
// then the bulk line, ready to paste into a later script.
void printbulkscript(Session& ses, Run& /*run*/, PdRun& pd) {
    if (!pd.dm) return;
    const Result& cur = *pd.dm->bestresult;
    const std::string& rule = blockrule;
    putstr(ses, 1, rule, 1, logmask);
    // As in bulkcompname, "FeO" is headed "FeOt" when "O" is among the result's components.
    bool hasO = false;
    for (int c = 1; c <= cur.ncomp; ++c) hasO = hasO || cur.compnames[c] == "O";
    std::string line = "rbi" + std::string(20, ' ');
    for (int c = 1; c <= cur.ncomp; ++c) {
        addstr(hasO && cur.compnames[c] == "FeO" ? "FeOt" : cur.compnames[c], 12, line);
    }
    putstr(ses, 0, line, 1, logmask);
    putstr(ses, 0, rule, 1, logmask);
    for (int i = 1; i <= cur.nphases; ++i) {
        const ResultPhase& ph = cur.ph[i];
        line = "rbi";
        addapart(ph.name, 8, line);
        // A phase with no mode is written with 0 in its mode column. Compositions pass 1e-5 where
        // the mode passes 0.
        addrbiamount(12, line, ph.hasmode ? ph.mode[1] : 0, 0);
        for (int c = 1; c <= cur.ncomp; ++c) addrbiamount(12, line, ph.comp[c], 1e-5L);
        putstr(ses, 0, line, 1, logmask);
    }
    putstr(ses, 0, rule, 1, logmask);
    putstr(ses, 0, bulkscriptline(bulkat(pd.bulk, 0), pd.bulk.nuvleft), 1, logmask);
    putstr(ses, 0, rule, 1, logmask);
}

// This block also goes to the log only. It holds the ptguess line with P to one decimal and T in
// °C, then one xyzguess block for each solution phase that has at least two end-members.
void printguessscript(Session& ses, Run& run, PdRun& pd) {
    if (!pd.dm) return;
    const Result& cur = *pd.dm->bestresult;
    const prectype1& ss = *run.arrays.prec1;
    putstr(ses, 1, blockrule, 1, logmask);
    putstr(ses, 0, "ptguess " + realfixstr(1, true, cur.p) + " " + realstr(cur.t - 273.15L), 1,
           logmask);
    putstr(ses, 0, blockrule, 1, logmask);
    int nwithvars = 0;
    for (int i = 1; i <= cur.nphases; ++i) {
        if (cur.ph[i].solution && cur.ph[i].nem > 1) ++nwithvars;
    }
    for (int i = 1; i <= cur.nphases; ++i) {
        const ResultPhase& res = cur.ph[i];
        if (!res.solution || res.nem < 2) continue;
        const ptype1& ph = ss[res.table];
        // When the phase has a variable set, entries follow the set's names. Otherwise they follow
        // the phase's own variables.
        const bool inset = ph.nvarset > 0;
        const int nentries = inset ? ph.nvarset : ph.nvar;
        int kept = 0;
        for (int v = 1; v <= nentries; ++v) {
            std::string line = "xyzguess ";
            addstr(inset ? ph.varsetname[v] : ph.var[v].name, -10, line);
            // An entry of the set that is not flagged nonzero prints 0 and uses up no variable.
            // Only flagged entries take the next variable through `kept`. With set flags
            // {1,0,1,1}, entries 1, 3 and 4 read var[1], var[2] and var[3].
            if (inset && !ph.varnonzero[v]) {
                addstr("0", 12, line);
                line += "  % boiler";
            } else {
                const xvartype& x = ph.var[++kept];
                const real value = res.x[kept];
                if (!std::isfinite(value)) addreal(6, true, 12, line, value);  // stops the run
                addapart(guesstext(6, true, value, x.lower, x.upper), 12, line);
                // A range is written only when the bounds differ from 0 and 1.
                if (x.lower != 0 || x.upper != 1) addrange(x.lower, x.upper, line);
            }
            putstr(ses, 0, line, 1, logmask);
        }
        if (i < nwithvars) putstr(ses, 0, rule31(), 1, logmask);
    }
    putstr(ses, 0, blockrule, 1, logmask);
}

}  // namespace qv
