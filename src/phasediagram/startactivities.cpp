#include "phasediagram/startactivities.hpp"

#include <cmath>

namespace qv {

bool StartCheckedEquations::nlefunc(const eqvector& x, eqmatrix& jac, eqvector& f, bool wantjac) {
    // Later points are the solver's own trials: one that cannot be evaluated is a step not
    // taken, as any other.
    if (st_.nleiter != 0 || st_.nleevalno != 0) return eqs_.nlefunc(x, jac, f, wantjac);
    // An evaluation that stops before the activities (a site fraction at or below 0) leaves
    // those of an earlier one: none of them may read as this start's.
    emvector& a = eq_.calc.emact;
    for (int j = 1; j <= tab_.nem; ++j) {
        if (!std::isfinite(a[j])) a[j] = 1;
    }
    const bool ok = eqs_.nlefunc(x, jac, f, wantjac);
    checkfiniteactivities("nle", tab_, a, axfile_);
    return ok;
}

}  // namespace qv
