/*
 * Turns each end-member's element composition into the system components and an integer
 * composition matrix, then drops components and end-members that add nothing. makeoxides works in
 * oxide mode when any end-member lists oxygen, converting atoms to oxides and tracking leftover
 * oxygen. It numbers the components present in table.oxideorder order, scales each component row
 * to whole numbers over a common denominator into c, and sets atom counts. clean then works on the
 * c and component counts makeoxides leaves, removing entries until every remaining component
 * appears in at least two end-members.
 */
#include "model/components.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/convert.hpp"
#include "base/fatal.hpp"
#include "model/emvalues.hpp"
#include "model/run.hpp"
#include "numerics/intmath.hpp"
#include "textio/channels.hpp"
#include "textio/inputcheck.hpp"
#include "textio/numfmt.hpp"
#include "textio/words.hpp"

namespace qv {
namespace {

// The amounts of one component over the end-members become whole numbers over their least common
// denominator (each amount taken as its ratio, real2rational), and the denominator and every
// whole number must fit 16 bits. Each amount alone does (checkcomposition); the end-member whose
// amount takes the common denominator, or a whole number, beyond 16 bits with the end-members
// before it is named.
void checkwholenumbers(const xemvector& row, int nem, const std::string& comp, const Dataset& ds) {
    // p and q hold each amount as numerator and denominator, and l is the running common
    // denominator. Amounts 1/2 then 1/3 give l = 2 then 6, with whole numbers 3 and 2.
    std::vector<int64> p(static_cast<std::size_t>(nem) + 1);
    std::vector<int64> q(static_cast<std::size_t>(nem) + 1);
    int64 l = 1;
    for (int e = 1; e <= nem; ++e) {
        int32 pe = 0;
        int32 qe = 1;
        real2rational(row[e], pe, qe);
        p[e] = pe;
        q[e] = qe;
        l = l / gcd64(l, qe) * qe;
        bool fits = l <= std::numeric_limits<int16>::max();
        // Every earlier amount is rescaled to the new l, since raising l can push an earlier whole
        // number out of range.
        for (int j = 1; j <= e && fits; ++j) {
            const int64 v = p[j] * (l / q[j]);
            fits = v >= std::numeric_limits<int16>::min() && v <= std::numeric_limits<int16>::max();
        }
        checkinput(fits, "makeoxides", "amount of " + comp + " in " + ds.emnames[e], row[e],
                   "taken as " + ratiotext(pe, qe) + ", with the amounts of " + comp +
                       " in the end-members before it no common denominator of 16 bits makes "
                       "them all whole numbers of 16 bits",
                   ds.dsfilename);
    }
}

}  // namespace

float pairstooxides(const ComponentTable& table, CompositionPairs& p, std::string_view em,
                    int& k10) {
    // Atoms become oxides: cations / (cations per oxide); the oxygen left over after the oxides
    // have taken theirs is the excess-oxygen component "O".
    k10 = 0;
    // Only one oxygen pair is allowed; k10 is its index, or 0 if there is none.
    for (int m = 1; m <= p.ncompel; ++m) {
        if (p.compel[m] != oxygenelement) continue;
        if (k10 != 0) {
            bomb("makeoxides", "two oxygen pairs in the composition of " + std::string(em),
                 yourfault);
        }
        k10 = m;
    }
    // The oxygen balance is held at single precision.
    float o = k10 != 0 ? static_cast<float>(p.compamt[k10]) : 0.0f;
    for (int m = 1; m <= p.ncompel; ++m) {
        if (m == k10) continue;
        const int el = p.compel[m];
        // Suppose a table entry gives 1 cation and 2 oxygens per oxide. Then 1 atom becomes 1
        // oxide taking 2 oxygens, and 2 listed oxygens leave o = 0.
        p.compamt[m] = p.compamt[m] / table.cationsperoxide[el];
        o -= static_cast<float>(p.compamt[m] * table.oxygensperoxide[el]);
    }
    return o;
}

std::string ratiotext(int32 num, int32 den) {
    return std::to_string(num) + "/" + std::to_string(den);
}

void makeoxides(const ComponentTable& table, bool ds190, Dataset& ds, icmatrix& c) {
    SystemComponents& sc = ds.components;
    const int nem = ds.nem;
    for (int r = 1; r <= maxcomp; ++r) sc.compdenom[r] = 1;

    bool oxidemode = false;
    for (int e = 1; e <= nem && !oxidemode; ++e) {
        const CompositionPairs& p = ds.comp[e];
        for (int m = 1; m <= p.ncompel; ++m) oxidemode = oxidemode || p.compel[m] == oxygenelement;
    }

    for (int e = 1; e <= nem; ++e) {
        checkcomposition("makeoxides", ds.emnames[e], ds.comp[e], oxidemode, ds.dsfilename);
    }

    bool excessoxygen = false;
    if (oxidemode) {
        for (int e = 1; e <= nem; ++e) {
            CompositionPairs& p = ds.comp[e];
            int k10 = 0;
            const float o = pairstooxides(table, p, ds.emnames[e], k10);
            // Without an oxygen pair, the balance is appended as a new pair, which needs a free
            // slot below maxpairs.
            if (k10 == 0) {
                if (p.ncompel == maxpairs) {
                    bomb("makeoxides",
                         "too many composition pairs for " + ds.emnames[e] + maxtext(maxpairs),
                         yourfault);
                }
                ++p.ncompel;
                p.compel[p.ncompel] = oxygenelement;
                p.compamt[p.ncompel] = o;
            } else {
                p.compamt[k10] = o;
            }
            // The single-precision balance is judged against the decimal 0.001 itself.
            excessoxygen = excessoxygen || std::fabs(static_cast<real>(o)) > 0.001L;
        }
    }

    Fixed1<bool, maxcomp> present{};
    for (int e = 1; e <= nem; ++e) {
        const CompositionPairs& p = ds.comp[e];
        for (int m = 1; m <= p.ncompel; ++m) present[table.oxideorder[p.compel[m]]] = true;
    }
    // When every end-member's balance is within 0.001 of zero, the oxygen component is dropped and
    // its pairs are skipped below.
    const bool dropoxygen = oxidemode && !excessoxygen;
    if (dropoxygen) present[table.oxideorder[oxygenelement]] = false;

    Fixed1<int16, maxcomp> pos{};
    int16 ncomp = 0;
    // Components present are numbered 1..ncomp in the order of table.oxideorder.
    for (int q = 1; q <= maxcomp; ++q) {
        if (present[q]) pos[q] = ++ncomp;
    }
    sc.ncomp = ncomp;

    // Amounts per component and end-member; two pairs of one element add up. One row per
    // component present (row r - 1 for component r): every pair maps to a present one.
    std::vector<xemvector> w(static_cast<std::size_t>(ncomp));
    for (int e = 1; e <= nem; ++e) {
        const CompositionPairs& p = ds.comp[e];
        for (int m = 1; m <= p.ncompel; ++m) {
            if (dropoxygen && p.compel[m] == oxygenelement) continue;
            const int r = pos[table.oxideorder[p.compel[m]]];
            if (r < 1) index_fault();
            w[static_cast<std::size_t>(r - 1)][e] += p.compamt[m];
        }
    }
    for (int k = 1; k <= nelements; ++k) {
        const int q = table.oxideorder[k];
        if (!present[q]) continue;
        sc.compnames[pos[q]] = oxidemode ? table.oxidenames[k] : table.elementnames[k];
    }
    for (int r = 1; r <= ncomp; ++r) {
        xemvector& row = w[static_cast<std::size_t>(r - 1)];
        // checkwholenumbers runs before the scaling so that an overflow is reported with the
        // end-member that causes it.
        checkwholenumbers(row, nem, sc.compnames[r], ds);
        int32 denom = 0;
        rationals2integers(row, narrow16(nem), denom);
        sc.compdenom[r] = denom;
        for (int e = 1; e <= nem; ++e) {
            const real v = std::nearbyint(row[e]);
            if (v > std::numeric_limits<int16>::max() || v < std::numeric_limits<int16>::min()) {
                bomb("makeoxides", "integer overflow in makeoxides", yourfault);
            }
            c[r][e] = static_cast<int16>(v);
        }
    }

    // nucomp, nrxem and nmode3reac are reset to match the new components and end-members.
    sc.nucomp = sc.ncomp;
    ds.nrxem = ds.nem;
    ds.nmode3reac = 0;

    // Atoms per component are 1 under ds190; otherwise they are the cations plus oxygens of the
    // table entry whose oxide or element name matches.
    for (int r = 1; r <= sc.ncomp; ++r) {
        int k = 0;
        for (int j = 1; j <= nelements && k == 0; ++j) {
            if (table.oxidenames[j] == sc.compnames[r] ||
                table.elementnames[j] == sc.compnames[r]) {
                k = j;
            }
        }
        if (k == 0) bomb("makeoxides", "cannot find oxide name", yourfault);
        sc.compatoms[r] =
            ds190 ? int16{1} : narrow16(table.cationsperoxide[k] + table.oxygensperoxide[k]);
    }
}

void makeoxides(Run& run) {
    makeoxides(run.comps, run.script.ds190, run.dataset, *run.arrays.c);
}

namespace {

struct Cleaner {
    Session& ses;
    Dataset& ds;
    icmatrix& c;
    tdmatrix& td;
    emmatrix& cov;

