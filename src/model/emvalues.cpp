/*
 * Input checks for dataset end-member values, each passing a condition, the value, a description
 * and its rule to `checkinput` under the caller's procedure and file name. They cover element
 * indices and amounts, compositions whose amounts must become 16-bit ratios (as elements or as
 * oxides), site multiplicity, the range of thermodynamic values, the Einstein temperature of the
 * thermal pressure, and the Tait equation-of-state parameters. `shorttext` shortens numbers in the
 * messages.
 */
#include "model/emvalues.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "model/components.hpp"
#include "model/dataset.hpp"
#include "textio/inputcheck.hpp"
#include "textio/numfmt.hpp"
#include "textio/words.hpp"

namespace qv {
namespace {

// x with as few digits as show it, up to 6 significant ones
std::string shorttext(real x) {
    std::string text = realfixstr(6, false, x);
    // Trailing zeros are trimmed only in fixed notation with a point: "2.50000" becomes "2.5" and
    // "3.00000" becomes "3".
    if (text.find('.') != std::string::npos && text.find('e') == std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text;
}

}  // namespace

void checkelementindex(std::string_view proc, std::string_view em, int el, std::string_view file) {
    // Index 0 is not accepted here; it is the composition's terminator.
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

void checkcomposition(std::string_view proc, std::string_view em, const CompositionPairs& pairs,
                      bool oxides, std::string_view file) {
    // The component table is built once, on the first call.
    static const ComponentTable table = [] {
        ComponentTable t;
        fillcomponenttable(t);
        return t;
    }();
    // the amount `shown` of the composition, named by `what`, taken as x (`as` saying how) and x
    // as its ratio
    const auto check = [&](const std::string& what, real shown, real x, const std::string& as) {
        int32 num = 0;
        int32 den = 1;
        // The amount must convert to num/den with both parts in 16 bits. For example, 0.5 gives
        // 1/2 and passes.
        real2rational(x, num, den);
        checkinput(
            num >= std::numeric_limits<int16>::min() && num <= std::numeric_limits<int16>::max() &&
                den <= std::numeric_limits<int16>::max(),
            proc, what + " in the composition of " + std::string(em), shown,
            as + "taken as " + ratiotext(num, den) + ", a ratio whose parts do not fit 16 bits",
            file);
    };
    // the amounts of each element and of its oxide, two pairs of one element added up
    Fixed1<real, nelements> element{};
    Fixed1<real, nelements> oxide{};
    // The oxide amounts are worked on a copy, so `pairs` keeps its element amounts.
    // `pairstooxides` returns the oxygen the oxides leave over.
    CompositionPairs asoxides = pairs;
    int k10 = 0;
    const float o = oxides ? pairstooxides(table, asoxides, em, k10) : 0.0f;
    // Amounts are summed per element, so two pairs of one element are checked on their total.
    for (int m = 1; m <= pairs.ncompel; ++m) {
        element[pairs.compel[m]] += pairs.compamt[m];
        oxide[pairs.compel[m]] += asoxides.compamt[m];
    }
    for (int m = 1; m <= pairs.ncompel; ++m) {
        const int el = pairs.compel[m];
        const std::string what = "amount of element " + std::to_string(el);
        if (!oxides) {
            check(what, element[el], element[el], "");
        } else if (el != oxygenelement) {
            check(what, element[el], oxide[el],
                  "as " + table.oxidenames[el] + " (" + shorttext(oxide[el]) + ") ");
        }
    }
    if (oxides) check("oxygen left over by the oxides", o, o, "at single precision ");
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

void checkeinsteinentropy(std::string_view proc, std::string_view em, real S, real atoms,
                          std::string_view file) {
    checkinput(einsteindivisor(S, atoms) > 0, proc, "S of " + std::string(em), S,
               "with " + shorttext(atoms) +
                   " atoms it gives no Einstein temperature of the thermal pressure (10636 / "
                   "(6.44 + 1000 S / atoms) infinite or below 0)",
               file);
    // The temperature is rounded to the nearest whole kelvin. Using the formula the message gives,
    // S = 0.05 with 2 atoms gives 10636 / 31.44, about 338.3, so 338.
    const real theta = std::nearbyint(10636.0L / einsteindivisor(S, atoms));
    checkinput(theta <= maxeinsteintheta, proc, "S of " + std::string(em), S,
               "with " + shorttext(atoms) +
                   " atoms it gives an Einstein temperature of the thermal pressure (10636 / "
                   "(6.44 + 1000 S / atoms)) of " +
                   realstr(theta) +
                   " K: must be at most 1e6 K (far beyond any mineral; the thermal pressure of "
                   "much larger ones overflows)",
               file);
}

void checktait(std::string_view proc, std::string_view what, real V, real K0, real K0p, real K0pp,
               std::string_view file) {
    // A zero volume or bulk modulus skips the check.
    if (V == 0 || K0 == 0) return;
    // b and c of the Tait form: b = K0'/K0 and c = 1/K0' when K0'' is 0
    bool sound = false;
    if (K0pp == 0) {
        // With no K0'', K0' must be neither 0 nor 1.
        sound = K0p != 0 && K0p != 1;
    } else {
        // Worked case: K0 = 1000, K0' = 4 and K0'' = -0.004 give d1 = 1 and d2 = 24. Then b = 24 /
        // 5000 = 0.0048 and c = 1/24, and b(c - 1) is nonzero, so the form is accepted.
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
