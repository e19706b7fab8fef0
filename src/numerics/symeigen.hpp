#pragma once
// Eigenvalues and eigenvectors of a small symmetric matrix by cyclic Jacobi rotations, in extended
// precision: the covariance blocks of the end-members of a rock's reactions.

#include <cstddef>
#include <vector>

#include "base/real.hpp"

namespace qv {

// Eigenvalues (the diagonal of `a` on return) and eigenvectors (the columns of `v`) of the
// symmetric m x m matrix `a`, stored row by row.
void symmetriceigen(std::vector<real>& a, std::vector<real>& v, std::size_t m);

}  // namespace qv
