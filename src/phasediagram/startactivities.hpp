#pragma once
// The equilibrium equations of a phase diagram solve with its start checked: a solution
// end-member whose activity at the starting guesses is not a finite number, or 0, is no point the
// solver could fail to move from but a mixing model that overflows or underflows (an enormous W),
// and stops the run naming it, its phase and the a-x file. A trial point where that happens is a
// step not taken.

#include <string_view>

#include "solver/nle.hpp"
#include "thermo/activities.hpp"
#include "thermo/equations.hpp"

namespace qv {

class StartCheckedEquations final : public NleEquations {
public:
    // `eqs` evaluates the equations of `eq` for the solve whose iteration and evaluation numbers
    // `st` holds; `tab` lays out the calculation's end-members; `axfile` is the a-x file read.
    StartCheckedEquations(NleEquations& eqs, Equations& eq, const NleStatus& st,
                          const CalcaTables& tab, std::string_view axfile)
        : eqs_(eqs), eq_(eq), st_(st), tab_(tab), axfile_(axfile) {}
    bool nlefunc(const eqvector& x, eqmatrix& jac, eqvector& f, bool wantjac) override;
    void jacobianlabels(JacobianLabels& labels) const override { eqs_.jacobianlabels(labels); }
    int16 nequations(int16 nfree) const override { return eqs_.nequations(nfree); }
    bool activityfailed() const override { return activityfailed_; }
    int16 nbalances() const override { return eqs_.nbalances(); }

private:
    NleEquations& eqs_;
    Equations& eq_;
    const NleStatus& st_;
    CalcaTables tab_;
    std::string_view axfile_;      // the run's, which outlives the solve
    bool activityfailed_ = false;  // the last trial point failed at an activity
};

}  // namespace qv
