#include "phasediagram/startactivities.hpp"

#include <cmath>

namespace qv {
namespace {

// An activity no evaluation of this point gave: left by one that failed, or one the mixing model
// could not give (it overflowed, or underflowed to 0).
bool unusable(real a) {
    return !std::isfinite(a) || a == 0;
}

}  // namespace

bool StartCheckedEquations::nlefunc(const eqvector& x, eqmatrix& jac, eqvector& f, bool wantjac) {
    // An evaluation that stops before the activities (a site fraction at or below 0) leaves
    // those of an earlier one: none that an earlier failure left may read as this point's.
    emvector& a = eq_.calc.emact;
    for (int j = 1; j <= tab_.nem; ++j) {
        if (unusable(a[j])) a[j] = 1;
    }
    const bool ok = eqs_.nlefunc(x, jac, f, wantjac);
    // Later points are the solver's own trials: one that cannot be evaluated is a step not
    // taken, as any other, and one whose activities the mixing model cannot give is so at
    // every debug level.
    if (st_.nleiter != 0 || st_.nleevalno != 0) {
        activityfailed_ = false;
        for (int j = 1; j <= tab_.nem && !ok && !activityfailed_; ++j)
            activityfailed_ = unusable(a[j]);
        return ok;
    }
    checkfiniteactivities("nle", tab_, a, axfile_);
    return ok;
}

}  // namespace qv
