/*
 * Reads the bulk composition of a pseudosection run from the script: from one or two bulk lines,
 * from the rock's phases and modes (rbi), or from the mineral log-ratio form (rmi). `readcomps`
 * drives it. It fixes the bulk components with `setter` and checks the script's component line. It
 * then builds both end compositions in percent and lets the user narrow two ends to one bulk or a
 * subrange. Zero or negative amounts are refused, and the result and its number of points go into
 * the `BulkState` and the `PdRun`. The tables printed, and the b' and sd rows of runs with
 * uncertainties, read that stored state.
 */
#include "phasediagram/bulkreader.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/convert.hpp"
#include "base/fatal.hpp"
#include "script/readscripts.hpp"
#include "textio/channels.hpp"
#include "textio/inputcheck.hpp"
#include "textio/numfmt.hpp"
#include "textio/prompts.hpp"
#include "textio/words.hpp"

namespace qv {
namespace {

// Upper bound on increments given at the prompt, so a line has at most 101 points.
constexpr int16 maxincrements = 100;

bool yes(controlboolean cb) {
    return cb == controlboolean::yes;
}

// A number with as many decimals as it needs.
std::string num(real x) {
    return realfixstr(ndecimals(x), true, x);
}

std::string fix(int d, real x) {
    return realfixstr(d, true, x);
}

// The bulk component names, each after a blank.
std::string bulknamesline(const Run& run, const BulkState& bulk) {
    std::string line;
    for (int c = 1; c <= bulk.nuvleft; ++c) line += " " + bulkcompname(run, bulk, c);
    return line;
}

// The script's component line must be the system's components in order.
void checkcomponents(Session& ses, const Run& run, const BulkState& bulk, const valwords& names,
                     int16 n) {
    const SystemComponents& comps = run.dataset.components;
    std::string message;
    // Both the count and the order must match: names are compared position by position, and the
    // first mismatch sets the message.
    if (n != comps.ncomp) {
        message = "wrong number of components (oxides) in bulk";
    } else {
        for (int c = 1; c <= n && message.empty(); ++c) {
            if (names[c] != comps.compnames[c]) message = "mismatch of components (oxides) in bulk";
        }
    }
    if (message.empty()) return;
    // The expected names go to screen, summary and log before the run stops.
    putstr(ses, 0, "components (oxides) in bulk should be:", 1, screensummarylogmask);
    putstr(ses, 0, bulknamesline(run, bulk), 1, screensummarylogmask);
    bomb("readcomps", message, yourfault);
}

// The system composition x over the bulk components only.
cvector compacted(const BulkState& bulk, const cvector& x, int16 ncomp) {
    cvector out{};
    int16 k = 0;
    for (int c = 1; c <= ncomp; ++c) {
        // System order is kept: with H2O and CO2 dropped, system component 3 becomes bulk
        // component 1.
        if (bulk.reducedcomp[c]) out[++k] = x[c];
    }
    // A count other than `nuvleft` means this loop and `setter` disagree, reported as an internal
    // fault and not a script error.
    if (k != bulk.nuvleft) bomb("readcomps", "nuvleft mismatch", myfault);
    return out;
}

void scaleto100(cvector& x, int16 n) {
    // Each amount is multiplied by 100 / sum, so the n amounts then add to 100; the caller must
    // give a nonzero sum.
    real s = 0;
    for (int c = 1; c <= n; ++c) s += x[c];
    for (int c = 1; c <= n; ++c) x[c] *= 100 / s;
}

// The bulk from the phases of the rock: each row's mode (on an atom basis) times its composition.
cvector rbibulk(const Run& run, BulkState& bulk, const BulkSources& src) {
    const ScriptSettings& sc = run.script;
    const ScriptTables& t = *sc.tables;
    const SystemComponents& comps = run.dataset.components;
    const int16 nrows = sc.nrbi;
    Fixed1<real, maxrbirows> mode{};
    // Each row's mode is put on an atom basis by dividing by the atoms of its composition (amount
    // times atoms per component, summed); mode 0.6 over 3 atoms gives 0.2, and a row with no atoms
    // gets 0 and adds nothing.
    for (int l = 1; l <= nrows; ++l) {
        real atoms = 0;
        for (int c = 1; c <= comps.ncomp; ++c) atoms += t.rbicomp[l][c] * comps.compatoms[c];
        mode[l] = atoms != 0 ? t.rbimode[l] / atoms : 0;
    }
    // In a duDA+ run with x(CO2) the fluid is taken out of the bulk: its share of the atom-basis
    // modes is kept in `rbifluidfraction` and its mode zeroed.
    if (src.duda && src.dudaxco2) {
        // H2O and CO2 must be the first two system components here.
        if (comps.ncomp < 2 || comps.compnames[1] != "H2O" || comps.compnames[2] != "CO2") {
            bomb("readcomps", "H2O and/or CO2 not in rbi", yourfault);
        }
        if (sc.nlna > 0) bomb("readcomps", "cannot set an activity and do H2O-CO2", yourfault);
        int fluid = 0;
        real total = 0;
        for (int l = 1; l <= nrows; ++l) {
            total += mode[l];
            // The loop does not stop at a match, so when several rows are named fluid the last is
            // taken.
            if (t.rbiphase[l] == "fluid") fluid = l;
        }
        if (fluid == 0) bomb("readcomps", "can't find fluid in rbi", yourfault);
        bulk.rbifluidfraction = mode[fluid] / total;
        mode[fluid] = 0;
    }
    cvector b{};
    real total = 0;
    for (int c = 1; c <= comps.ncomp; ++c) {
        for (int l = 1; l <= nrows; ++l) b[c] += mode[l] * t.rbicomp[l][c];
        total += b[c];
    }
    if (total <= 0) bomb("readcomps", "comp sum not positive", yourfault);
    // Scaled to 100 over all components first, then again over the bulk components alone once the
    // others are dropped, so the returned end sums to 100.
    scaleto100(b, comps.ncomp);
    cvector out = compacted(bulk, b, comps.ncomp);
    scaleto100(out, bulk.nuvleft);
    bulk.nrbimode = nrows;
    // The rows are kept with the script's modes as given, not the atom-basis ones.
    for (int l = 1; l <= nrows; ++l) {
        bulk.rbinames[l] = t.rbiphase[l];
        bulk.rbimodes[l] = t.rbimode[l];
    }
    return out;
}

cvector mix(const cvector& a, const cvector& b, real p, int16 n) {
    cvector out{};
    // p 0 gives a, p 1 gives b, and p 0.25 gives three quarters of a plus a quarter of b.
    for (int c = 1; c <= n; ++c) out[c] = b[c] * p + a[c] * (1 - p);
    return out;
}

// The number of increments along a range of two compositions.
int16 increments(Session& ses, const ScriptSettings& sc) {
    // The script gives the number of points, so 11 points mean 10 increments; fewer than 3 points
    // fall through to the prompt.
    if (sc.nbulkinc >= 3) return narrow16(sc.nbulkinc - 1);
    int16 n = 10;
    // When the prompt yields no number, or one outside 1..100, 10 increments are used.
    if (!promptoptionalinteger(ses,
                               "how many increments across the composition range (max = " +
                                   realstr(maxincrements) + ")",
                               n)) {
        n = 10;
        putstr(ses, 0, "using the default, 10 increments", 1, screenlogmask);
    }
    if (n < 1 || n > maxincrements) {
        putstr(ses, 0, "inappropriate number of increments: 10 used", 1, screenlogmask);
        n = 10;
    }
    return n;
}

// The name of bulk component c as the script's "bulk" and "rbi" lines give it.
std::string scriptcompname(const Run& run, const BulkState& bulk, int c) {
    const SystemComponents& comps = run.dataset.components;
    int16 k = 0;
    for (int s = 1; s <= comps.ncomp; ++s) {
        // Unlike `bulkcompname`, FeO keeps its name here; an index past the bulk gives an empty
        // name.
        if (bulk.reducedcomp[s] && ++k == c) return comps.compnames[s];
    }
    return {};
}

// Amounts that cannot make a rock: zero (no log-ratio) or negative. Each is named with its
// component and the script that gave it.
void checkamounts(const Run& run, const BulkState& bulk, const cvector& x,
                  const std::string& which) {
    const int16 n = bulk.nuvleft;
    // Every amount is tested for zero (magnitude below `zerobulkamount`) before any is tested for
    // sign.
    for (int c = 1; c <= n; ++c) {
        checkinput(std::fabs(x[c]) >= zerobulkamount, "readcomps",
                   "bulk " + scriptcompname(run, bulk, c), x[c],
                   zerobulkrule(x[c], "zeroes not allowed in a bulk " + which),
                   scriptfilename(run.script));
    }
    for (int c = 1; c <= n; ++c) {
        checkinput(x[c] >= 0, "readcomps", "bulk " + scriptcompname(run, bulk, c), x[c],
                   "negative amounts not allowed in a bulk " + which, scriptfilename(run.script));
    }
}

void onebulktable(Session& ses, const Run& run, const BulkState& bulk) {
    const ScriptSettings& sc = run.script;
    std::string head = "composition";
    // A bulk picked within a range has no single script source, so only other bulks name their
    // source in the head.
    if (!bulk.pickedinrange)
        head += std::string(" (from ") + (bulk.fromrbi ? "rbi" : "bulk") + " script)";
    putstr(ses, 1, head, 1, screensummarylogmask);
    std::string names = "  ";
    // Runs with uncertainties label the row b, matching the b' and sd rows `logratiolines` prints
    // under it.
    std::string values = sc.calcsdlevel > 0 ? "b " : "  ";
    for (int c = 1; c <= bulk.nuvleft; ++c) {
        addstr(bulkcompname(run, bulk, c), 9, names);
        // rbi bulks show 4 decimals, script bulks 3.
        addreal(bulk.fromrbi ? 4 : 3, true, 9, values, bulk.bulkstart[c]);
    }
    if (bulk.pickedinrange) values += "   (" + fix(3, bulk.onebulkprop) + " across original range)";
    putstr(ses, 0, names, 1, screensummarylogmask);
    putstr(ses, 0, values, 1, screensummarylogmask);
}

void rangetable(Session& ses, const Run& run, const BulkState& bulk, bool subrange) {
    putstr(ses, 1, subrange ? "composition" : "composition (from script)", 1, screensummarylogmask);
    std::string names;
    std::string start;
    std::string end;
    for (int c = 1; c <= bulk.nuvleft; ++c) {
        addstr(bulkcompname(run, bulk, c), 8, names);
        addreal(3, true, 8, start, bulk.bulkstart[c]);
        addreal(3, true, 8, end, bulk.bulkend[c]);
    }
    // nbulk - 1 is the number of increments: 11 points print as 10 increments.
    end += "      " + realstr(bulk.nbulk - 1) + " increments";
    if (subrange) {
        end += " across " + num(bulk.bulkpropstart) + " to " + num(bulk.bulkpropend) +
               " of original range";
    }
    // The full-width ends go to the screen only; the point table below goes to summary and log.
    putstr(ses, 0, names, 1, screenmask);
    putstr(ses, 0, start, 1, screenmask);
    putstr(ses, 0, end, 1, screenmask);
    const int16 n = bulk.nbulk;
    // The column step grows with the points so the table stays narrow: fewer than 12 points list
    // all, fewer than 22 every second, fewer than 52 every fifth, else every tenth.
    const int16 k = n < 12 ? 1 : n < 22 ? 2 : n < 52 ? 5 : 10;
    // The listed points: 1, then every k-th, then the last when it was missed.
    Fixed1<int16, maxbulkpoints + 1> points{};
    int16 np = 0;
    points[++np] = 1;
    // With 24 points the step is 5, j 1..4 adds 6, 11, 16 and 21, and 24 is appended; 26 points
    // end on 26 already. This table is reached only with nbulk of 2 or more, so n - 1 is never
    // zero.
    for (int j = 1; j <= (n - 1) / k; ++j) points[++np] = narrow16(k * j + 1);
    if (points[np] != n) points[++np] = n;
    std::string pos;
    std::string prop;
    addstr("pos", -6, pos);
    addstr("prop", -6, prop);
    for (int i = 1; i <= np; ++i) {
        const real w = static_cast<real>(points[i] - 1) / (n - 1);
        addgreal(6, pos, points[i]);
        // prop maps the point's place in this range back onto the script's whole range: for
        // subrange 0.2 to 0.6, the halfway point has prop 0.4.
        addreal(3, true, 6, prop, bulk.bulkpropstart + (bulk.bulkpropend - bulk.bulkpropstart) * w);
    }
    if (subrange) {
        pos += "   (in this range)";
        prop += "   (of overall range)";
    }
    putstr(ses, 1, pos, 1, summarylogmask);
    putstr(ses, 0, prop, 1, summarylogmask);
    for (int c = 1; c <= bulk.nuvleft; ++c) {
        std::string row;
        addstr(bulkcompname(run, bulk, c), 6, row);
        for (int i = 1; i <= np; ++i) {
            const real w = static_cast<real>(points[i] - 1) / (n - 1);
            // The same interpolation as `mix`, with 2 decimals.
            addreal(2, true, 6, row, bulk.bulkend[c] * w + bulk.bulkstart[c] * (1 - w));
        }
        putstr(ses, 0, row, 1, summarylogmask);
    }
}

// What the log-ratio bulk needs of the bulk reader.
MineralBulkSettings logratiosettings(const Run& run, const BulkState& bulk,
                                     const BulkSources& src) {
    const ScriptSettings& sc = run.script;
    // The reduced system is copied as it stands, so `kbpden` must be found before, or set again
    // after, as the rmi path does.
    MineralBulkSettings set;
    set.reducedcomp = bulk.reducedcomp;
    set.nuvleft = bulk.nuvleft;
    set.kbpden = bulk.kbpden;
    set.dudaplus = src.duda;
    set.rbi = yes(sc.rbicb);
    set.rmi = src.rmi;
    // Mode counts go only to the form in use: rbi or rmi takes `nrbimode`, the other gets 0.
    set.nrbimode = set.rbi ? bulk.nrbimode : 0;
    set.nrmimode = src.rmi ? bulk.nrbimode : 0;
    set.nlna = sc.nlna;
    // The first ln a variable's name, empty when there is none.
    set.firstspecial = sc.nlna > 0 ? sc.lna[1].name : std::string();
    return set;
}

// The b' and sd rows under the bulk table of a run with uncertainties; in a duDA+ run first the
// bulk as the log-ratio estimate left it (`x`, fractions).
void logratiolines(Session& ses, const Run& run, const BulkState& bulk, bool duda,
                   const cvector& x) {
    const MineralBulk& mb = bulk.logratio;
    const SystemComponents& comps = run.dataset.components;
    if (duda) {
        std::string line = "b ";
        for (int c = 1; c <= bulk.nuvleft; ++c) addreal(4, true, 9, line, 100 * x[c]);
        putstr(ses, 0, line, 1, screensummarylogmask);
    }
    // The denominator's place among the bulk components.
    int16 den = 0;
    int16 k = 0;
    for (int c = 1; c <= comps.ncomp; ++c) {
        if (!bulk.reducedcomp[c]) continue;
        ++k;
        if (c == bulk.kbpden) den = k;
    }
    std::string bp = "b'";
    std::string sd = "sd";
    int16 j = 0;
    // The denominator column prints // with a blank sd; the others take b' and its sd in turn, j
    // counting only the non-denominator columns.
    for (int c = 1; c <= bulk.nuvleft; ++c) {
        if (c == den) {
            addstr("//", 9, bp);
            addstr("", 9, sd);
            continue;
        }
        ++j;
        // A component whose bulk amount is not positive shows log(0.81 / the denominator's amount)
        // in place of its b'.
        const real v = bulk.bulkstart[c] > 0 ? mb.bprime[j] : std::log(0.81L / bulk.bulkstart[den]);
        addreal(4, true, 9, bp, v);
        addreal(4, true, 9, sd, mb.sdbprime[j]);
    }
    putstr(ses, 0, bp, 1, screensummarylogmask);
    putstr(ses, 0, sd, 1, screensummarylogmask);
}

}  // namespace

std::string bulkcompname(const Run& run, const BulkState& bulk, int c) {
    const SystemComponents& comps = run.dataset.components;
    bool oxygen = false;
    std::string name;
    int16 k = 0;
    for (int s = 1; s <= comps.ncomp; ++s) {
        if (!bulk.reducedcomp[s]) continue;
        // The scan covers all bulk components, so O counts wherever it stands, before or after
        // FeO.
        if (comps.compnames[s] == "O") oxygen = true;
        if (++k == c) name = comps.compnames[s];
    }
    // With O in the bulk, FeO is shown as FeOt; an index past the bulk gives an empty name.
    return oxygen && name == "FeO" ? "FeOt" : name;
}

ReducedSystem reducedsystem(const BulkState& bulk) {
    ReducedSystem rs;
    rs.reducedcomp = bulk.reducedcomp;
    rs.nuvleft = bulk.nuvleft;
    // A range passes as its two ends, however many points it has; one bulk or none keeps its
    // count.
    rs.nbulk = bulk.nbulk > 1 ? int16{2} : bulk.nbulk;
    rs.bulk[1] = bulk.bulkstart;
    rs.bulk[2] = bulk.bulkend;
    return rs;
}

void findkbpden(const Run& run, BulkState& bulk) {
    const SystemComponents& comps = run.dataset.components;
    const int16 n = comps.ncomp;
    int16 s = 0;
    // Leading fluid components are skipped: two when H2O and CO2 head the list, one when either
    // heads it alone.
    if (n >= 2 && comps.compnames[1] == "H2O" && comps.compnames[2] == "CO2") {
        s = 2;
    } else if (n >= 1 && (comps.compnames[1] == "H2O" || comps.compnames[1] == "CO2")) {
        s = 1;
    }
    int16 k = narrow16(s + 1);
    while (k < n && !bulk.reducedcomp[k]) ++k;
    if (k > n) k = n;
    bulk.kbpden = k;
    const std::string& name = comps.compnames[k];
    // The chosen name must also be one of the run's oxide names, or the run stops.
    for (int j = 1; j <= maxcomp; ++j) {
        if (run.comps.oxidenames[j] == name) return;
    }
    bomb("find kbpden", name + " not found", yourfault);
}

void rbichecks(Run& run, BulkState& bulk, const BulkSources& src) {
    ScriptSettings& sc = run.script;
    const bool rbi = yes(sc.rbicb);
    // Without duDA+ or rmi no mineral information is used, and an rbi run drops it by setting nmin
    // to 0.
    if (!src.duda && !src.rmi) {
        if (rbi) sc.nmin = 0;
        return;
    }
    ScriptTables& t = *sc.tables;
    const prectype1& ss = *run.arrays.prec1;
    const prectype0& pure = *run.arrays.prec0;
    const std::string form = src.duda ? "rbi" : "rmi";
    if (src.duda) {
        if (!rbi && !src.rmi) bomb("rbichecks", "bulk must be by rbi or rmi for duDA+", yourfault);
        // Every solution phase of the run needs its mineral entry.
        for (int k = 1; k <= run.nss; ++k) {
            bool found = false;
            for (int m = 1; m <= sc.nmin && !found; ++m) found = t.minerals[m].name == ss[k].name;
            if (!found) bomb("rbichecks", "info for " + ss[k].name + " not in mineral", yourfault);
        }
        int16 kept = 0;
        // Mineral entries are compacted, in script order, to those naming a solution phase; a
        // duplicate entry leaves the count above nss and stops the run.
        for (int m = 1; m <= sc.nmin; ++m) {
            bool match = false;
            for (int k = 1; k <= run.nss && !match; ++k) match = t.minerals[m].name == ss[k].name;
            if (match) t.minerals[++kept] = t.minerals[m];
        }
        sc.nmin = kept;
        if (kept != run.nss) bomb("rbichecks", "nmin, npss mismatch", yourfault);
        if (sc.nrbi < 1) bomb("rbichecks", "nrbimode = " + realstr(sc.nrbi), yourfault);
    }
    // The rows in phase order: the minerals, then the pure phases.
    Fixed1<std::string, maxrbirows> names{};
    Fixed1<real, maxrbirows> modes{};
    Fixed1<valreals, maxrbirows> comps{};
    int16 n = 0;
    // `take` copies the first rbi row naming the phase, and a phase with no row stops the run;
    // rows naming no phase of the run are dropped.
    auto take = [&](const std::string& name) {
        int row = 0;
        for (int l = 1; l <= sc.nrbi && row == 0; ++l) {
            if (t.rbiphase[l] == name) row = l;
        }
        if (row == 0) bomb("rbichecks", name + " not in " + form, yourfault);
        if (++n > maxrbirows) bomb("rbichecks", "too many phases in rbi", yourfault);
        names[n] = name;
        modes[n] = t.rbimode[row];
        comps[n] = t.rbicomp[row];
    };
    for (int m = 1; m <= sc.nmin; ++m) take(t.minerals[m].name);
    for (int j = 1; j <= run.npure; ++j) take(pure[j].name);
    // Rows are gathered in the temporaries first, because writing in place could overwrite rows
    // `take` still has to find.
    for (int l = 1; l <= n; ++l) {
        t.rbiphase[l] = names[l];
        t.rbimode[l] = modes[l];
        // Compositions are rewritten only for rbi; with rmi only names and modes are reordered.
        if (rbi) t.rbicomp[l] = comps[l];
    }
    sc.nrbi = n;
    bulk.nrbimode = n;
}

// Kept whole: one bulk dialogue, each script line or answer steering the questions after it.
void readcomps(Session& ses, Run& run, PdRun& pd, const BulkSources& src) {
    ScriptSettings& sc = run.script;
    const ScriptTables& t = *sc.tables;
    BulkState& bulk = pd.bulk;
    const bool rbi = yes(sc.rbicb);
    const int16 ncompsline = rbi ? sc.nrbiox : sc.nbulkox;
    // Only a bulk or rbi script with at least one bulk and a component line can be read; there is
    // no interactive entry.
    if (!((yes(sc.bulkcb) || rbi) && sc.nbulk > 0 && ncompsline != 0)) {
        putstr(ses, 1, "interactive entry of bulk composition has been discontinued", 1,
               screensummarylogmask);
        putstr(ses, 0, "Add a bulk or rbi script to the scriptfile, and rerun quorvantis.", 1,
               screensummarylogmask);
        bomb("readcomps", "stopping now", yourfault);
    }
    // The range fields are reset to the whole range with no bulk picked, because the branches
    // below set them only when they narrow it.
    bulk.bulkpropstart = 0;
    bulk.bulkpropend = 1;
    bulk.onebulkprop = -1;
    bulk.pickedinrange = false;
    bulk.fromrbi = rbi;
    // `setter` must run before the component check and any compacting, which read `reducedcomp`
    // and `nuvleft`.
    setter(run, pd.xco2varon, pd.compatrowon, bulk);
    putstr(ses, 1, "specification of bulk composition", 1, screenlogmask);
    checkcomponents(ses, run, bulk, rbi ? t.rbiox : t.bulkox, ncompsline);
    const int16 ncomp = run.dataset.components.ncomp;
    const int16 n = bulk.nuvleft;
    int16 nscript = 1;
    cvector a{};
    cvector b{};
    if (rbi) {
        // The rbi bulk is already percent over the bulk components and serves as both ends.
        rbichecks(run, bulk, src);
        findkbpden(run, bulk);
        a = rbibulk(run, bulk, src);
        b = a;
    } else if (src.rmi) {
        if (sc.nmin < 1) bomb("readcomps", "no minerals!", yourfault);
        // For rmi the log-ratio settings are copied before `findkbpden`, so their `kbpden` is set
        // again once it is found.
        rbichecks(run, bulk, src);
        mineralsetup(run);
        MineralBulk& mb = bulk.logratio;
        mb.set = logratiosettings(run, bulk, src);
        stackmineralvars(run, mb);
        findkbpden(run, bulk);
        mb.set.kbpden = bulk.kbpden;
        a = mineralcontrib(ses, run, mb, mb.stackvars, 0).bulk;
        b = a;
    } else {
        // A bulk script takes its first line, and its second as the other end when it has two or
        // more; with one line, b repeats the first since `raw` is unchanged.
        nscript = sc.nbulk >= 2 ? 2 : 1;
        cvector raw{};
        for (int c = 1; c <= ncomp; ++c) raw[c] = t.bulk[1][c];
        a = compacted(bulk, raw, ncomp);
        if (nscript == 2) {
            for (int c = 1; c <= ncomp; ++c) raw[c] = t.bulk[2][c];
        }
        b = compacted(bulk, raw, ncomp);
        // Both ends take the factor that brings the first to 100.
        real total = 0;
        for (int c = 1; c <= n; ++c) total += a[c];
        if (total <= 0) bomb("readcomps", "comp sum not positive", yourfault);
        // The second end keeps its size relative to the first: a first end summing to 50 and a
        // second to 60 become 100 and 120.
        for (int c = 1; c <= n; ++c) {
            a[c] *= 100 / total;
            b[c] *= 100 / total;
        }
    }
    bool subrange = false;
    int16 nbulk = 1;
    if (nscript == 2) {
        // `askone` records whether the user is asked, so the explanatory line is printed only when
        // the choice came from the script.
        const bool askone = sc.onebulkcb == controlboolean::ask;
        promptcontrol(ses, "choose one bulk within the range specified", sc.onebulkcb);
        if (yes(sc.onebulkcb)) {
            real p = sc.onebulk;
            // A script proportion in 0..1 is used as given; otherwise it is asked, clamped to 0..1
            // and written back to the script settings.
            const bool fromscript = p >= 0 && p <= 1;
            if (!fromscript) {
                if (!askone) {
                    putstr(ses, 0, "making one bulk composition within the range specified,", 1,
                           screenlogmask);
                }
                promptreal(ses, "proportion across bulk composition range to use", p);
                p = std::min<real>(1, std::max<real>(0, p));
                sc.onebulk = p;
            }
            // For one bulk both ends become the mixture, and nbulk stays 1.
            a = mix(a, b, p, n);
            b = a;
            bulk.onebulkprop = p;
            bulk.pickedinrange = true;
            putstr(ses, 0,
                   "one bulk, at " + fix(3, p) + " between the two script bulk compositions" +
                       (fromscript ? " (from script)" : ""),
                   1, screensummarylogmask);
        } else {
            // Two ends remain unless a subrange answer below shrinks them to one.
            nbulk = 2;
            if (sc.bulksubrangecb != controlboolean::no) {
                const bool askrange = sc.bulksubrangecb == controlboolean::ask;
                promptcontrol(ses,
                              sc.bulksubrangelow >= 0 ? "use bulk subrange in script"
                                                      : "make a bulk subrange",
                              sc.bulksubrangecb);
                const real s0 = sc.bulksubrangelow;
                const real s1 = sc.bulksubrangehigh;
                // The script's subrange is used only when its low end is in [0, 1) and its high
                // end above it; otherwise, if still wanted, it is asked.
                if (yes(sc.bulksubrangecb) && s0 >= 0 && s0 < 1 && s1 > s0) {
                    bulk.bulkpropstart = s0;
                    bulk.bulkpropend = s1;
                    // a0 keeps the first end, because a is overwritten before b is mixed from it.
                    const cvector a0 = a;
                    a = mix(a0, b, s0, n);
                    b = mix(a0, b, s1, n);
                    subrange = true;
                    putstr(ses, 0,
                           "bulk subrange, " + num(s0) + " to " + num(s1) +
                               ", between the two script bulk compositions (from script)",
                           1, screensummarylogmask);
                } else if (yes(sc.bulksubrangecb)) {
                    if (!askrange) {
                        putstr(ses, 0,
                               "making a bulk composition subrange within the range specified,", 1,
                               screenlogmask);
                    }
                    strings words;
                    int16 nw = 0;
                    promptstrings(ses, "start and finish proportions across bulk composition range",
                                  words, nw);
                    auto getreal = [&](const std::string& w) {
                        return getsingle(whatis(w), w, "for bulk subrange");
                    };
                    // an answer that is not one or two proportions is refused naming its word;
                    // an empty one keeps the whole range
                    for (int i = 1; i <= std::min<int>(nw, 2); ++i) getreal(words[i]);
                    // One word picks a single bulk at that proportion, recorded as the start of
                    // the range.
                    if (nw == 1) {
                        const real p = getreal(words[1]);
                        if (p < 0 || p >= 1) {
                            bomb("readcomps", "entered bulk composition range is not 0<->1",
                                 yourfault);
                        }
                        a = mix(a, b, p, n);
                        b = a;
                        nbulk = 1;
                        bulk.bulkpropstart = p;
                        bulk.onebulkprop = p;
                        bulk.pickedinrange = true;
                        putstr(ses, 0,
                               "bulk subrange is one bulk, " + num(p) +
                                   ", between the two script bulk compositions",
                               1, screensummarylogmask);
                    } else if (nw >= 2) {
                        const real p0 = getreal(words[1]);
                        const real p1 = getreal(words[2]);
                        if (p0 < 0 || p0 >= 1 || p1 <= p0 || p1 > 1) {
                            bomb("readcomps", "entered bulk composition range is not 0<->1",
                                 yourfault);
                        }
                        bulk.bulkpropstart = p0;
                        bulk.bulkpropend = p1;
                        const cvector a0 = a;
                        a = mix(a0, b, p0, n);
                        b = mix(a0, b, p1, n);
                        subrange = true;
                        putstr(ses, 0,
                               "bulk subrange, " + num(p0) + " to " + num(p1) +
                                   ", between the two script bulk compositions",
                               1, screensummarylogmask);
                    }
                }
            }
        }
    }
    // Amounts are checked after all narrowing, on the ends actually used; (1) or (2) tells which
    // form of bulk failed.
    if (nbulk == 1) {
        checkamounts(run, bulk, a, "(1)");
        b = a;
    } else {
        checkamounts(run, bulk, a, "(2)");
        checkamounts(run, bulk, b, "(2)");
    }
    bulk.bulkstart = a;
    bulk.bulkend = b;
    if (nbulk == 1) {
        bulk.nbulk = 1;
    } else {
        // The number of increments is asked only for a range, after its ends have been checked.
        bulk.nbulk = narrow16(increments(ses, sc) + 1);
    }
    pd.nbulk = bulk.nbulk;
    if (bulk.nbulk == 1) {
        onebulktable(ses, run, bulk);
        // With uncertainties the denominator is found (only the rbi and rmi paths found it
        // earlier), the settings are refreshed and the covariance of the log-ratio bulk is
        // computed from the one bulk before its b' and sd rows are printed.
        if (sc.calcsdlevel > 0) {
            findkbpden(run, bulk);
            MineralBulk& mb = bulk.logratio;
            mb.set = logratiosettings(run, bulk, src);
            cvector x = bulk.bulkstart;
            calccovbp(ses, run, mb, x);
            logratiolines(ses, run, bulk, src.duda, x);
        }
    } else {
        rangetable(ses, run, bulk, subrange);
    }
}

}  // namespace qv
