#pragma once
// The compositions of a run's end-members in the system components, made end-members included,
// and their atoms per formula unit.

namespace qv {

struct Run;

// Gives every end-member of every phase its composition and rebuilds the composition matrix c
// column by column in phase order (solution-phase end-members, then pure phases), drops the
// components no end-member holds, and keeps c integral by scaling a component row and its
// common denominator where a made end-member's divisor leaves a fraction.
void makeemc(Run& run);
// Checks the system components against the oxide and element table (each must be one of them)
// and, with the 190-end-member dataset, that every end-member holds some oxide units of the
// components the calculation keeps.
void countcomp(Run& run);

}  // namespace qv
