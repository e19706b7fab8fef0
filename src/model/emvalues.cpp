#include "model/emvalues.hpp"

#include <cmath>
#include <string>

#include "model/dataset.hpp"
#include "textio/inputcheck.hpp"
#include "textio/numfmt.hpp"

namespace qv {

void checkelementindex(std::string_view proc, std::string_view em, int el, std::string_view file) {
    checkinput(el >= 1 && el <= nelements, proc,
               "element number in the composition of " + std::string(em), el,
               "must be 1 to " + std::to_string(nelements) + " (0 ends the composition)", file);
}

void checkelementamount(std::string_view proc, std::string_view em, int el, real amount,
                        std::string_view file) {
    checkinput(
        std::fabs(amount) <= maxemamount, proc,
        "amount of element " + std::to_string(el) + " in the composition of " + std::string(em),
        amount, "must lie between -32767 and 32767", file);
}

void checksitecount(std::string_view proc, std::string_view em, int nsite, std::string_view file) {
    checkinput(nsite >= 0, proc, "site multiplicity of " + std::string(em), nsite,
               "must not be negative", file);
}

void checkthermovalue(std::string_view proc, std::string_view what, real x, std::string_view file) {
    checkinput(std::fabs(x) <= maxemvalue, proc, what, x, "must lie between -1e9 and 1e9", file);
}

void checkemvalue(std::string_view proc, std::string_view em, std::string_view what, real x,
                  std::string_view file) {
    checkthermovalue(proc, std::string(what) + " of " + std::string(em), x, file);
}

void checktait(std::string_view proc, std::string_view what, real V, real K0, real K0p, real K0pp,
               std::string_view file) {
    if (V == 0 || K0 == 0) return;
    // b and c of the Tait form: b = K0'/K0 and c = 1/K0' when K0'' is 0
    bool sound = false;
    if (K0pp == 0) {
        sound = K0p != 0 && K0p != 1;
    } else {
        const real d1 = 1 + K0p + K0 * K0pp;
        const real d2 = K0p + K0p * K0p - K0 * K0pp;
        if (1 + K0p != 0 && d1 != 0 && d2 != 0) {
            const real b = d2 / (K0 * (1 + K0p));
            const real c = d1 / d2;
            sound = b * (c - 1) != 0;
        }
    }
    checkinput(sound, proc, what, K0p,
               "with K0 = " + realstr(K0) + " it gives no Tait equation of state (b(c - 1) = 0)",
               file);
}

}  // namespace qv
