/*
 * Turns each experiment's runs into an interval for the enthalpy of its reaction. bracketmisfits
 * first classifies which neighbouring runs pair up across the reaction. For every run it then
 * finds, through gem on each member's tdrow, the reaction enthalpy that puts the run at
 * equilibrium (brh) and a two-sigma uncertainty (brsig2) from the P, T and activity uncertainties.
 * orderbrackets then reads those values: it may swap and flip a grouped experiment's runs, weighs
 * the paired steps, and sets hlow, hhigh, sigbar, the gap and a class number. xpdgr leaves x(CO2)
 * set on each member's record as it evaluates them.
 */
#include "calibration/misfits.hpp"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "base/convert.hpp"
#include "base/fatal.hpp"
#include "numerics/sorting.hpp"
#include "textio/numfmt.hpp"

namespace qv {
namespace {

// Copies the values into a sortvector indexed from 1 for findmedian. The count is narrowed to
// int16.
real median(const std::vector<real>& list) {
    sortvector s;
    const auto n = narrow16(list.size());
    for (int16 i = 1; i <= n; ++i) s[i] = list[i - 1];
    return findmedian(s, n);
}

// A pair of runs whose reaction Gibbs energy changes neither with the condition that parts them
// nor with P, T or the activities (the uncertainty of both 0, as when its end-members all have an
// S and a V of 0) sets no enthalpy interval: the experiment is refused.
[[noreturn]] void nointerval(const Calibration& cal, int16 k, int i) {
    const xprec& e = cal.xp[k];
    std::string names;
    for (int m = 1; m <= e.nmembers; ++m) {
        // Lists the reaction's end-member names, separated by spaces, for the message.
        names += (m > 1 ? " " : "") + cal.tda[e.memberix[m]].name;
    }
    const brrec& a = e.br[i - 1];
    const brrec& b = e.br[i];
    // Formats a condition with six decimals and trims trailing zeros and a bare point, so that
    // "650.500000" becomes "650.5" and "650.000000" becomes "650".
    const auto text = [](real x) {
        std::string t = realfixstr(6, false, x);
        if (t.find('.') != std::string::npos && t.find('e') == std::string::npos) {
            while (t.back() == '0') t.pop_back();
            if (t.back() == '.') t.pop_back();
        }
        return t;
    };
    // A T pair differs in temperature, so both temperatures are reported in °C. Otherwise the pair
    // differs in P, reported in kbar.
    const std::string what =
        b.tbracket ? "T " + text(a.brT - 273.15L) + " and " + text(b.brT - 273.15L) + " C"
                   : "P " + text(a.brP) + " and " + text(b.brP) + " kbar";
    bomb("orderbrackets",
         "experiment " + std::to_string(k) + " (" + names + ") in \"" + cal.xpfilename +
             "\": its runs at " + what +
             " give no enthalpy interval: the Gibbs energy of its reaction changes with neither P "
             "nor T there",
         yourfault);
}

}  // namespace

// A quadratic in the gap g: g = 0 gives 0.887, g = 1 gives 1.1783, and g = 2 gives 1.6642.
real halfwidth(real g) {
    return 0.887L + 0.194L * g + 0.0973L * g * g;
}

// Lays a record's values out in the fixed slots that gem takes. Unassigned slots, such as 18, 19,
// 26, 29 and 30, stay 0.
tdvector tdrow(const tdrec& t, int16 dsmode) {
    tdvector row;
    row.fill(0);
    row[1] = t.H;
    row[2] = t.S;
    row[3] = t.V;
    // An Einstein record in mode 7 puts its two heat-capacity values in slots 4 and 5 and leaves 6
    // and 7 at 0.
    if (dsmode == 7 && t.tdcode >= 3 && t.tdcode <= 5) {
        row[4] = t.cpalt1;
        row[5] = t.cpalt2;
    } else {
        row[4] = t.cpa;
        row[5] = t.cpb;
        row[6] = t.cpc;
        row[7] = t.cpd;
    }
    row[8] = t.a0;
    row[9] = t.K0;
    row[10] = t.K0p;
    row[11] = t.K0pp;
    row[12] = t.theta;
    row[13] = t.kmelt;
    row[14] = t.tcrit;
    row[15] = t.Smax;
    row[16] = t.Vmax;
    row[17] = t.type8value;
    row[20] = t.od1;
    row[21] = t.od2;
    row[22] = t.od3;
    row[23] = t.od4;
    row[24] = t.odn;
    row[25] = t.odf;
    // Slot 28 is the complement of the record's x(CO2): x = 0.3 gives 0.7.
    row[27] = t.tdxco2;
    row[28] = 1 - t.tdxco2;
    // In mode 5 the type code goes to gem as 0.
    row[31] = dsmode == 5 ? 0 : t.tdcode;
    return row;
}

// Settings for gem during calibration; they tell it which experiment is current and the
// experiment's channel-fluid flag.
GemSettings calibgem(const Calibration& cal) {
    GemSettings gs;
    gs.dsmode = cal.dsmode;
    gs.newspfluid = true;
    gs.runftype = ftype::ih2oco2;
    gs.calibration = true;
    gs.currentxp = cal.curxp;
    gs.xpchannelfluid = cal.xpcrdflag;
    return gs;
}

// The reaction's Gibbs energy change at P, T and x(CO2), the sum of each member's coefficient
// times its gem value. Each member's tdxco2 is left set to x.
real xpdgr(Session& ses, Calibration& cal, int16 k, real p, real t, real x) {
    const xprec& e = cal.xp[k];
    const GemSettings gs = calibgem(cal);
    real sum = 0;
    for (int m = 1; m <= e.nmembers; ++m) {
        tdrec& rec = cal.tda[e.memberix[m]];
        rec.tdxco2 = x;
        sum += e.coef[m] * gem(ses, gs, tdrow(rec, cal.dsmode), rec.name, p, t);
    }
    return sum;
}

// Computes the reaction G at the run's conditions, optionally with its P and T slopes.
BracketDg bracketdg(Session& ses, Calibration& cal, int16 k, int16 i, bool dodp, bool dodt) {
    const brrec& br = cal.xp[k].br[i];
    BracketDg r;
    r.dg = xpdgr(ses, cal, k, br.brP, br.brT, br.brx);
    // The slope in P is a forward difference over 0.01 kbar.
    if (dodp) r.dgdp = (xpdgr(ses, cal, k, br.brP + 0.01L, br.brT, br.brx) - r.dg) / 0.01L;
    // The slope in T is a difference over 1 K. Adding R·lnK gives the slope of the R·T·lnK term,
    // which is added to dg only on the next line, so both differences are taken before it.
    if (dodt) r.dgdt = (xpdgr(ses, cal, k, br.brP, br.brT + 1, br.brx) - r.dg) + rgas * br.brlnk;
    r.dg += rgas * br.brT * br.brlnk;
    return r;
}

// Marks which runs pair with the run before them. A run pairs only if that earlier run is not
// itself paired and went the other way. A T pair shares P and x(CO2); a P pair shares T and
// x(CO2). For example, in three alternating runs at one P, run 2 pairs with run 1 and run 3 stays
// alone.
void classifybrackets(xprec& e) {
    if (e.nbr < 1) return;
    e.br[1].tbracket = e.br[1].pbracket = e.br[1].abracket = false;
    for (int i = 2; i <= e.nbr; ++i) {
        brrec& a = e.br[i - 1];
        brrec& b = e.br[i];
        b.abracket = false;
        if (!a.tbracket && !a.pbracket && a.direction != b.direction) {
            b.tbracket = a.brP == b.brP && a.brx == b.brx;
            b.pbracket = a.brT == b.brT && a.brx == b.brx;
        } else {
            b.tbracket = b.pbracket = false;
        }
    }
}

void bracketmisfits(Session& ses, Calibration& cal, int16 k) {
    xprec& e = cal.xp[k];
    classifybrackets(e);
    const SpecialPositions& sp = cal.special;
    for (int16 i = 1; i <= e.nbr; ++i) {
        const BracketDg d = bracketdg(ses, cal, k, i, true, true);
        brrec& br = e.br[i];
        // brh is the reaction enthalpy that would make the reaction G zero at this run's
        // conditions.
        br.brh = e.dhcalc - d.dg;
        const real p = br.brP;
        // The uncertainty of P is 1% up to 10 kbar, then 0.1 kbar plus 1% of the excess: P = 5
        // gives 0.05 and P = 20 gives 0.2.
        const real sdp = p < 10 ? 0.01L * p : 0.1L + 0.01L * (p - 10);
        // T is taken as uncertain by 2.5 K, and each uncertainty is scaled by G's slope in that
        // condition.
        real v = (d.dgdp * sdp) * (d.dgdp * sdp) + (2.5L * d.dgdt) * (2.5L * d.dgdt);
        for (int m = 1; m <= e.nmembers; ++m) {
            const int16 pos = e.memberpos[m];
            // O2 and S2 get no activity term. Every other member whose activity is below 1 adds
            // 0.01·R·T times its coefficient, squared.
            if (pos == sp.posO2 || pos == sp.posS2) continue;
            if (br.bra[pos] < 1) {
                const real term = 0.01L * rgas * br.brT * e.coef[m];
                v += term * term;
            }
        }
        // brsig2 holds two standard deviations.
        br.brsig2 = 2 * std::sqrt(v);
    }
}

void orderbrackets(Calibration& cal, int16 k) {
    xprec& e = cal.xp[k];
    e.reversed = false;
    // In a grouped experiment, if more than half of its pairs have brh falling from the first run
    // to the second, every pair is swapped, every direction flipped, and the pairs reclassified.
    // For example, 2 falling out of 3 pairs gives 4 > 3, so the experiment is reversed.
    if (e.ingroup) {
        int pairs = 0;
        int back = 0;
        for (int i = 2; i <= e.nbr; ++i) {
            if (!e.br[i].tbracket && !e.br[i].pbracket) continue;
            ++pairs;
            if (e.br[i].brh < e.br[i - 1].brh) ++back;
        }
        if (2 * back > pairs) {
            e.reversed = true;
            for (int i = 2; i <= e.nbr; ++i) {
                if (e.br[i].tbracket || e.br[i].pbracket) std::swap(e.br[i - 1], e.br[i]);
            }
            for (int i = 1; i <= e.nbr; ++i) e.br[i].direction = !e.br[i].direction;
            classifybrackets(e);
        }
    }
    real sum = 0;
    std::vector<real> steps;
    for (int i = 2; i <= e.nbr; ++i) {
        const brrec& a = e.br[i - 1];
        const brrec& b = e.br[i];
        if (!b.tbracket && !b.pbracket) continue;
        if (a.brsig2 + b.brsig2 == 0) nointerval(cal, k, i);
        // The step of a pair is its rise in brh over the sum of the two runs' sigmas. Each pair
        // adds 1/v² to the weight, where v is half that sum times halfwidth of the step.
        const real s = (b.brh - a.brh) / (a.brsig2 + b.brsig2);
        const real v = 0.5L * (a.brsig2 + b.brsig2) * halfwidth(s);
        sum += 1 / (v * v);
        steps.push_back(s);
    }
    if (steps.empty()) {
        e.minslope = 1.5L;
        e.slopeweight = 0;
    } else {
        e.slopeweight = std::sqrt(sum);
        real m = steps[0];
        for (real s : steps) m = s < m ? s : m;
        // minslope is the smallest step kept between 1 and 1.5. For example, steps 0.4 and 2 give
        // 1. With no pairs it is 1.5 and the weight is 0.
        e.minslope = m < 1 ? 1 : m > 1.5L ? 1.5L : m;
    }
    real lo = -1e10L;
    real hi = 1e10L;
    int ilo = 0;
    int ihi = 0;
    std::vector<real> lower, upper;
    for (int i = 1; i <= e.nbr; ++i) {
        const brrec& br = e.br[i];
        // Runs of direction false bound the enthalpy from below, and lo is the largest of them.
        // The other runs bound it from above, and hi is the smallest.
        if (!br.direction) {
            lower.push_back(br.brh);
            if (ilo == 0 || br.brh > lo) lo = br.brh, ilo = i;
        } else {
            upper.push_back(br.brh);
            if (ihi == 0 || br.brh < hi) hi = br.brh, ihi = i;
        }
    }
    // Runs that all went one way bound the enthalpy on one side only: no interval, no row.
    e.onesided = ilo == 0 || ihi == 0;
    const real slo = ilo > 0 ? e.br[ilo].brsig2 : 0;
    const real shi = ihi > 0 ? e.br[ihi].brsig2 : 0;
    // One-sided runs sum the one sigma that was found with 0. Otherwise sigbar is the mean of the
    // sigmas of the two bounding runs.
    e.sigbar = e.onesided ? slo + shi : 0.5L * (slo + shi);
    e.hlow = lo;
    e.hhigh = hi;
    if (e.onesided || e.sigbar == 0) {
        e.gap = e.gapfirst = e.gapused = 0;
        e.brclass = 0;
        return;
    }
    // The gap is measured in units of 2·sigbar: lo = 10, hi = 14 and sigbar = 1 give 2.
    const real gap = (hi - lo) / (2 * e.sigbar);
    e.gap = e.gapfirst = gap;
    const real m = e.minslope;
    const auto nlow = lower.size();
    const auto nhigh = upper.size();
    real c = 0.5L * (lo + hi);
    real g = gap;
    int16 cls = 1;
    // Class 1 keeps the gap when it reaches minslope. Class 2, with at most two runs on each side,
    // widens it to minslope. Otherwise sides of more than two runs are replaced by their medians,
    // and classes 3 to 6 pick the centre and gap from how the medians and bounds overlap.
    if (gap >= m) {
        cls = 1;
    } else if (nlow <= 2 && nhigh <= 2) {
        cls = 2;
        g = m;
    } else {
        const real lo2 = nlow > 2 ? median(lower) : lo;
        const real hi2 = nhigh > 2 ? median(upper) : hi;
        const real gap2 = (hi2 - lo2) / (2 * e.sigbar);
        c = 0.5L * (lo2 + hi2);
        if (gap > 0 || (lo2 <= hi && lo <= hi2)) {
            cls = 3;
            const real d1 = lo - lo2;
            const real d2 = hi2 - hi;
            // Medians at the extreme bounds leave no side to lean to: the plain midpoint.
            c = d1 + d2 == 0
                    ? 0.5L * (lo + hi)
                    : 0.5L * (lo + hi + (lo + 2 * e.sigbar * m - hi) * (d2 - d1) / (d1 + d2));
            g = m;
        } else if (lo2 <= hi || lo <= hi2) {
            if (gap2 <= m) {
                cls = 6;
                g = m;
            } else {
                cls = 5;
                g = gap2;
            }
        } else {
            cls = 4;
            g = 2;
        }
    }
    e.brclass = cls;
    e.gapused = g;
    // The interval is the centre plus or minus halfwidth(g)·sigbar. In class 1 with lo = 10, hi =
    // 14 and sigbar = 1, this gives c = 12, halfwidth(2) = 1.6642, and an interval of 10.3358 to
    // 13.6642.
    e.hlow = c - halfwidth(g) * e.sigbar;
    e.hhigh = c + halfwidth(g) * e.sigbar;
}

}  // namespace qv
