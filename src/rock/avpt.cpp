/*
 * Fits one pressure and temperature to a set of reactions by weighted least squares, then prints
 * the fit with diagnostics for each end-member. avptlsq linearises each reaction's Gibbs energy
 * into a line P = y + sT and weights the lines by the inverse of their covariance from enthalpy
 * and ln K uncertainties. It then steps (P, T), moving adjusted copies of the lines toward the
 * estimate, until the steps are small or the estimate leaves the window. ptdiagnostics reuses the
 * final PtLines and the result to show how P, T and the fit move when one ln a uncertainty is
 * doubled. averagept checks the reaction count, runs the fit and prints the answer.
 */
#include "rock/avpt.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "base/convert.hpp"
#include "base/fatal.hpp"
#include "rock/avlsq.hpp"
#include "textio/channels.hpp"
#include "textio/numfmt.hpp"

namespace qv {

namespace {

constexpr real tzero = 273.15L;  // K at 0 degrees C
// Upper bound on the iterations of avptlsq; a fit that reaches it without converging still returns
// its last estimate.
constexpr int16 maxptsteps = 10;
// Convergence needs both steps below these tolerances, and is tested only from the third
// iteration.
constexpr real ttolerance = 0.1L;   // K
constexpr real ptolerance = 0.01L;  // kbar
constexpr real svdcutoff = 1e-14L;  // relative size of a singular value taken as zero
constexpr real doubling = 2;        // the uncertainty of one ln a datum doubled

// The lines P = y + sT of the reactions, their adjusted copies and the fit's sums.
struct PtLines {
    // Intercepts and slopes from linearising each reaction at the current (P, T); written only in
    // the first two iterations of avptlsq.
    reacvector y{};
    reacvector s{};
    // The adjusted copies start equal to y and s and are moved in each iteration by the
    // covariance-weighted misfit; the sums and the diagnostics use these.
    reacvector ya{};  // adjusted
    reacvector sa{};
    reacvector wh{};  // shift of P per kJ of reaction enthalpy
    reacvector wk{};  // shift of P per unit of ln K, per K
    reacvector e{};   // residuals of the lines at the estimate, kbar
    // Reaction covariances from enthalpies and from ln K, both filled by calcreactioncov.
    covmatrix covh{};
    covmatrix covlnk{};
    // Weight matrix: the inverse of the combined covariance of the line positions.
    covmatrix w{};
    // Normal-equation sums of the last iteration: sw is the sum of the weights, sss is sa' W sa
    // and ss is minus the sum of W sa; sd(P), sd(T) and cor are derived from them.
    real sw = 0;
    real sss = 0;
    real ss = 0;
};

// Diagnostics: the whitened form of the two-parameter fit, one row per used end-member.
void ptdiagnostics(RockCalc& rc, const PtLines& ln, const AvPtResult& res, real f) {
    const RockData& d = rc.data;
    const int16 n = d.nreac;
    // wK is per unit of ln K per K: at the fit's T it shifts P per unit of ln a.
    reacvector wlna{};
    for (int16 j = 1; j <= n; ++j) wlna[j] = ln.wk[j] * res.t;
    Fixed1<int16, maxem> used{};
    // whiteneddesign fills rc.work with a decomposition of the whitened design and fills used with
    // end-member numbers; the loop at the end reads row m + s as end-member s's ln a datum.
    const int16 m = whiteneddesign(rc, ln.wh, wlna, used);
    SvdArrays& sv = rc.work;
    const auto m2 = narrow16(2 * m);
    // Per datum: leverage in the design, the whitened intercept and slope columns, and the
    // whitened residual (model minus data).
    const auto nd = static_cast<std::size_t>(m2) + 1;
    std::vector<real> h(nd);
    std::vector<real> ca(nd);
    std::vector<real> cs(nd);
    std::vector<real> es(nd);
    // svdw[n] is taken as the scale of the cutoff; a singular value not above 1e-14 of it is
    // skipped, so a singular design never divides by zero.
    const real wmax = sv.svdw[n];
    for (int16 q = 1; q <= m2; ++q) {
        const auto iq = static_cast<std::size_t>(q);
        for (int16 k = 1; k <= n; ++k) {
            if (!(sv.svdw[k] > svdcutoff * wmax)) continue;
            h[iq] += sv.svda[q][k] * sv.svda[q][k];
            for (int16 j = 1; j <= n; ++j) {
                // xp is element (j, q) of the pseudo-inverse V W^-1 U^T, so ca is minus its column
                // sum, cs is the column weighted by the adjusted slopes and es is minus the column
                // weighted by the residuals.
                const real xp = sv.svdv[j][k] * sv.svda[q][k] / sv.svdw[k];
                ca[iq] -= xp;
                cs[iq] += xp * ln.sa[j];
                es[iq] -= xp * ln.e[j];
            }
        }
    }
    // rss is the whitened residual sum of squares over all 2m data.
    real rss = 0;
    for (int16 q = 1; q <= m2; ++q)
        rss += es[static_cast<std::size_t>(q)] * es[static_cast<std::size_t>(q)];
    // The 2m x 2 fit of (P, T): its leverages and the gains of P and T on each datum.
    for (int16 q = 1; q <= m2; ++q) {
        sv.svda[q][1] = ca[static_cast<std::size_t>(q)];
        sv.svda[q][2] = cs[static_cast<std::size_t>(q)];
    }
    // svd replaces svda with U, so h, ca, cs and es must be taken from the first decomposition
    // before this call.
    svd(rc.ses.console, sv, m2, 2);
    std::vector<real> hat(nd);
    std::vector<real> gp(nd);
    std::vector<real> gt(nd);
    for (int16 q = 1; q <= m2; ++q) {
        const auto iq = static_cast<std::size_t>(q);
        for (int16 k = 1; k <= 2; ++k) {
            // hat sums both columns before the cutoff test, so a near-zero singular value still
            // counts toward it.
            hat[iq] += sv.svda[q][k] * sv.svda[q][k];
            if (!(sv.svdw[k] > svdcutoff * sv.svdw[2])) continue;
            // The columns are the negated design, so the gains change sign.
            gp[iq] -= sv.svdv[1][k] * sv.svda[q][k] / sv.svdw[k];
            gt[iq] -= sv.svdv[2][k] * sv.svda[q][k] / sv.svdw[k];
        }
    }
    Session& ses = rc.ses;
    putstr(ses, 1, "Single end-member diagnostic information", 2, screensummarylogmask);
    putstr(ses, 0, "avP, avT, sd's, cor, fit are result of doubling the uncertainty on ln a : ", 1,
           screensummarylogmask);
    putstr(ses, 0, "a ln a suspect if any are v different from lsq values.", 1,
           screensummarylogmask);
    putstr(ses, 0, "e* are ln a residuals normalised to ln a uncertainties :", 1,
           screensummarylogmask);
    putstr(ses, 0, "large absolute values, say >2.5, point to suspect info. ", 1,
           screensummarylogmask);
    putstr(ses, 0, "hat are the diagonal elements of the hat matrix : ", 1, screensummarylogmask);
    std::string line = "large values, say >";
    // The threshold printed for hat is n/m: the number of reactions over the number of used
    // end-members.
    addreal(2, true, 0, line, static_cast<real>(n) / m);
    line += ", point to influential data. ";
    putstr(ses, 0, line, 1, screensummarylogmask);
    line = "For 95% confidence, fit (= sd(fit)) < ";
    // sigfitlimit is given the n - 2 degrees of freedom left after fitting P and T.
    addreal(2, true, 0, line, sigfitlimit(n - 2));
    putstr(ses, 0, line, 1, screensummarylogmask);
    putstr(ses, 0, "however a larger value may be OK - look at the diagnostics!", 2,
           screensummarylogmask);
    line.clear();
    addstr("", 8, line);
    addstr("avP", 7, line);
    addstr("sd", 6, line);
    addstr("avT", 7, line);
    addstr("sd", 6, line);
    addstr("cor", 7, line);
    addstr("fit", 6, line);
    putstr(ses, 0, line, 1, screensummarylogmask);
    line.clear();
    addstr("lsq", 8, line);
    addreal(1, true, 7, line, res.p);
    addreal(1, true, 6, line, res.sdp);
    addgreal(7, line, res.t - tzero);
    addgreal(6, line, res.sdt);
    addreal(3, true, 7, line, res.cor);
    addreal(2, true, 6, line, res.sigfit);
    putstr(ses, 0, line, 2, screensummarylogmask);
    line.clear();
    addstr("", 8, line);
    for (const char* head : {"P", "sd(P)", "T", "sd(T)", "cor", "fit", "e*"}) addstr(head, 7, line);
    addstr("hat", 6, line);
    putstr(ses, 0, line, 1, screensummarylogmask);
    // Doubling a datum's sd multiplies its variance by 4, giving inflate = 1/(1 - 4) = -1/3; with
    // hat - h = 0.2, g = 1/(0.2 - 0.333) = -7.5.
    const real inflate = 1 / (1 - doubling * doubling);
    // Dividing by f undoes the sigfit^2 scaling that avptlsq applies when sigfit > 1, giving the
    // unscaled covariance of P and T.
    const real covpt = res.sdt * res.cor * res.sdp / f;
    for (int16 s = 1; s <= m; ++s) {
        // Row m + s holds end-member s's ln a datum.
        const auto q = static_cast<std::size_t>(m + s);
        const real e = es[q];
        const real g = 1 / ((hat[q] - h[q]) + inflate);
        const real pd = res.p - gp[q] * e * g;
        const real td = res.t - gt[q] * e * g;
        const real fitd = sqrtclamped((rss + g * e * e) / (n - 2));
        // Each variance starts from the unscaled one and loses g times the squared gain; the
        // correlation is taken before any rescaling by fitd.
        real sdpd = sqrtclamped(res.sdp * res.sdp / f - g * gp[q] * gp[q]);
        real sdtd = sqrtclamped(res.sdt * res.sdt / f - g * gt[q] * gt[q]);
        const real cord = sdpd > 0 && sdtd > 0 ? (covpt - gt[q] * gp[q] * g) / (sdpd * sdtd) : 0;
        // As in avptlsq, the sds are stretched by the fit only when it exceeds 1.
        if (fitd > 1) {
            sdpd *= fitd;
            sdtd *= fitd;
        }
        line.clear();
        addstr(d.emnames[used[s]], 8, line);
        addreal(2, true, 7, line, pd);
        addreal(2, true, 7, line, sdpd);
        addgreal(7, line, td - tzero);
        addgreal(7, line, sdtd);
        addreal(3, true, 7, line, cord);
        addreal(2, true, 7, line, fitd);
        addreal(2, true, 7, line, e);
        addreal(2, true, 6, line, hat[q]);
        putstr(ses, 0, line, 1, screensummarylogmask);
    }
}

}  // namespace

AvPtResult avptlsq(RockCalc& rc, real u, real v) {
    const RockData& d = rc.data;
    const int16 n = d.nreac;
    checkavreactions("avptlsq", n);
    auto lnp = std::make_unique<PtLines>();
    PtLines& ln = *lnp;
    // Iteration starts from the current P and T of the settings.
    real p = rc.set.pcur;
    real t = rc.set.tcur;
    bool out = false;
    for (int16 k = 1; k <= maxptsteps; ++k) {
        // The lines are rebuilt at the estimate in the first two iterations only; later iterations
        // keep them and refine (P, T) and the adjusted lines alone.
        if (k <= 2) {
            rc.rx.setlnavar();
            for (int16 i = 1; i <= n; ++i) {
                const ReactionDg g = rc.rx.calcdgr(i, p, t, u, v);
                // Setting dg + dgdp (P - p) + dgdt (T - t) to zero gives P = y + sT with these y
                // and s.
                ln.y[i] = -(g.dg - p * g.dgdp - t * g.dgdt) / g.dgdp;
                ln.s[i] = -g.dgdt / g.dgdp;
                ln.ya[i] = ln.y[i];
                ln.sa[i] = ln.s[i];
                // wh is the shift of P per kJ of dG; wk = R wh, so wk times T is the shift of P
                // per unit of ln K.
                ln.wh[i] = -1 / g.dgdp;
                ln.wk[i] = rgas * ln.wh[i];
            }
            calcreactioncov(d, rc.set.justrelu, ln.covh, ln.covlnk);
        }
        covmatrix vm{};
        for (int16 i = 1; i <= n; ++i) {
            for (int16 j = 1; j <= n; ++j) {
                // Line covariance = Wh Covh Wh + T^2 Wk CovlnK Wk; justrelu drops the enthalpy
                // term.
                const real h = rc.set.justrelu ? 0 : ln.wh[i] * ln.covh[i][j] * ln.wh[j];
                vm[i][j] = h + ln.wk[i] * ln.covlnk[i][j] * ln.wk[j] * t * t;
            }
        }
        // bad is nonzero when the matrix cannot be inverted as positive definite, and is passed on
        // to unweighable.
        if (const int16 bad = posdefinvert(vm, ln.w, n); bad != 0) unweighable(rc, "avPT", bad);
        // Residuals of the unadjusted lines at the current estimate.
        for (int16 j = 1; j <= n; ++j) ln.e[j] = ln.s[j] * t + ln.y[j] - p;
        real sw = 0;
        real sss = 0;
        real ss = 0;
        real se = 0;
        real sse = 0;
        // Sums for the normal equations sw dp + ss dt = se and ss dp + sss dt = sse, where ss
        // carries a minus sign.
        for (int16 i = 1; i <= n; ++i) {
            for (int16 j = 1; j <= n; ++j) {
                const real wij = ln.w[i][j];
                sw += wij;
                sss += ln.sa[i] * wij * ln.sa[j];
                ss -= wij * ln.sa[j];
                se += wij * ln.e[j];
                sse -= ln.e[j] * wij * ln.sa[i];
            }
        }
        ln.sw = sw;
        ln.sss = sss;
        ln.ss = ss;
        // dt follows from eliminating dp between the two normal equations; dp then comes from the
        // first one.
        const real dt = (se / sw - sse / ss) / (ss / sw - sss / ss);
        const real dp = (se - ss * dt) / sw;
        // ehat is the misfit of each adjusted line at the new estimate.
        reacvector ehat{};
        for (int16 j = 1; j <= n; ++j) ehat[j] = (p + dp) - (ln.ya[j] + ln.sa[j] * (t + dt));
        // Each adjusted line moves by its covariance times W ehat: the enthalpy part shifts the
        // intercept, and the ln K part, scaled by T, shifts the slope.
        for (int16 i = 1; i <= n; ++i) {
            real dy = 0;
            real ds = 0;
            for (int16 j = 1; j <= n; ++j) {
                real we = 0;
                for (int16 l = 1; l <= n; ++l) we += ehat[l] * ln.w[j][l];
                dy += we * ln.wh[j] * ln.covh[j][i] * ln.wh[i];
                ds += we * ln.wk[j] * ln.covlnk[j][i] * t * ln.wk[i];
            }
            ln.ya[i] += dy;
            ln.sa[i] += ds;
        }
        t += dt;
        p += dp;
        // Leaving the P or the T window ends the loop, and a default-constructed result is
        // returned in place of P and T.
        out = !inrange(rc.win, findtype::findt, t) || !inrange(rc.win, findtype::findp, p);
        // k >= 3 ensures that at least one step was taken with the lines held fixed.
        const bool converged = k >= 3 && std::fabs(dt) < ttolerance && std::fabs(dp) < ptolerance;
        if (converged || out) break;
    }
    AvPtResult res;
    if (out) return res;
    res.p = p;
    res.t = t;
    // sigfit = sqrt(e' W e / (n - 2)), using the residuals formed at the start of the last
    // iteration.
    real q = 0;
    for (int16 i = 1; i <= n; ++i) {
        for (int16 j = 1; j <= n; ++j) q += ln.e[i] * ln.w[i][j] * ln.e[j];
    }
    res.sigfit = sqrtclamped(q / (n - 2));
    // Inverting the normal matrix [[sw, ss], [ss, sss]] gives var P = sss/det, var T = sw/det and
    // cor = -ss / sqrt(sw sss).
    const real det = ln.sw * ln.sss - ln.ss * ln.ss;
    res.sdp = sqrtclamped(ln.sss / det);
    res.sdt = sqrtclamped(ln.sw / det);
    res.cor = -ln.ss / std::sqrt(ln.sw * ln.sss);
    real f = 1;
    // A poor fit inflates the sds: sigfit 1.5 gives f = 2.25 and sds 1.5 times larger. f is passed
    // on so the diagnostics can undo the scaling.
    if (res.sigfit > 1) {
        f = res.sigfit * res.sigfit;
        res.sdp *= res.sigfit;
        res.sdt *= res.sigfit;
    }
    ptdiagnostics(rc, ln, res, f);
    return res;
}

void averagept(RockCalc& rc) {
    Session& ses = rc.ses;
    // Two reactions give a P-T point but no degree of freedom for its uncertainty or fit.
    if (rc.data.nreac <= 2) {
        putstr(ses, 1, "** insufficient reactions for average PT calculations", 1,
               screensummarylogmask);
        return;
    }
    // Refreshes ln K of every reaction before the fit reads it.
    rc.rx.calcrxnlna();
    std::string line = "Average PT ";
    if (!rc.set.runtitle.empty()) line = "Average PT for " + rc.set.runtitle;
    line += rc.set.fluidtext;
    putstr(ses, 1, line, 1, screensummarylogmask);
    // u and v are the x(CO2) and x(H2O) of the settings' fluid.
    const AvPtResult r = avptlsq(rc, rc.set.xco2cur, rc.set.xh2ocur);
    // A non-positive P is read as the fit having left the window.
    if (r.p <= 0) {
        putstr(ses, 2, "Average PT outside window - use average P and/or T", 1,
               screensummarylogmask);
        return;
    }
    // The literal is split so the hex escape ends before "C", which is itself a hex digit and
    // would otherwise become part of the escape.
    line = "T = " + realstr(r.t - tzero) +
           "\xA1"
           "C, sd = " +
           realstr(r.sdt) + ", ";
    putstr(ses, 2, line, 1, screensummarylogmask);
    line = "P = ";
    addreal(1, true, 0, line, r.p);
    line += " kbars, sd = ";
    addreal(1, true, 0, line, r.sdp);
    line += ", cor = ";
    addreal(3, true, 0, line, r.cor);
    line += ", sigfit = ";
    addreal(2, true, 0, line, r.sigfit);
    putstr(ses, 0, line, 1, screensummarylogmask);
}

}  // namespace qv
