/*
 * Turns each experiment of a calibration into one least-squares observation row, after the
 * calorimetry rows that end at cal.noxrows. For each experiment, assemblexp computes the bracket
 * activities: through setupxpphases, calcass and lsqcalca for grouped experiments, or directly
 * from bracket compositions otherwise. It then builds each bracket's ln K term and, when the
 * experiment is used, writes its midpoint, spread and reaction coefficients into cal.y, cal.sdy,
 * cal.b and cal.x. The local helpers only write log listings, except grouplisting, which also
 * stores each reaction's text in its record.
 */
#include "calibration/assemble.hpp"

#include <cmath>
#include <vector>

#include "base/convert.hpp"
#include "base/fatal.hpp"
#include "calibration/calcass.hpp"
#include "calibration/emfile.hpp"
#include "calibration/misfits.hpp"
#include "calibration/xpfile.hpp"
#include "calibration/xpphases.hpp"
#include "textio/channels.hpp"
#include "textio/numfmt.hpp"
#include "thermo/activities.hpp"

namespace qv {
namespace {

// The phases and the fixed-activity end-members of an experiment's list, each followed by a
// blank.
std::string assemblagenames(const Calibration& cal, const xprec& e) {
    // A list entry with lista -1 stands for a whole phase and is named only when activity models
    // were read; entries with lista above 0 are named end-members; other entries are left out.
    std::string names;
    for (int j = 1; j <= e.nlist; ++j) {
        if (e.lista[j] == -1 && cal.axread) {
            names += cal.xpphasenames[e.listphase[j]] + " ";
        }
        if (e.lista[j] > 0) names += e.listnames[j] + " ";
    }
    return names;
}

void activitytable(Session& ses, const Calibration& cal, int16 k) {
    const xprec& e = cal.xp[k];
    if (!e.ingroup) putstr(ses, 1, std::string(61, '-'), 1, logmask);
    std::string line;
    addgreal(2, line, k);
    addstr(")  activities for " + assemblagenames(cal, e), 0, line);
    addstr("for the given brackets  (" + e.reftext + ")", 0, line);
    putstr(ses, 0, line, 1, logmask);
    // Column headings for P, T and each list entry; the bracket rows below print T in Celsius,
    // converted from the stored kelvin.
    line = "      P      T";
    for (int j = 1; j <= e.nlist; ++j) addstr(e.listnames[j], 10, line);
    putstr(ses, 0, line, 1, logmask);
    for (int i = 1; i <= e.nbr; ++i) {
        const brrec& br = e.br[i];
        line.clear();
        addreal(1, true, 7, line, br.brP);
        addgreal(7, line, br.brT - 273.15L);
        for (int j = 1; j <= e.nlist; ++j) addreal(5, true, 10, line, br.bra[j]);
        putstr(ses, 0, line, 1, logmask);
    }
}

void grouplisting(Session& ses, Calibration& cal, int16 k) {
    const xprec& e = cal.xp[k];
    putstr(ses, 1, std::string(61, '-'), 1, logmask);
    std::string line = e.xpkind == 1 ? "univariant " : "divariant ";
    line += e.unknowncomps ? "equilibrium with unknown comps (" : "equilibrium (";
    putstr(ses, 0, line + e.reftext + "), involving:", 1, logmask);
    // The nreacs records of a group follow its first one, k, so the group's reactions are k to k +
    // nreacs - 1; each record's reactext is filled here as well as listed.
    for (int16 m = k; m < k + e.nreacs; ++m) {
        xprec& rec = cal.xp[m];
        rec.reactext = reactiontext(cal, rec.coef, rec.memberix, rec.nmembers);
        putstr(ses, 0, "    " + realstr(m) + ":  " + rec.reactext, 1, logmask);
    }
    putstr(ses, 0, "", 1, logmask);
}

void listinput(Session& ses, const Calibration& cal, const std::vector<int16>& rowxp) {
    putstr(ses, 1, "LSQ input:", 1, logmask);
    putstr(ses, 0, "simple calorimetry", 1, logmask);
    // Formats a row's index, then y and sdy with d decimals in widths wy and ws.
    const auto head = [&](int r, int d, int wy, int ws) {
        std::string line;
        addgreal(3, line, r);
        addstr(") ", 0, line);
        addreal(d, true, wy, line, cal.y[r]);
        addreal(d, true, ws, line, cal.sdy[r]);
        return line;
    };
    for (int r = 1; r <= cal.ncalrows; ++r) putstr(ses, 0, head(r, 2, 10, 8), 1, logmask);
    putstr(ses, 0, "", 1, logmask);
    putstr(ses, 1, "oxide calorimetry", 1, logmask);
    // Oxide rows are numbered on from the simple calorimetry rows, and only used ones take a
    // number.
    int r = cal.ncalrows;
    for (int j = 1; j <= cal.noxcal; ++j) {
        const oxcalrec& o = cal.oxcal[j];
        if (!o.use) continue;
        ++r;
        std::string line = head(r, 2, 10, 8);
        for (int m = 1; m <= o.n; ++m) addstr(cal.tda[o.ix[m]].name, 6, line);
        putstr(ses, 0, line, 1, logmask);
    }
    putstr(ses, 0, "", 1, logmask);
    putstr(ses, 1, "experimental brackets", 1, logmask);
    for (int row = cal.noxrows + 1; row <= cal.nobs; ++row) {
        std::string line = head(row, 4, 10, 10);
        std::string names;
        for (int j = 1; j <= cal.ntp; ++j) {
            if (cal.b[row][j] && cal.x[row][j] < 0) names += cal.tda[j].name + "  ";
        }
        names += "=  ";
        for (int j = 1; j <= cal.ntp; ++j) {
            if (cal.b[row][j] && cal.x[row][j] > 0) names += cal.tda[j].name + "  ";
        }
        // Pads the reaction to 35 characters, or adds one blank if it is already longer.
        names += spaces(names.size() < 35 ? static_cast<int>(35 - names.size()) : 1);
        line += "    " + names;
        // rowxp maps a bracket row, counted from noxrows, back to its experiment; its entry 0 is a
        // placeholder.
        const xprec& e = cal.xp[rowxp[row - cal.noxrows]];
        if (!e.ingroup) {
            line += "  (" + e.reftext + ")";
        } else if (e.reacno == 1) {
            line += "  in:  " + assemblagenames(cal, e) + "  (" + e.reftext + ")";
        } else {
            // Only the first reaction of a group repeats the assemblage; later ones say ditto.
            line += "        -- ditto --";
        }
        putstr(ses, 0, line, 1, logmask);
    }
    putstr(ses, 0, "", 1, logmask);
}

}  // namespace

void assemblexp(Session& ses, Run& run, Calibration& cal, int16 iteration) {
    int row = cal.noxrows;
    // Holds a placeholder at index 0 so that rowxp[row - noxrows] gives the experiment of each row
    // pushed below.
    std::vector<int16> rowxp(1, 0);
    const bool listing = cal.prefs.infolevel > 1;
    for (int16 k = 1; k <= cal.nexp; ++k) {
        xprec& e = cal.xp[k];
        cal.curxp = k;
        cal.special = specialems(cal, e.listix, e.nlist);
        e.nofluid = cal.special.posH2O == 0 && cal.special.posCO2 == 0;
        cal.xpcrdflag = e.crdflag;
        if (listing && k == 1) {
            putstr(ses, 1, std::string(61, '='), 1, logmask);
            putstr(ses, 0, "iteration = " + realstr(iteration) + ": ASSEMBLING experimental work",
                   1, logmask);
        }
        if (listing && e.ingroup && e.reacno == 1) grouplisting(ses, cal, k);
        if (e.reacno < 2 && e.ingroup && cal.axread) {
            setupxpphases(ses, run, cal, k);
            if (e.unknowncomps && (e.xyzfromax || iteration > 1)) {
                calcass(ses, run, cal, k, 2, cal.prefs.infolevel > 2);
            }
            for (int16 i = 1; i <= e.nbr; ++i) lsqcalca(ses, run, cal, k, i);
        } else if (e.reacno < 2 && cal.axread) {
            // Without a group setup, each listed phase takes nem - 1 composition values in turn
            // from br.xyz, which pos walks across the phases. Its nem activities go into the
            // consecutive list slots that start at its own entry j.
            for (int i = 1; i <= e.nbr; ++i) {
                brrec& br = e.br[i];
                int pos = 1;
                for (int j = 1; j <= e.nlist; ++j) {
                    if (e.lista[j] != -1) continue;
                    const ptype1& ph = (*run.arrays.prec1)[e.listphase[j]];
                    eqvector x;
                    x.fill(0);
                    for (int q = 1; q < ph.nem; ++q) x[q] = br.xyz[pos++];
                    const empvector a = xpactivities(ph, x, br.brP, br.brT, run.ax.filename);
                    for (int q = 1; q <= ph.nem; ++q) br.bra[j + q - 1] = a[q];
                }
            }
        }
        if (cal.prefs.infolevel != 1) activitytable(ses, cal, k);
        // An experiment with no brackets is listed but adds no row.
        if (e.nbr <= 0) continue;
        e.dhcalc = 0;
        for (int m = 1; m <= e.nmembers; ++m) {
            e.dhcalc += e.coef[m] * cal.tda[e.memberix[m]].H;
        }
        for (int i = 1; i <= e.nbr; ++i) {
            brrec& br = e.br[i];
            br.brlnk = 0;
            for (int m = 1; m <= e.nmembers; ++m) {
                const int16 pos = e.memberpos[m];
                // a composition at the end of a solution leaves an end-member no activity
                if (e.coef[m] != 0 && !(br.bra[pos] > 0)) {
                    bomb("assemblexp",
                         "activity of " + e.listnames[pos] + " not positive in bracket " +
                             realstr(i) + " of experiment " + realstr(k),
                         yourfault);
                }
                br.brlnk += e.coef[m] * std::log(br.bra[pos]);
            }
        }
        bracketmisfits(ses, cal, k);
        orderbrackets(cal, k);
        // A one-sided experiment gets xprow 0, which marks it as having no row.
        if (e.onesided) {
            putstr(ses, 0, realstr(k) + " one-sided brackets: not used", 1, logmask);
            e.xprow = 0;
            continue;
        }
        if (!e.use) continue;
        ++row;
        if (row > maxnexp) bomb("readxy", "too many experiments (increase maxnexp)", yourfault);
        // The observation is the middle of the bracket and, without a slope weight, its spread is
        // half the width times the weight. For example, hlow 2, hhigh 6 and weight 1 give y 4 and
        // sdh 2; with a slope weight, the spread is weight divided by slopeweight.
        cal.y[row] = 0.5L * (e.hlow + e.hhigh);
        e.sdh =
            e.slopeweight <= 0 ? 0.5L * e.weight * (e.hhigh - e.hlow) : e.weight / e.slopeweight;
        // The row is cleared over every parameter first, because rows are reused between
        // iterations and an earlier experiment's coefficients could remain.
        for (int j = 1; j <= cal.ntp; ++j) {
            cal.b[row][j] = 0;
            cal.x[row][j] = 0;
        }
        for (int m = 1; m <= e.nmembers; ++m) {
            cal.b[row][e.memberix[m]] = 1;
            cal.x[row][e.memberix[m]] = e.coef[m];
        }
        cal.sdy[row] = e.sdh;
        // The row number counted from the end of the calorimetry rows, narrowed to int16.
        e.xprow = narrow16(row - cal.noxrows);
        rowxp.push_back(k);
    }
    // nobs counts the calorimetry rows plus one row for each used experiment.
    cal.nobs = narrow16(row);
    if (listing) listinput(ses, cal, rowxp);
}

}  // namespace qv
