#pragma once
// The values of an end-member record that every reader of end-member data takes (the dataset
// reader of the calculations and the calibration's end-member reader): one check per kind of
// value, each naming the end-member, the value and its file, so that a record one reader refuses
// the other refuses with the same words.

#include <string_view>

#include "base/real.hpp"
#include "model/dataset.hpp"

namespace qv {

// The largest magnitude of a thermodynamic value of a record (H in kJ, S in kJ/K, V in kJ/kbar,
// the heat-capacity terms, the equation-of-state and ordering values): far beyond any mineral,
// and small enough that Gibbs energies, reaction sums and a calibration's misfits and
// covariances stay finite and can be written as a dataset and read again.
inline constexpr real maxemvalue = 1e9L;
// The largest magnitude of an element amount: a formula's amounts become whole-number
// components, held as 16-bit integers.
inline constexpr real maxemamount = 32767;

// Element number `el` of the composition of end-member `em`: 1 to the number of elements
// (0 ends a composition and is taken by the caller).
void checkelementindex(std::string_view proc, std::string_view em, int el, std::string_view file);
// The amount of element `el` in the composition of `em`.
void checkelementamount(std::string_view proc, std::string_view em, int el, real amount,
                        std::string_view file);
// The composition of `em` as the components of a run take it: with `oxides` (some end-member
// of the run gives oxygen) the amount of each oxide and the oxygen the oxides leave over (held
// at single precision), else the amount of each element, two pairs of one element added up. Each
// becomes its ratio (real2rational), whose parts must fit 16 bits, or no run can hold the
// composition as whole numbers.
void checkcomposition(std::string_view proc, std::string_view em, const CompositionPairs& pairs,
                      bool oxides, std::string_view file);
// The site multiplicity of `em`: not negative.
void checksitecount(std::string_view proc, std::string_view em, int nsite, std::string_view file);
// A thermodynamic value named by `what` (a measured enthalpy, say), within maxemvalue.
void checkthermovalue(std::string_view proc, std::string_view what, real x, std::string_view file);
// A thermodynamic value `what` ("H", "cp a", "K0", ...) of `em`, within maxemvalue.
void checkemvalue(std::string_view proc, std::string_view em, std::string_view what, real x,
                  std::string_view file);

// The largest Einstein temperature (K) of a thermal pressure worked out from an entropy: far
// beyond any mineral, and well below the temperatures (about 1.7e6 K) whose thermal pressure at
// the reference temperature overflows the reals.
inline constexpr real maxeinsteintheta = 1e6L;

// The entropy S (kJ/K) of `em`, a record whose Einstein temperature is worked out from it and
// its atoms (10636 / (6.44 + 1000 S / atoms)) for the thermal pressure of its volume: the
// divisor must be above 0, or that temperature is infinite or negative, and the temperature at
// most maxeinsteintheta.
void checkeinsteinentropy(std::string_view proc, std::string_view em, real S, real atoms,
                          std::string_view file);
// That divisor of the Einstein temperature.
inline real einsteindivisor(real S, real atoms) {
    return 6.44L + 1000.0L * S / atoms;
}

// The bulk modulus K0 (kbar) and its pressure derivatives K0' and K0'' of an end-member as its
// record leaves them: with a volume V and a K0 that is not 0, they must give a Tait equation of
// state (b(c - 1) not 0), or no Gibbs energy of it can be calculated. `what` names K0'.
void checktait(std::string_view proc, std::string_view what, real V, real K0, real K0p, real K0pp,
               std::string_view file);

}  // namespace qv
