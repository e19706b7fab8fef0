// Eigenvalues and eigenvectors of a symmetric matrix: A v = lambda v for each pair, the vectors
// orthonormal, and the eigenvalues of a matrix built from known ones.

#include "numerics/symeigen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv {
namespace {

TEST(SymmetricEigen, PairsOfAMatrixWithANegativeAndAZeroEigenvalue) {
    // Q diag(3, 0, -1) Q^T with Q a rotation: an indefinite, singular matrix
    const real c = std::cos(0.7L);
    const real s = std::sin(0.7L);
    const real q[3][3] = {{c, -s, 0}, {s * 0.6L, c * 0.6L, -0.8L}, {s * 0.8L, c * 0.8L, 0.6L}};
    const real lambda[3] = {3, 0, -1};
    const std::size_t m = 3;
    std::vector<real> a(m * m, 0);
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t j = 0; j < m; ++j) {
            for (std::size_t k = 0; k < m; ++k) a[i * m + j] += q[i][k] * lambda[k] * q[j][k];
        }
    }
    const std::vector<real> original = a;
    std::vector<real> v;
    symmetriceigen(a, v, m);
    std::vector<real> found = {a[0], a[4], a[8]};
    std::sort(found.begin(), found.end());
    EXPECT_NEAR(static_cast<double>(found[0]), -1.0, 1e-15);
    EXPECT_NEAR(static_cast<double>(found[1]), 0.0, 1e-15);
    EXPECT_NEAR(static_cast<double>(found[2]), 3.0, 1e-15);
    for (std::size_t k = 0; k < m; ++k) {
        for (std::size_t i = 0; i < m; ++i) {
            real av = 0;
            for (std::size_t j = 0; j < m; ++j) av += original[i * m + j] * v[j * m + k];
            EXPECT_NEAR(static_cast<double>(av), static_cast<double>(a[k * m + k] * v[i * m + k]),
                        1e-15);
        }
        for (std::size_t l = 0; l < m; ++l) {
            real dot = 0;
            for (std::size_t i = 0; i < m; ++i) dot += v[i * m + k] * v[i * m + l];
            EXPECT_NEAR(static_cast<double>(dot), k == l ? 1.0 : 0.0, 1e-15);
        }
    }
}

}  // namespace
}  // namespace qv
