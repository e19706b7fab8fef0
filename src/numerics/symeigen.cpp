#include "numerics/symeigen.hpp"

#include <cmath>

namespace qv {
namespace {

constexpr int maxsweeps = 100;  // sweeps; a handful converge any block of a rock
// Off-diagonal sum of squares, relative to that of the whole matrix, below the rounding of reals.
constexpr real offcutoff = 1e-40L;

}  // namespace

void symmetriceigen(std::vector<real>& a, std::vector<real>& v, std::size_t m) {
    auto at = [m](std::vector<real>& x, std::size_t i, std::size_t j) -> real& {
        return x[i * m + j];
    };
    v.assign(m * m, 0);
    for (std::size_t i = 0; i < m; ++i) at(v, i, i) = 1;
    real total = 0;  // the sum of squares of all entries, kept by every rotation
    for (const real x : a) total += x * x;
    for (int sweep = 0; sweep < maxsweeps; ++sweep) {
        real off = 0;
        for (std::size_t p = 0; p < m; ++p) {
            for (std::size_t q = p + 1; q < m; ++q) off += at(a, p, q) * at(a, p, q);
        }
        if (!(off > offcutoff * total)) return;
        for (std::size_t p = 0; p < m; ++p) {
            for (std::size_t q = p + 1; q < m; ++q) {
                const real apq = at(a, p, q);
                if (apq == 0) continue;
                // The rotation in the (p, q) plane that clears a(p, q).
                const real theta = (at(a, q, q) - at(a, p, p)) / (2 * apq);
                const real t =
                    (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const real c = 1 / std::sqrt(t * t + 1);
                const real s = t * c;
                for (std::size_t k = 0; k < m; ++k) {
                    const real kp = at(a, k, p);
                    const real kq = at(a, k, q);
                    at(a, k, p) = c * kp - s * kq;
                    at(a, k, q) = s * kp + c * kq;
                }
                for (std::size_t k = 0; k < m; ++k) {
                    const real pk = at(a, p, k);
                    const real qk = at(a, q, k);
                    at(a, p, k) = c * pk - s * qk;
                    at(a, q, k) = s * pk + c * qk;
                }
                for (std::size_t k = 0; k < m; ++k) {
                    const real kp = at(v, k, p);
                    const real kq = at(v, k, q);
                    at(v, k, p) = c * kp - s * kq;
                    at(v, k, q) = s * kp + c * kq;
                }
            }
        }
    }
}

}  // namespace qv
