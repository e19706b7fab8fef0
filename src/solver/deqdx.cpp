/*
 * Forms the derivatives of a solve's equations with respect to its free variables in natural
 * units, and their inverse, for uncertainty calculations. The jacobian from the equations is
 * rescaled column by column and row by row. When modes are solved for, the mass-balance rows
 * become log ratios of bulk amounts to a reference component, and the mode columns become log
 * ratios of modes to a reference mode. This leaves one row and one column fewer. The square block
 * that remains is inverted through `svd` into `dxdeq`.
 */
#include "solver/deqdx.hpp"

#include <cmath>
#include <string>

#include "base/convert.hpp"
#include "base/fatal.hpp"
#include "numerics/dumps.hpp"
#include "textio/channels.hpp"
#include "textio/numfmt.hpp"
#include "thermo/equations.hpp"

namespace qv {
namespace {

void consoleline(Session& ses, const std::string& s) {
    ses.console.write(s + "\n");
}

// Writes entries from..to of one row on a single console line, 5 decimals in fields of width 11,
// followed by `tail`.
void consolerow(Session& ses, const eqvector& row, int from, int to, const std::string& tail = {}) {
    std::string line;
    for (int j = from; j <= to; ++j) addreal(5, true, 11, line, row[j]);
    consoleline(ses, line + tail);
}

}  // namespace

void makedeqdx(Session& ses, NleEquations& eqs, const NleVariables& v, int16 nreac,
               const Fixed1<int16, maxreac>& rdiv, const BulkRatios& bulk, int16 debuglev,
               SolutionDerivatives& d) {
    // Both sizes start as the free count n; `m` drops to n - 1 only when the mode transform below
    // succeeds.
    const int16 n = v.nfree();
    d.n = n;
    d.m = n;
    d.dropmode = 0;
    d.valid = true;
    d.deqdx = eqmatrix{};
    d.dxdeq = eqmatrix{};
    eqmatrix jac{};
    eqvector e{};
    eqs.nlefunc(v.xvalue, jac, e, true);

    // The jacobian is by the scaled unknowns; the scale turns it into the derivative by the
    // natural values (modes as printed), the divisor back into the reaction's own dG.
    const int16 nall = narrow16(v.nxvars + v.nmodevars);
    int16 nxf = 0;
    int16 nmf = 0;
    {
        int c = 0;
        for (int16 k = 1; k <= nall; ++k) {
            if (!v.xfree[k]) continue;
            ++c;
            const bool mode = k > v.nxvars;
            (mode ? nmf : nxf) += 1;
            // The solver value is natural times `xscale`, so its derivative is `xscale`. A mode is
            // also divided by `modephi` to give `mv`, which adds that factor.
            const real scale = v.xscale[k] * (mode ? v.modephi : 1);
            for (int r = 1; r <= n; ++r) {
                real div = 1;
                if (r <= nreac) {
                    div = static_cast<real>(rdiv[r]);
                } else if (bulk.modeson && r - nreac <= bulk.nsyscomp) {
                    // a mass balance by its amount of the bulk: its weight in the solve taken off
                    div = 1 / balanceweight(bulk.bulkcomp[r - nreac]);
                }
                // Reaction rows are multiplied by `rdiv[r]`. Bulk-balance rows are divided by
                // their `balanceweight`, undoing the weighting the solve gave them.
                d.deqdx[r][c] = div * jac[r][c] * scale;
            }
        }
    }
    // Any rank deficit in the bulk ends the run before the mode transform.
    if (bulk.rankdeficit > 0) {
        bomb("makedeqdx", "rank deficit comps not yet implemented for uncertainty calcs",
             yourfault);
    }

    if (v.nmodevars > 0) {
        if (debuglev > 1) printmatrixlist(ses, d.deqdx, "deqdx, as is", n, n);
        const int16 ns = bulk.nsyscomp;
        // Mode values among the free modes, and the reference mode.
        eqvector mv{};
        Fixed1<int16, maxeq> modeno{};  // number among the modes of each free mode
        int16 dropfree = 0;
        {
            int i = 0;
            for (int16 k = narrow16(v.nxvars + 1); k <= nall; ++k) {
                if (!v.xfree[k]) continue;
                ++i;
                // `mv` holds the modes as fractions; with the reference mode below, these feed the
                // log-ratio derivatives.
                mv[i] = v.natural(k) / v.modephi;
                modeno[i] = narrow16(k - v.nxvars);
                // The reference mode is the first free mode of size at least 1e-8, so a zero mode
                // is never the divisor of a ratio.
                if (dropfree == 0 && std::fabs(mv[i]) >= 1e-8L) dropfree = narrow16(i);
            }
        }
        if (dropfree == 0 || n != nreac + ns || ns < 1 || bulk.bulkref < 1 || bulk.bulkref > ns) {
            // Without a reference mode, or with equations that are not one per reaction and one
            // per system component, the log-ratio form does not exist.
            d.valid = false;
            return;
        }
        d.dropmode = modeno[dropfree];

        // Rows: d ln(b_i / b_ref) / db for the components other than the reference.
        Fixed1<cvector, maxcomp> b{};
        {
            int row = 0;
            for (int i = 1; i <= ns; ++i) {
                if (i == bulk.bulkref) continue;
                ++row;
                // Row for component i is d ln(b_i/b_ref). For example, with ns = 3, bulkref = 1
                // and bulk (2, 4, 5), the first row is (-0.5, 0.25, 0).
                b[row][i] = 1 / bulk.bulkcomp[i];
                b[row][bulk.bulkref] = -1 / bulk.bulkcomp[bulk.bulkref];
            }
        }
        if (debuglev > 1) {
            consoleline(ses, "");
            consoleline(ses, "b, db'/db");
            std::string line;
            for (int i = 1; i <= ns; ++i) addreal(5, true, 11, line, bulk.bulkcomp[i]);
            consoleline(ses, line);
            for (int row = 1; row < ns; ++row) {
                line.clear();
                for (int i = 1; i <= ns; ++i) addreal(5, true, 11, line, b[row][i]);
                consoleline(ses, line);
            }
        }
        // Columns: d m_i / d ln(m_j / m_ref) for modes summing to one.
        eqmatrix mm{};
        for (int i = 1; i <= nmf; ++i) {
            int j2 = 0;
            for (int j = 1; j <= nmf; ++j) {
                if (j == dropfree) continue;
                ++j2;
                // Derivative of each mode by the log ratio of mode j to the reference. For mv =
                // (0.2, 0.3, 0.5) with reference 1, the column for j = 2 is (-0.06, 0.21, -0.15),
                // which sums to zero, as modes summing to one require.
                mm[i][j2] = -mv[i] * mv[j] + (i == j ? mv[i] : 0);
            }
        }
        if (debuglev > 1) {
            consoleline(ses, "");
            consoleline(ses, "m, dm/dm'");
            real sum = 0;
            for (int i = 1; i <= nmf; ++i) sum += mv[i];
            consolerow(ses, mv, 1, nmf, "  sum = " + realfixstr(5, true, sum));
            consoleline(ses, "");
            for (int i = 1; i <= nmf; ++i) consolerow(ses, mm[i], 1, nmf - 1);
        }
        const eqmatrix old = d.deqdx;
        // The ns balance rows are replaced by ns - 1 log-ratio rows, which leaves row n unused; it
        // is cleared next.
        for (int r = nreac + 1; r <= n - 1; ++r) {
            for (int c = 1; c <= n; ++c) {
                real s = 0;
                for (int k = 1; k <= ns; ++k) s += b[r - nreac][k] * old[nreac + k][c];
                d.deqdx[r][c] = s;
            }
        }
        for (int c = 1; c <= n; ++c) d.deqdx[n][c] = 0;
        const eqmatrix rows = d.deqdx;
        for (int r = nreac + 1; r <= n - 1; ++r) {
            for (int c = nxf + 1; c <= n - 1; ++c) {
                real s = 0;
                // Only the balance rows get the mode-column change. The transformed modes fill
                // columns nxf+1..n-1, so column n is cleared and m becomes n - 1.
                for (int k = nxf + 1; k <= nxf + nmf; ++k) s += mm[k - nxf][c - nxf] * rows[r][k];
                d.deqdx[r][c] = s;
            }
        }
        for (int r = nreac + 1; r <= n; ++r) d.deqdx[r][n] = 0;
        if (debuglev > 1) printmatrixlist(ses, d.deqdx, "deqdx, after", n - 1, n - 1);
        d.m = narrow16(n - 1);
    }

    const int16 m = d.m;
    // `d.work` must point to arrays large enough for an m x m decomposition.
    SvdArrays& s = *d.work;
    for (int i = 1; i <= m; ++i) {
        for (int j = 1; j <= m; ++j) s.svda[i][j] = d.deqdx[i][j];
    }
    svd(ses.console, s, m, m);
    for (int c = 1; c <= m; ++c) {
        for (int r = 1; r <= m; ++r) {
            real sum = 0;
            for (int l = 1; l <= m; ++l) {
                if (s.svdw[l] == 0) {
                    consoleline(ses, "deqdx is singular");
                    sum = 0;
                    continue;
                }
                // Each entry is a sum over the singular values: column c of `svdv` times row r of
                // `svda`, each term divided by its singular value.
                sum += s.svdv[c][l] * s.svda[r][l] / s.svdw[l];
            }
            d.dxdeq[c][r] = sum;
        }
    }
}

}  // namespace qv