    // Shifts every component above k down one place, moving its name, denominator, atom count and
    // row of c.
    void removecomp(int k) {
        SystemComponents& sc = ds.components;
        for (int j = k + 1; j <= sc.ncomp; ++j) {
            sc.compnames[j - 1] = sc.compnames[j];
            sc.compdenom[j - 1] = sc.compdenom[j];
            sc.compatoms[j - 1] = sc.compatoms[j];
            for (int e = 1; e <= ds.nem; ++e) c[j - 1][e] = c[j][e];
        }
        --sc.nucomp;
        --sc.ncomp;
    }

    void removeem(int k) {
        const int nem = ds.nem;
        for (int j = k + 1; j <= nem; ++j) {
            for (int r = 1; r <= ds.components.ncomp; ++r) c[r][j - 1] = c[r][j];
            ds.emnames[j - 1] = ds.emnames[j];
            ds.emact[j - 1] = ds.emact[j];
            ds.emsda[j - 1] = ds.emsda[j];
            td[j - 1] = td[j];
        }
        // cov is compacted in place, skipping row and column k. Destinations never exceed their
        // sources and both loops run upwards, so no entry is overwritten before it is read.
        for (int i = 1; i <= nem; ++i) {
            if (i == k) continue;
            const int ii = i < k ? i : i - 1;
            for (int j = 1; j <= nem; ++j) {
                if (j == k) continue;
                cov[ii][j < k ? j : j - 1] = cov[i][j];
            }
        }
        --ds.nem;
        --ds.nrxem;
    }

