/*
 * Computes one weighted least-squares average P (at a fixed T) or T (at a fixed P) over the
 * reactions of a rock. avportlsq finds each reaction's value through rc.rx and chooses between its
 * two roots. It weights the values with the inverse, from posdefinvert, of their covariance built
 * by calcreactioncov, and stops the run through unweighable if that covariance cannot be inverted.
 * At the diagnostics value, unless quiet, it runs the whitened form instead: whiteneddesign leaves
 * an SVD in rc.work, avlsqwhitened reads it at once, and printavdiagnostics writes the table using
 * avdoubled. semidefinitecov separately mends the end-member covariance block.
 */
#include "rock/avlsq.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/convert.hpp"
#include "base/fatal.hpp"
#include "numerics/symeigen.hpp"
#include "textio/channels.hpp"
#include "textio/numfmt.hpp"

namespace qv {

namespace {

constexpr real tzero = 273.15L;  // K at 0 degrees C
// A singular value below this fraction of the largest carries no information: rounding alone.
constexpr real svdcutoff = 1e-14L;
// Doubling the uncertainty of one datum tests how much the fit leans on it.
constexpr real doubling = 2;

// A pivot of the reactions' covariance at or below this fraction of its largest diagonal value is
// rounding alone.
constexpr real pivotcutoff = 1e-12L;
// Relative precision of the covariances, held at single precision.
constexpr auto singleprecision = static_cast<real>(std::numeric_limits<float>::epsilon());
// True near the middle entry of the run's list: index ntvalues/2+1 (e.g. 5 values gives entry 3),
// within 1 K of T under avpmode or 0.01 kbar of P otherwise.
bool diagnosticsvalue(const RockCalc& rc, real xfix) {
    const Windows& w = rc.win;
    if (rc.set.avcalctype == avtype::avpmode) {
        return std::fabs(xfix - w.tvalues[w.ntvalues / 2 + 1]) < 1;
    }
    return std::fabs(xfix - w.pvalues[w.npvalues / 2 + 1]) < 0.01L;
}

}  // namespace

// calcreactioncov and avportlsq call this before indexing reactions up to nreac.
void checkavreactions(std::string_view procname, int16 nreac) {
    if (nreac > maxavreac) bomb(procname, "too many reactions" + maxtext(maxavreac), yourfault);
}

// f = 3 gives limits[2] = 1.61; any f outside 1..10, including 0 or below, gets 1.34.
real sigfitlimit(int f) {
    static constexpr real limits[] = {1.96L, 1.73L, 1.61L, 1.54L, 1.49L,
                                      1.45L, 1.42L, 1.39L, 1.37L, 1.35L};
    if (f < 1 || f > 10) return 1.34L;
    return limits[f - 1];
}

// NaN also gives 0, since the comparison fails.
real sqrtclamped(real x) {
    return x > 0 ? std::sqrt(x) : 0;
}

// Only end-members with a nonzero coefficient in some reaction enter the block, each listed once
// in `used`.
bool semidefinitecov(const emmatrix& cov, const rmatrix& r, int16 nreac, int16 nem,
                     emmatrix& mended) {
    std::vector<int16> used;
    for (int16 k = 1; k <= nem; ++k) {
        for (int16 i = 1; i <= nreac; ++i) {
            if (r[i][k] != 0) {
                used.push_back(k);
                break;
            }
        }
    }
    const std::size_t m = used.size();
    std::vector<real> a(m * m);
    real largest = 0;
    for (std::size_t p = 0; p < m; ++p) {
        for (std::size_t q = 0; q < m; ++q) {
            a[p * m + q] = cov[used[p]][used[q]];
            largest = std::max(largest, std::fabs(a[p * m + q]));
        }
    }
    // The rounding of the entries to single precision moves no eigenvalue by more than this.
    const real floor = static_cast<real>(m) * singleprecision * largest;
    std::vector<real> v;
    // The code then reads eigenvalue k from the diagonal a[k][k] and its eigenvector from column k
    // of v.
    symmetriceigen(a, v, m);
    bool mend = false;
    // Written as !(x > floor) so that a NaN eigenvalue also asks for the mend.
    for (std::size_t k = 0; k < m; ++k) mend = mend || !(a[k * m + k] > floor);
    if (!mend) return false;
    mended = cov;
    // Rebuilds the block as the sum of lambda·v·vᵀ over eigenvalues above floor only, filling the
    // lower triangle and mirroring it. Entries outside the used rows and columns keep cov's
    // values.
    for (std::size_t p = 0; p < m; ++p) {
        for (std::size_t q = 0; q <= p; ++q) {
            real c = 0;
            for (std::size_t k = 0; k < m; ++k) {
                const real lambda = a[k * m + k];
                if (lambda > floor) c += lambda * v[p * m + k] * v[q * m + k];
            }
            mended[used[p]][used[q]] = c;
            mended[used[q]][used[p]] = c;
        }
    }
    return true;
}

void calcreactioncov(const RockData& d, bool justrelu, covmatrix& covh, covmatrix& covlnk) {
    checkavreactions("calcreactioncov", d.nreac);
    for (int16 i = 1; i <= d.nreac; ++i) {
        for (int16 j = 1; j <= i; ++j) {
            real h = 0;
            real k = 0;
            for (int16 p = 1; p <= d.nem; ++p) {
                const int16 rip = d.r[i][p];
                if (rip == 0 && d.r[j][p] == 0) continue;
                k += static_cast<real>(rip) * d.r[j][p] * d.emvarlna[p];
                // A zero rip adds nothing to h, so the inner sum is skipped. Under justrelu h is
                // overwritten below anyway.
                if (justrelu || rip == 0) continue;
                real s = 0;
                for (int16 q = 1; q <= d.nem; ++q) {
                    if (d.r[j][q] != 0) s += d.cov[p][q] * d.r[j][q];
                }
                h += rip * s;
            }
            // Every entry gets 0.001, off-diagonals included.
            if (justrelu) h = 0.001L;
            covh[i][j] = covh[j][i] = h;
            covlnk[i][j] = covlnk[j][i] = k;
        }
    }
}

// Arrays are 1-based; n = 0 returns 0 with ainv untouched.
int16 posdefinvert(const covmatrix& a, covmatrix& ainv, int16 n) {
    real largest = 0;
    for (int16 i = 1; i <= n; ++i) largest = std::max(largest, a[i][i]);
    covmatrix l{};
    for (int16 i = 1; i <= n; ++i) {
        for (int16 j = 1; j < i; ++j) {
            real s = a[i][j];
            for (int16 k = 1; k < j; ++k) s -= l[j][k] * l[i][k];
            l[i][j] = s / l[j][j];
        }
        real d = a[i][i];
        for (int16 k = 1; k < i; ++k) d -= l[i][k] * l[i][k];
        // A zero diagonal throughout fails at row 1. The negated test also stops on NaN.
        if (!(d > pivotcutoff * largest)) return i;
        l[i][i] = std::sqrt(d);
    }
    // m = l^-1 by forward substitution, lower triangular.
    covmatrix m{};
    for (int16 i = 1; i <= n; ++i) {
        m[i][i] = 1 / l[i][i];
        for (int16 j = 1; j < i; ++j) {
            real s = 0;
            // m[k][j] is 0 for k < j, and the l[i][i] term is moved into the division.
            for (int16 k = j; k < i; ++k) s += l[i][k] * m[k][j];
            m[i][j] = -s / l[i][i];
        }
    }
    // A⁻¹ = (L·Lᵀ)⁻¹ = mᵀ·m. Since m is lower triangular, only k ≥ i contributes.
    for (int16 i = 1; i <= n; ++i) {
        for (int16 j = 1; j <= i; ++j) {
            real s = 0;
            for (int16 k = i; k <= n; ++k) s += m[k][i] * m[k][j];
            ainv[i][j] = ainv[j][i] = s;
        }
    }
    return 0;
}

void unweighable(const RockCalc& rc, std::string_view procname, int16 k) {
    const bool avt = rc.set.avcalctype == avtype::avtmode;
    const std::string which =
        k == 1 ? "reaction 1 no uncertainty"
               : "reactions 1 to " + realstr(k) + " a combination of no uncertainty";
    const std::string what =
        std::string(" in ") + (avt ? "T" : "P") + ": the average cannot weight them";
    // Without the H covariances the message leaves out the dataset file.
    if (rc.set.justrelu) {
        bomb(procname,
             "uncertainties of the activities (\"justrelu\": without the covariances of the H) "
             "leave " +
                 which + what,
             yourfault);
    }
    bomb(procname,
         "covariances of the H in \"" + rc.set.dsfile +
             "\" with the uncertainties of the activities leave " + which + what,
         yourfault);
}

int16 whiteneddesign(RockCalc& rc, const reacvector& wh, const reacvector& wlna,
                     Fixed1<int16, maxem>& used) {
    const RockData& d = rc.data;
    const int16 n = d.nreac;
    int16 m = 0;
    for (int16 k = 1; k <= d.nem; ++k) {
        for (int16 j = 1; j <= n; ++j) {
            if (d.r[j][k] != 0) {
                used[++m] = k;
                break;
            }
        }
    }
    // Symmetric square root of the enthalpy covariance of the used end-members.
    SvdArrays& s = rc.work;
    // Copies the used block into svda, because svd works in place on rc.work.
    for (int16 p = 1; p <= m; ++p) {
        for (int16 q = 1; q <= m; ++q) s.svda[p][q] = d.cov[used[p]][used[q]];
    }
    svd(rc.ses.console, s, m, m);
    const auto mm = static_cast<std::size_t>(m);
    // The root is held apart from rc.work because the second svd below overwrites it.
    std::vector<real> croot(mm * mm);
    auto cr = [&](int16 p, int16 q) -> real& {
        return croot[static_cast<std::size_t>(p - 1) * mm + static_cast<std::size_t>(q - 1)];
    };
    // croot = U·√W·Vᵀ, which for this symmetric block is its symmetric square root. sqrtclamped
    // keeps a rounded-negative value from giving NaN.
    for (int16 p = 1; p <= m; ++p) {
        for (int16 q = 1; q <= p; ++q) {
            real t = 0;
            for (int16 k = 1; k <= m; ++k) {
                t += sqrtclamped(s.svdw[k]) * s.svda[p][k] * s.svdv[q][k];
            }
            cr(p, q) = cr(q, p) = t;
        }
    }
    // Column j: rows 1..m are wh[j]·croot·r_j, its enthalpy term in units of the dataset's
    // uncertainty; rows m+sidx are wlna[j]·r[j][k]·sd(ln a_k).
    for (int16 sidx = 1; sidx <= m; ++sidx) {
        const int16 ks = used[sidx];
        for (int16 j = 1; j <= n; ++j) {
            real t = 0;
            for (int16 u = 1; u <= m; ++u) t += cr(sidx, u) * d.r[j][used[u]];
            s.svda[sidx][j] = wh[j] * t;
            s.svda[m + sidx][j] = wlna[j] * d.r[j][ks] * std::sqrt(d.emvarlna[ks]);
        }
    }
    // The 2m×n design is decomposed into rc.work, which avlsqwhitened then reads.
    svd(rc.ses.console, s, narrow16(2 * m), n);
    return m;
}

void avlsqwhitened(RockCalc& rc, const reacvector& x, const reacvector& wh, const reacvector& wk,
                   AvWhitened& f) {
    const int16 n = rc.data.nreac;
    f.m = whiteneddesign(rc, wh, wk, f.used);
    const int16 m = f.m;
    const SvdArrays& s = rc.work;
    const auto m2 = narrow16(2 * m);
    // Singular values at or below svdcutoff·svdw[n] are dropped, so the design is pseudo-inverted.
    const real wmax = s.svdw[n];
    // For each datum q, with the pseudo-inverse P = V·W⁻¹·Uᵀ: a[q] = Σj P[j][q] and b[q] = Σj
    // P[j][q]·x[j]. h[q] = Σk U[q][k]² is the datum's leverage in the reactions' design.
    for (int16 q = 1; q <= m2; ++q) {
        real aq = 0;
        real bq = 0;
        real hq = 0;
        for (int16 k = 1; k <= n; ++k) {
            if (!(s.svdw[k] > svdcutoff * wmax)) continue;
            hq += s.svda[q][k] * s.svda[q][k];
            for (int16 j = 1; j <= n; ++j) {
                const real xp = s.svdv[j][k] * s.svda[q][k] / s.svdw[k];
                aq += xp;
                bq += xp * x[j];
            }
        }
        f.a[q] = aq;
        f.estar[q] = bq;  // b for now
        f.h[q] = hq;
    }
    real sab = 0;
    real saa = 0;
    real sbb = 0;
    for (int16 q = 1; q <= m2; ++q) {
        sab += f.a[q] * f.estar[q];
        saa += f.a[q] * f.a[q];
        sbb += f.estar[q] * f.estar[q];
    }
    f.saa = saa;
    // av minimises |b − av·a|²; saa = 0 leaves av and sd at 0.
    f.av = saa > 0 ? sab / saa : 0;
    // At the minimum, |b − av·a|² reduces to b·b − av·a·b.
    f.rss = sbb - f.av * sab;
    f.sigfit = sqrtclamped(f.rss / (n - 1));
    f.sd = saa > 0 ? 1 / std::sqrt(saa) : 0;
    // The sd is only widened when the scatter exceeds the uncertainties.
    if (f.sigfit > 1) f.sd *= f.sigfit;
    for (int16 q = 1; q <= m2; ++q) {
        f.g[q] = saa > 0 ? f.a[q] / saa : 0;
        f.hat[q] = f.a[q] * f.g[q];
        // estar changes here from b to the residual a·av − b. The hat values are a²/saa and sum to
        // 1.
        f.estar[q] = f.a[q] * f.av - f.estar[q];
    }
}

// Datum m+s is the ln a of used end-member s.
AvDoubled avdoubled(const AvWhitened& f, int16 s, int16 nreac) {
    const auto q = narrow16(f.m + s);
    const real e = f.estar[q];
    // Doubling an uncertainty gives 1/(1 − 4) = −1/3 here; with hat equal to h, gg = 1/(−1/3) =
    // −3. The average, the rss and 1/saa are then updated by one rank-one term.
    const real gg = 1 / ((f.hat[q] - f.h[q]) + 1 / (1 - doubling * doubling));
    AvDoubled r;
    r.av = f.av - f.g[q] * e * gg;
    r.sigfit = sqrtclamped((f.rss + gg * e * e) / (nreac - 1));
    r.sd = f.saa > 0 ? sqrtclamped(1 / f.saa - gg * f.g[q] * f.g[q]) : 0;
    if (f.sigfit > 1) r.sd *= r.sigfit;
    return r;
}

void printavdiagnostics(RockCalc& rc, const AvWhitened& f, real xfix) {
    Session& ses = rc.ses;
    const RockData& d = rc.data;
    const bool avp = rc.set.avcalctype == avtype::avpmode;
    const int dec = avp ? 2 : 1;
    // T is held in K and shown in °C; P is shown in kbar unshifted.
    const real shift = avp ? 0 : tzero;
    const int16 n = d.nreac;
    std::string line;
    if (avp) {
        line = "average P at T = " + realstr(xfix - tzero) +
               "\xA1"
               "C ";
    } else {
        line = "average T at P = ";
        addreal(1, true, 0, line, xfix);
        line += " kbar";
    }
    putstr(ses, 1, line, 1, screensummarylogmask);
    line.clear();
    addstr("  ", 0, line);
    addstr(avp ? "avP" : "avT", 8, line);
    addstr("sd", 8, line);
    addstr("sigfit", 8, line);
    putstr(ses, 0, line, 1, screensummarylogmask);
    line = "  ";
    addreal(dec, true, 8, line, f.av - shift);
    addreal(dec, true, 8, line, f.sd);
    addreal(3, true, 8, line, f.sigfit);
    putstr(ses, 0, line, 2, screensummarylogmask);
    line = "for 95% confidence, fit (= sd(fit) = sqrt(MSWD)) < ";
    // The fit has n − 1 degrees of freedom.
    addreal(2, true, 0, line, sigfitlimit(n - 1));
    line += " (but larger may be OK)";
    putstr(ses, 0, line, 2, screensummarylogmask);
    putstr(ses, 0, "column:", 1, screensummarylogmask);
    putstr(ses, 0, "1-3: result of doubling the uncertainty on ln a.", 1, screensummarylogmask);
    putstr(ses, 0, "4-5: e* and hat for ln(activity) of end-members", 1, screensummarylogmask);
    putstr(ses, 0, "6-7: observed and calculated activities of endmembers.", 1,
           screensummarylogmask);
    putstr(ses, 0, "8-9: e* and hat for enthalpies of end-members", 1, screensummarylogmask);
    line.clear();
    addstr("", 8, line);
    addstr(avp ? "P" : "T", 8, line);
    addstr("sd", 8, line);
    addstr("sigfit", 9, line);
    addstr("e*", 9, line);
    addstr("hat", 9, line);
    addstr("a(obs)", 10, line);
    addstr("a(calc)", 10, line);
    addstr("e*", 9, line);
    addstr("hat", 9, line);
    putstr(ses, 1, line, 1, screensummarylogmask);
    // One row per used end-member: the doubled-ln a result, ln a e* and hat (datum m+sidx), the
    // activities, then enthalpy e* and hat (datum sidx).
    for (int16 sidx = 1; sidx <= f.m; ++sidx) {
        const int16 k = f.used[sidx];
        const real e = f.estar[f.m + sidx];
        const AvDoubled dbl = avdoubled(f, sidx, n);
        line.clear();
        addstr(d.emnames[k], 8, line);
        addreal(dec, true, 8, line, dbl.av - shift);
        addreal(dec, true, 8, line, dbl.sd);
        addreal(3, true, 9, line, dbl.sigfit);
        addreal(3, true, 9, line, e);
        addreal(3, true, 9, line, f.hat[f.m + sidx]);
        addreal(3, true, 10, line, d.activity[k]);
        // a(calc) moves ln a(obs) by e* of its standard deviations.
        addreal(3, true, 10, line,
                std::exp(std::log(d.activity[k]) + std::sqrt(d.emvarlna[k]) * e));
        addreal(3, true, 9, line, f.estar[sidx]);
        addreal(3, true, 9, line, f.hat[sidx]);
        putstr(ses, 0, line, 1, screensummarylogmask);
    }
    line = "|e*| >2.5 suspect?  hat >";
    // The threshold is n/m, e.g. 6 reactions over 4 used end-members gives 1.50.
    addreal(2, true, 0, line, static_cast<real>(n) / f.m);
    line += " influential?";
    putstr(ses, 1, line, 1, screensummarylogmask);
}

AvResult avportlsq(RockCalc& rc, bool quiet, real xfix, real u, real v) {
    const RockData& d = rc.data;
    const bool avp = rc.set.avcalctype == avtype::avpmode;
    const int16 n = d.nreac;
    checkavreactions("avportlsq", n);
    const findtype kind = avp ? findtype::findp : findtype::findt;
    reacvector x1{};
    reacvector x2{};
    reacvector d1{};
    reacvector d2{};
    Fixed1<bool, maxreac> single{};
    for (int16 i = 1; i <= n; ++i) {
        // A first root outside the window returns the default AvResult (av 0, sd 0, sigfit 100),
        // meaning no result.
        const Roots rt = avp ? rc.rx.findrxnp(i, xfix, u, v) : rc.rx.findrxnt(i, xfix, u, v);
        if (!inrange(rc.win, kind, rt.x1)) return AvResult{};
        x1[i] = rt.x1;
        x2[i] = rt.x2;
        d1[i] = avp ? rt.dgdp1 : rt.dgdt1;
        d2[i] = avp ? rt.dgdp2 : rt.dgdt2;
        single[i] = !inrange(rc.win, kind, rt.x2);
    }
    // Under avtmode this is the last reaction's first root, taken before the root choice below.
    const real tr = avp ? xfix : x1[n];
    rc.rx.setlnavar();
    int16 nsingle = 0;
    real sumsingle = 0;
    for (int16 i = 1; i <= n; ++i) {
        if (!single[i]) continue;
        ++nsingle;
        sumsingle += x1[i];
    }
    real ref = avp ? rc.set.pcur : rc.set.tcur;
    // The mean of the single-root reactions serves as reference only when some, but not all, are
    // single; otherwise the current P or T does.
    if (nsingle > 0 && nsingle < n) ref = sumsingle / nsingle;
    reacvector wh{};
    reacvector wk{};
    for (int16 i = 1; i <= n; ++i) {
        // A two-root reaction keeps the root nearer ref, with its slope: ref 600 with roots 450
        // and 620 takes 620.
        if (!single[i] && std::fabs(x2[i] - ref) < std::fabs(x1[i] - ref)) {
            x1[i] = x2[i];
            d1[i] = d2[i];
        }
        // wh is −1/(dG/dx), the shift in x per kJ of reaction enthalpy; wk = wh·R·T scales it per
        // unit of ln K.
        wh[i] = -1 / d1[i];
        wk[i] = wh[i] * rgas * tr;
    }
    covmatrix covh{};
    covmatrix covlnk{};
    calcreactioncov(d, rc.set.justrelu, covh, covlnk);
    covmatrix vm{};
    // vm = diag(wh)·covh·diag(wh) + diag(wk)·covlnk·diag(wk), the covariance of the reactions'
    // values.
    for (int16 i = 1; i <= n; ++i) {
        for (int16 j = 1; j <= n; ++j) {
            const real h = rc.set.justrelu ? 0 : wh[i] * covh[i][j] * wh[j];
            vm[i][j] = h + wk[i] * covlnk[i][j] * wk[j];
        }
    }
    // The whitened form would take a pseudo-inverse: the same reactions are refused in both.
    covmatrix w{};
    if (const int16 bad = posdefinvert(vm, w, n); bad != 0) {
        unweighable(rc, avp ? "avP" : "avT", bad);
    }
    // This branch returns the whitened result in place of the plain one.
    if (!quiet && diagnosticsvalue(rc, xfix)) {
        auto f = std::make_unique<AvWhitened>();
        avlsqwhitened(rc, x1, wh, wk, *f);
        printavdiagnostics(rc, *f, xfix);
        return AvResult{f->av, f->sd, f->sigfit};
    }
    // The generalised least-squares mean is (1ᵀ·W·x)/(1ᵀ·W·1).
    real s1 = 0;
    real s2 = 0;
    for (int16 i = 1; i <= n; ++i) {
        for (int16 j = 1; j <= n; ++j) {
            s1 += w[j][i] * x1[i];
            s2 += w[i][j];
        }
    }
    AvResult res;
    res.av = s1 / s2;
    // q becomes the MSWD of the values about the mean.
    real q = 0;
    for (int16 i = 1; i <= n; ++i) {
        for (int16 j = 1; j <= n; ++j) q += w[i][j] * (x1[j] - res.av) * (x1[i] - res.av);
    }
    q /= n - 1;
    // A negative MSWD or a non-positive total weight still returns av, with sd and sigfit set to
    // 0.
    if (q < 0 || s2 <= 0) {
        res.sd = 0;
        res.sigfit = 0;
        return res;
    }
    res.sigfit = std::sqrt(q);
    res.sd = 1 / std::sqrt(s2);
    if (res.sigfit > 1) res.sd *= res.sigfit;
    return res;
}

}  // namespace qv
