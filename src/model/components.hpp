#pragma once
// The components of a run's chemical system, formed from the compositions of its end-members,
// and the pruning of components no end-member needs and end-members that alone hold one.

#include <string>
#include <string_view>

#include "model/datamodel.hpp"
#include "model/dataset.hpp"

namespace qv {

struct Session;
struct Run;

// Turns the pairs of one end-member `em` from atoms to oxides in place: each cation's amount over
// its cations per oxide. Returns the oxygen the oxides leave over, held at single precision as
// the components hold it, with the position of the pair of O in k10 (0 when there is none);
// two pairs of O stop the run.
float pairstooxides(const ComponentTable& table, CompositionPairs& p, std::string_view em,
                    int& k10);
// "num/den".
std::string ratiotext(int32 num, int32 den);

// Builds the component list, the integer composition matrix c (component x end-member) with a
// common denominator per component, and the atoms of each component, from the composition
// pairs of ds.nem end-members. When oxygen is given the pairs are atoms and become oxides (the
// pairs are converted in place, with an oxygen pair appended where there was none).
void makeoxides(const ComponentTable& table, bool ds190, Dataset& ds, icmatrix& c);
// The same on the run's own state (the settings' copy of the 190-end-member flag).
void makeoxides(Run& run);
// Removes components held by no end-member and end-members that alone hold a component,
// reporting each excluded end-member; fewer than two end-members left stops the run.
void clean(Session& ses, Run& run);

}  // namespace qv