    void run() {
        bool first = true;
        bool settled = false;
        while (!settled) {
            settled = true;
            // Components are scanned from the last so that removecomp, which shifts higher rows
            // down, never moves a row not yet visited.
            for (int r = ds.components.ncomp; r >= 1; --r) {
                int count = 0;
                int e1 = 0;
                // Counting stops at 2, since only zero or one nonzero entries lead to removal.
                for (int e = 1; e <= ds.nem && count < 2; ++e) {
                    if (c[r][e] != 0) {
                        ++count;
                        e1 = e;
                    }
                }
                // A component in no end-member is dropped. A component in a single end-member is
                // dropped together with that end-member, which is reported on screen and in the
                // log.
                if (count == 0) {
                    removecomp(r);
                } else if (count == 1) {
                    putstr(ses, first ? 1 : 0, ds.emnames[e1] + " excluded", 1,
                           screenmask | logmask);
                    first = false;
                    removecomp(r);
                    removeem(e1);
                }
                // Any removal forces another pass, since dropping an end-member can leave other
                // components in fewer than two end-members.
                if (count < 2) settled = false;
            }
        }
        // Fewer than two end-members left after cleaning is fatal.
        if (ds.nem < 2) bomb("clean", "insufficient end-members", yourfault);
    }
};

}  // namespace

void clean(Session& ses, Run& run) {
    // Binds the run's dataset and its c, td and cov arrays to a Cleaner and runs it.
    Cleaner cl{ses, run.dataset, *run.arrays.c, *run.arrays.td, *run.arrays.cov};
    cl.run();
}

}  // namespace qv
