/*
 * Finds one linear dependence among the columns of a real matrix: a vector x for which the columns
 * weighted by x sum to zero, with the last pivoted column weighted -1. The matrix form is copied
 * into RealRows and handed on. tryrealreaction eliminates in place, records its column swaps in a
 * permutation and back-substitutes. realreaction stops the run when there is no dependence, and
 * scalerows rescales rows by balanceweight before such a solve.
 */
#include <algorithm>
#include <cmath>

#include "base/convert.hpp"
#include "base/fatal.hpp"
#include "solver/calcre.hpp"
#include "thermo/equations.hpp"

namespace qv {

void realreaction(const cmatrix& a, int16 m, int16 n, emvector& x) {
    if (m > maxcomp || n > maxem) index_fault();
    RealRows w(m, n);
    for (int16 i = 1; i <= m; ++i) {
        for (int16 j = 1; j <= n; ++j) w.at(i, j) = a[i][j];
    }
    realreaction(w, x);
}

void realreaction(RealRows& w, emvector& x) {
    if (!tryrealreaction(w, x)) bomb("realreaction", "no reaction - WHY", myfault);
}

void scalerows(RealRows& w, int16 refcol) {
    for (int16 i = 1; i <= w.rows(); ++i) {
        // With a reference column of 0, or a zero entry in it, the row's largest magnitude is used
        // instead; an all-zero row keeps amount 0.
        real amount = refcol > 0 ? std::fabs(w.at(i, refcol)) : 0;
        if (amount == 0) {
            for (int16 j = 1; j <= w.cols(); ++j) amount = std::max(amount, std::fabs(w.at(i, j)));
        }
        const real weight = balanceweight(amount);
        for (int16 j = 1; j <= w.cols(); ++j) w.at(i, j) *= weight;
    }
}

bool tryrealreaction(RealRows& w, emvector& x) {
    const int16 m = w.rows();
    const int16 n = w.cols();
    if (n < 1 || n > maxem || m > maxcomp) index_fault();
    std::vector<int16> perm(static_cast<std::size_t>(n) + 1);
    for (int16 j = 1; j <= n; ++j) perm[j] = j;
    constexpr real small = 1e-5L;
    for (int16 k = 1;; ++k) {
        if (k > m) {
            // Every row holds a pivot: more than m + 1 columns would need rows beyond the data.
            if (n > m + 1) bomb("realreaction", "no reaction - WHY", myfault);
            break;
        }
        int16 pr = 0, pc = 0;
        // The search goes column by column from k, and down each column from row k, so the first
        // column holding an entry of at least 1e-5 gives the pivot; column k trades places with it
        // and perm follows the swap.
        for (int16 c = k; c <= n && pr == 0; ++c) {
            for (int16 r = k; r <= m; ++r) {
                if (std::fabs(w.at(r, c)) >= small) {
                    pr = r;
                    pc = c;
                    break;
                }
            }
        }
        if (pr == 0) break;
        if (pc > k) {
            for (int16 r = 1; r <= m; ++r) std::swap(w.at(r, pc), w.at(r, k));
            std::swap(perm[pc], perm[k]);
        }
        if (pr > k) std::swap_ranges(w.row(pr), w.row(pr) + n, w.row(k));
        const real f = 1 / w.at(k, k);
        for (int16 i = narrow16(k + 1); i <= m; ++i) {
            if (w.at(i, k) == 0) continue;
            for (int16 j = narrow16(k + 1); j <= n; ++j) {
                w.at(i, j) -= w.at(i, k) * w.at(k, j) * f;
                // Remainders below the same 1e-5 are cleared, so a column that cancels only to
                // rounding noise counts as dependent.
                if (std::fabs(w.at(i, j)) < small) w.at(i, j) = 0;
            }
            w.at(i, k) = 0;
        }
        if (k == n) break;
    }
    // Beyond the data (n > m) the last diagonal entry is 0: the last column depends.
    if (n - 1 != m && n <= m && !(std::fabs(w.at(n, n)) < small)) return false;
    std::vector<real> y(static_cast<std::size_t>(n) + 1);
    // The last column is fixed at -1 and the pivot rows are solved upward; rows without a pivot
    // give 0. For the single row [2 4]: y2 = -1, y1 = 4 / 2 = 2, and 2*2 + 4*(-1) = 0.
    y[n] = -1;
    for (int16 i = narrow16(n - 1); i >= 1; --i) {
        if (i <= m && std::fabs(w.at(i, i)) >= small) {
            real sum = w.at(i, n);
            for (int16 j = narrow16(i + 1); j <= n - 1; ++j) sum -= w.at(i, j) * y[j];
            y[i] = sum / w.at(i, i);
        } else {
            y[i] = 0;
        }
    }
    for (int16 j = 1; j <= maxem; ++j) x[j] = 0;
    // perm maps each position back to its original column; entries above n stay 0.
    for (int16 i = 1; i <= n - 1; ++i) x[perm[i]] = y[i];
    x[perm[n]] = -1;
    return true;
}

}  // namespace qv
