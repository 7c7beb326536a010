// Inner correction passes: improve each column W_j of cvec towards the
// solution of K W_j = R_j, R_j the residual column of evec.
#include <cmath>

#include "driver/solve/products.hpp"
#include "driver/state.hpp"

namespace oxlip {

void corrmg(DriverState& s) {
  const Mat<double> evec = s.evec_m(), cvec = s.cvec_m();
  for (i32 j = 1; j <= s.nev; ++j) vcycle(s, evec.col(j), cvec.col(j));
}

// Conjugate gradients for K W_j = R_j from the current W_j, nsweep steps,
// with one V-cycle started from 0 as preconditioner: a zero start makes the
// preconditioner the same symmetric linear operator at every step, which
// the method needs.  The residual g keeps the sign K W_j - R_j.
void corrcg(DriverState& s) {
  const Mat<double> evec = s.evec_m(), cvec = s.cvec_m(), w3 = s.wvec3_m();
  const Vec<double> g = s.wvec.vec(), d(w3.col(1)), qz(w3.col(2));
  const Vec<i32> fl = s.freelist.vec();
  for (i32 j = 1; j <= s.nev; ++j) {
    const Vec<double> w(cvec.col(j)), r(evec.col(j));
    kprod(s, w.base, g.base);
    for (i32 p = 1; p <= s.nfree; ++p) {
      const i32 f = fl(p);
      g(f) = g(f) - r(f);
      d(f) = 0.0;
    }
    vcycle(s, g.base, d.base);
    for (i32 step = 1; step <= s.nsweep; ++step) {
      const double rho = dot(s, g.base, d.base);
      kprod(s, d.base, qz.base);
      const double dq = dot(s, d.base, qz.base);
      // A vanishing or broken step ends the column with W as it stands.
      if (!(rho != 0.0 && std::isfinite(rho) && dq != 0.0 && std::isfinite(dq))) break;
      const double alpha = rho / dq;
      for (i32 p = 1; p <= s.nfree; ++p) {
        const i32 f = fl(p);
        w(f) = w(f) - alpha * d(f);
        g(f) = g(f) - alpha * qz(f);
        qz(f) = 0.0;
      }
      // After the last step only W survives: its direction is never used.
      if (step == s.nsweep) break;
      vcycle(s, g.base, qz.base);
      const double beta = dot(s, g.base, qz.base) / rho;
      for (i32 p = 1; p <= s.nfree; ++p) {
        const i32 f = fl(p);
        d(f) = beta * d(f) + qz(f);
      }
    }
  }
}

}  // namespace oxlip
