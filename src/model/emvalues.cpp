#include "model/emvalues.hpp"

#include <cmath>
#include <string>

#include "model/dataset.hpp"
#include "textio/inputcheck.hpp"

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

void checkemvalue(std::string_view proc, std::string_view em, std::string_view what, real x,
                  std::string_view file) {
    checkinput(std::fabs(x) <= maxemvalue, proc, std::string(what) + " of " + std::string(em), x,
               "must lie between -1e9 and 1e9", file);
}

}  // namespace qv
