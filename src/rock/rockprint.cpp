/*
 * Prints the results of an average P or T calculation on a rock: a block table of end-member
 * activities and sd(a)/a, the independent set of reactions, one row per reaction with its P or T
 * and sd, the coefficients a, b, c, ln K and their sds, and optionally correlation matrices. A
 * second routine writes the same quantities as list assignments for the drawing program. Both call
 * setlnavar first so that the end-member ln a variances are current. Both then take reaction
 * covariances from calcreactioncov and ln K with fluid terms from fluidlnk. Throughout, the H2O
 * and CO2 end-members show the fluid's mole fractions in place of their activities.
 */
#include "rock/rockprint.hpp"

#include <cmath>
#include <string>

#include "base/convert.hpp"
#include "rock/avlsq.hpp"
#include "textio/channels.hpp"
#include "textio/numfmt.hpp"

namespace qv {

namespace {

// Only used to turn K into degrees C for printing.
constexpr real tzero = 273.15L;  // K at 0 degrees C
constexpr int16 blocksize = 14;  // end-members per block of the activity table
// Also keeps the divisions by sd in printmatrix away from zero.
constexpr real nosd = 1e-8L;     // sd put in place of a variance of 0 or less

// End-member numbers start at 1, so an unset h2oem or co2em of 0 never matches.
bool fluidem(const RockData& d, int16 k) {
    return k == d.h2oem || k == d.co2em;
}

// The fluid's x(H2O) or x(CO2) stands for the activity of the fluid end-members.
real shownactivity(const RockCalc& rc, int16 k) {
    if (k == rc.data.co2em) return rc.set.xco2cur;
    if (k == rc.data.h2oem) return rc.set.xh2ocur;
    return rc.data.activity[k];
}

// One row of a Transpose[{...}] list for the drawing program; the last row closes the list and
// leaves a blank line.
void puttransposerow(Session& ses, const std::string& line, bool last) {
    if (last) {
        putstr(ses, 0, line + "}}];", 2, vxmask);
    } else {
        putstr(ses, 0, line + "},", 1, vxmask);
    }
}

// A matrix of rows x cols entries for the drawing program, one row a line after `opening`;
// `add` appends entry (i, j) to the row's line.
template <class Add>
void putmathmatrix(Session& ses, const char* opening, int16 rows, int16 cols, Add add) {
    putstr(ses, 0, opening, 1, vxmask);
    for (int16 i = 1; i <= rows; ++i) {
        std::string line = "  {";
        for (int16 j = 1; j <= cols; ++j) {
            if (j > 1) line += ", ";
            add(line, i, j);
        }
        putstr(ses, 0, line + (i < rows ? "}," : "}};"), 1, vxmask);
    }
}

// ln K of each reaction with the fluid's terms.
void fluidlnk(const RockCalc& rc, reacvector& lnk) {
    // Adds r(i, fluid) · ln x for each fluid end-member with 0 < x < 1; an x of 0 or 1 adds
    // nothing. Example: a coefficient of 2 on H2O with x(H2O) = 0.5 adds 2·ln 0.5 ≈ -1.386 to
    // rxnlna.
    const RockData& d = rc.data;
    const real x = rc.set.xco2cur;
    const real y = rc.set.xh2ocur;
    for (int16 i = 1; i <= d.nreac; ++i) {
        lnk[i] = d.rxnlna[i];
        if (d.co2em > 0 && x > 0 && x < 1 && d.r[i][d.co2em] != 0) {
            lnk[i] += d.r[i][d.co2em] * std::log(x);
        }
        if (d.h2oem > 0 && y > 0 && y < 1 && d.r[i][d.h2oem] != 0) {
            lnk[i] += d.r[i][d.h2oem] * std::log(y);
        }
    }
}

// Example: a variance of 0.04 gives 0.2. A variance of 0 or less is written to the console with
// its name and index, and nosd is used instead.
real sdordefault(Session& ses, const char* what, int16 i, real var) {
    if (var > 0) return std::sqrt(var);
    ses.console.write(std::string(what) + "(" + realstr(i) + ")  " + realfixstr(6, false, var) +
                      "\n");
    return nosd;
}

// Each entry is divided by sd(i)·sd(j), so the matrix prints as correlations; the diagonal is 1
// wherever sd came from that diagonal.
void printmatrix(RockCalc& rc, const char* title, const covmatrix& m, const reacvector& sd) {
    const int16 n = rc.data.nreac;
    putstr(rc.ses, 1, title, 2, screensummarylogmask);
    for (int16 i = 1; i <= n; ++i) {
        std::string line;
        for (int16 j = 1; j <= n; ++j) addreal(4, true, 9, line, m[i][j] / (sd[i] * sd[j]));
        putstr(rc.ses, 0, line, 1, screensummarylogmask);
    }
}

}  // namespace

// The order matters: setlnavar must run before emvarlna is read, and calcrxnlna before
// calcreactioncov and fluidlnk read rxnlna.
void printavptdata(RockCalc& rc) {
    Session& ses = rc.ses;
    const RockData& d = rc.data;
    const RockSettings& s = rc.set;
    const int16 n = d.nreac;
    const bool avt = s.avcalctype == avtype::avtmode;
    rc.rx.setlnavar();
    std::string line = "Activities and uncertainties at ";
    if (!s.runtitle.empty()) line = "Activities and uncertainties for " + s.runtitle + " at ";
    addreal(2, true, 0, line, s.pcur);
    line += " kbar and T = " + realstr(s.tcur - tzero) +
            " \xA1"
            "C";
    putstr(ses, 1, line, 1, screensummarylogmask);
    // Ceiling division: 30 end-members give 3 blocks, holding end-members 1-14, 15-28 and 29-30.
    int16 nblocks = d.nem / blocksize;
    if (nblocks * blocksize < d.nem) ++nblocks;
    for (int16 b = 1; b <= nblocks; ++b) {
        const int16 first = narrow16((b - 1) * blocksize + 1);
        const int16 last = b == nblocks ? d.nem : narrow16(b * blocksize);
        std::string names;
        std::string acts;
        std::string sds;
        addstr("", 10, names);
        addstr("a", -10, acts);
        addstr("sd(a)/a", -10, sds);
        for (int16 k = first; k <= last; ++k) {
            // Excluded end-members are skipped, so a block can print fewer than 14 columns.
            if (d.excluded[k]) continue;
            addstr(d.emnames[k], 10, names);
            addreal(4, true, 10, acts, shownactivity(rc, k));
            if (fluidem(d, k)) {
                addstr(" ", 10, sds);
            } else {
                // The sd of ln a is printed as sd(a)/a, since d ln a = da/a.
                addreal(5, true, 10, sds, std::sqrt(d.emvarlna[k]));
            }
        }
        putstr(ses, 0, names, 1, screensummarylogmask);
        putstr(ses, 0, acts, 1, screensummarylogmask);
        putstr(ses, 0, sds, 1, screensummarylogmask);
    }
    rc.rx.calcrxnlna();
    covmatrix covh{};
    covmatrix covlnk{};
    calcreactioncov(d, s.justrelu, covh, covlnk);
    reacvector lnk{};
    fluidlnk(rc, lnk);
    reacvector sdh{};
    reacvector sdk{};
    for (int16 i = 1; i <= n; ++i) {
        sdh[i] = sdordefault(ses, "covh", i, covh[i][i]);
        sdk[i] = sdordefault(ses, "covlnk", i, covlnk[i][i]);
    }
    reacvector a{};
    reacvector bb{};
    reacvector c{};
    reacvector wh{};
    reacvector wk{};
    // For average T the root is at the current P, and for average P at the current T. a is set so
    // that a + b·T + c·P = 0 at the root. wh and wk are the weights that carry the enthalpy and ln
    // K covariances into the calculated T or P; a zero slope gives a zero weight instead of a
    // division by zero.
    for (int16 i = 1; i <= n; ++i) {
        if (avt) {
            const Roots rt = rc.rx.findrxnt(i, s.pcur, s.xco2cur, s.xh2ocur);
            bb[i] = rt.dgdt1;
            c[i] = rt.dgdp1;
            a[i] = -bb[i] * rt.x1 - c[i] * s.pcur;
            wh[i] = bb[i] != 0 ? -1 / bb[i] : 0;
            wk[i] = wh[i] * rgas * rt.x1;
        } else {
            const Roots rt = rc.rx.findrxnp(i, s.tcur, s.xco2cur, s.xh2ocur);
            bb[i] = rt.dgdt1;
            c[i] = rt.dgdp1;
            a[i] = -bb[i] * s.tcur - c[i] * rt.x1;
            wh[i] = c[i] != 0 ? -1 / c[i] : 0;
            wk[i] = wh[i] * rgas * s.tcur;
        }
    }
    covmatrix vm{};
    reacvector sdx{};
    for (int16 i = 1; i <= n; ++i) {
        for (int16 j = 1; j <= n; ++j) {
            // vm(i, j) = wh(i)·covh(i, j)·wh(j) + wk(i)·covlnk(i, j)·wk(j). Under justrelu the
            // enthalpy term is dropped.
            const real h = s.justrelu ? 0 : wh[i] * covh[i][j] * wh[j];
            vm[i][j] = h + wk[i] * covlnk[i][j] * wk[j];
        }
    }
    // A reaction's own P or T without uncertainty (the averages refuse the set) shows 0.
    for (int16 i = 1; i <= n; ++i) sdx[i] = vm[i][i] > 0 ? std::sqrt(vm[i][i]) : nosd;
    // The heading marks a set flagged incomplete.
    putstr(ses, 1,
           d.incompleteset ? "\xA5\xA5INCOMPLETE\xA5\xA5 independent set of reactions"
                           : "Independent set of reactions",
           1, screensummarylogmask);
    for (int16 i = 1; i <= n; ++i) putstr(ses, 0, rc.rx.reactiontext(i), 1, screensummarylogmask);
    line = "Calculations for the set of reactions";
    if (avt) {
        line += " at P = ";
        addreal(1, true, 0, line, s.pcur);
        line += " kbar";
    } else {
        line += " at T = " + realstr(s.tcur - tzero) +
                "\xA1"
                "C ";
    }
    line += s.fluidtext;
    putstr(ses, 1, line, 1, screensummarylogmask);
    line.clear();
    addstr("", 4, line);
    addstr(avt ? "T" : "P", 9, line);
    addstr(avt ? "sd(T)" : "sd(P)", 9, line);
    addstr("a", 11, line);
    addstr("sd(a)", 9, line);
    addstr("b", 11, line);
    addstr("c", 10, line);
    addstr("ln_K", 10, line);
    addstr("sd(ln_K)", 10, line);
    putstr(ses, 0, line, 1, screensummarylogmask);
    for (int16 i = 1; i <= n; ++i) {
        line.clear();
        addstr(realstr(i), -4, line);
        if (avt) {
            const Roots rt = rc.rx.findrxnt(i, s.pcur, s.xco2cur, s.xh2ocur);
            // A root outside the window leaves 18 blank columns, covering both the value and its
            // sd.
            if (inrange(rc.win, findtype::findt, rt.x1)) {
                addreal(1, true, 9, line, rt.x1 - tzero);
                addreal(1, true, 9, line, sdx[i]);
            } else {
                addstr("", 18, line);
            }
        } else {
            const Roots rt = rc.rx.findrxnp(i, s.tcur, s.xco2cur, s.xh2ocur);
            if (inrange(rc.win, findtype::findp, rt.x1)) {
                addreal(2, true, 9, line, rt.x1);
                addreal(2, true, 9, line, sdx[i]);
            } else {
                addstr("", 18, line);
            }
        }
        addreal(3, true, 11, line, a[i]);
        addreal(3, true, 9, line, sdh[i]);
        addreal(6, true, 11, line, bb[i]);
        addreal(4, true, 10, line, c[i]);
        addreal(4, true, 10, line, lnk[i]);
        addreal(4, true, 10, line, sdk[i]);
        putstr(ses, 0, line, 1, screensummarylogmask);
    }
    // The matrices are printed only when printcor is set or debuglevel is above 1.
    if (!s.printcor && s.debuglevel <= 1) return;
    // Under justrelu the enthalpy matrix is left out, matching its absence from vm.
    if (!s.justrelu) printmatrix(rc, "Correlation matrix: enthalpy of reaction", covh, sdh);
    printmatrix(rc, "Correlation matrix: ln K", covlnk, sdk);
    printmatrix(rc,
                avt ? "Correlation matrix:  calculated temperatures"
                    : "Correlation matrix:  calculated pressures",
                vm, sdx);
}

// Does not call calcrxnlna, so ln K rests on the rxnlna left by earlier calls. a, b and c come
// from dg and its slopes at the current P and T: a = dg - (dg/dT)·T - (dg/dP)·P and b = dg/dT -
// R·ln K.
void printavptmath(RockCalc& rc) {
    Session& ses = rc.ses;
    const RockData& d = rc.data;
    const RockSettings& s = rc.set;
    const int16 n = d.nreac;
    rc.rx.setlnavar();
    covmatrix covh{};
    covmatrix covlnk{};
    calcreactioncov(d, s.justrelu, covh, covlnk);
    reacvector lnk{};
    fluidlnk(rc, lnk);
    putstr(ses, 2, "{name, lna, sdlna} = Transpose[{", 1, vxmask);
    for (int16 k = 1; k <= d.nem; ++k) {
        std::string line = "  {";
        addstr(d.emnames[k], 6, line);
        line += ", ";
        addreal(6, true, 10, line, std::log(shownactivity(rc, k)));
        line += ", ";
        // Fluid end-members get an sd of 0, since their value is the fluid's x.
        addreal(6, true, 10, line, fluidem(d, k) ? 0 : std::sqrt(d.emvarlna[k]));
        puttransposerow(ses, line, k == d.nem);
    }
    putmathmatrix(ses, "r = {", n, d.nem,
                  [&](std::string& line, int16 i, int16 k) { addgreal(3, line, d.r[i][k]); });
    putstr(ses, 1, "{a, b, c, lnK, sdlnK} = Transpose[{", 1, vxmask);
    for (int16 i = 1; i <= n; ++i) {
        const ReactionDg g = rc.rx.calcdgr(i, s.pcur, s.tcur, s.xco2cur, s.xh2ocur);
        std::string line = "  {";
        addreal(2, true, 7, line, g.dg - g.dgdt * s.tcur - g.dgdp * s.pcur);
        line += ", ";
        addreal(5, true, 9, line, g.dgdt - rgas * lnk[i]);
        line += ", ";
        addreal(3, true, 8, line, g.dgdp);
        line += ", ";
        addreal(4, true, 9, line, lnk[i]);
        line += ", ";
        addreal(4, true, 9, line, sqrtclamped(covlnk[i][i]));
        puttransposerow(ses, line, i == n);
    }
    putmathmatrix(ses, "covh = {", n, n, [&](std::string& line, int16 i, int16 j) {
        addreal(4, true, 10, line, covh[i][j]);
    });
}

}  // namespace qv
