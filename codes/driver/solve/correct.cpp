// Inner correction passes: improve each column W_j of cvec towards the
// solution of K W_j = R_j, R_j the residual column of evec.  The columns
// are independent; they run two at a time, so that each V-cycle reads the
// level stacks once for two columns.  Every column gets exactly the
// operations, in the order, of a pass over it alone.
#include <cmath>

#include "common/stored.hpp"
#include "driver/solve/products.hpp"
#include "driver/state.hpp"

namespace oxlip {

void corrmg(DriverState& s) {
  const Mat<double> evec = s.evec_m(), cvec = s.cvec_m();
  i32 j = 1;
  for (; j + 1 <= s.nev; j += 2)
    vcycle_pair(s, evec.col(j), cvec.col(j), evec.col(j + 1), cvec.col(j + 1));
  if (j == s.nev) vcycle(s, evec.col(j), cvec.col(j));
}

namespace {

// One column of corrcg: W and R, the residual g = K W - R, the direction d
// and qz, first q = K d and then the preconditioned g.
struct CgColumn {
  Vec<double> w, r, g, d, qz;
  double rho = 0.0;
  bool active = true;  // false once a step has broken down
};

// z = the V-cycle for K z = g from the start 0, for every active column;
// two at a time when both are.
void precondition(const DriverState& s, CgColumn* c, i32 k, bool into_d) {
  auto x = [&](CgColumn& col) { return into_d ? col.d.base : col.qz.base; };
  if (k == 2 && c[0].active && c[1].active) {
    vcycle_pair(s, c[0].g.base, x(c[0]), c[1].g.base, x(c[1]));
    return;
  }
  for (i32 i = 0; i < k; ++i)
    if (c[i].active) vcycle(s, c[i].g.base, x(c[i]));
}

}  // namespace

// Conjugate gradients for K W_j = R_j from the current W_j, nsweep steps,
// with one V-cycle started from 0 as preconditioner: a zero start makes the
// preconditioner the same symmetric linear operator at every step, which
// the method needs.  The residual g keeps the sign K W_j - R_j.  Column j
// uses wvec and wvec3, the second column of a pair wpair.
void corrcg(DriverState& s) {
  const Mat<double> evec = s.evec_m(), cvec = s.cvec_m(), w3 = s.wvec3_m(), wp = s.wpair_m();
  const Vec<i32> fl = s.freelist.vec();
  for (i32 j = 1; j <= s.nev; j += 2) {
    const i32 k = j < s.nev ? 2 : 1;
    CgColumn c[2] = {
        {Vec<double>(cvec.col(j)), Vec<double>(evec.col(j)), s.wvec.vec(), Vec<double>(w3.col(1)),
         Vec<double>(w3.col(2))},
        {Vec<double>(cvec.col(j + k - 1)), Vec<double>(evec.col(j + k - 1)),
         Vec<double>(wp.col(1)), Vec<double>(wp.col(2)), Vec<double>(wp.col(3))}};
    for (i32 i = 0; i < k; ++i) {
      CgColumn& col = c[i];
      kprod(s, col.w.base, col.g.base);
      for (i32 p = 1; p <= s.nfree; ++p) {
        const i32 f = fl(p);
        col.g(f) = col.g(f) - col.r(f);
        col.d(f) = 0.0;
      }
    }
    precondition(s, c, k, true);
    for (i32 step = 1; step <= s.nsweep; ++step) {
      for (i32 i = 0; i < k; ++i) {
        CgColumn& col = c[i];
        if (!col.active) continue;
        // rho, d.q, alpha and beta are reals of their own, rounded as
        // stored before the updates use them (common/stored.hpp).
        col.rho = dot(s, col.g.base, col.d.base);
        kprod(s, col.d.base, col.qz.base);
        const double dq = dot(s, col.d.base, col.qz.base);
        // A vanishing or broken step ends the column with W as it stands.
        if (!(col.rho != 0.0 && std::isfinite(col.rho) && dq != 0.0 && std::isfinite(dq))) {
          col.active = false;
          continue;
        }
        const double alpha = stored(col.rho / dq);
        for (i32 p = 1; p <= s.nfree; ++p) {
          const i32 f = fl(p);
          col.w(f) = col.w(f) - alpha * col.d(f);
          col.g(f) = col.g(f) - alpha * col.qz(f);
          col.qz(f) = 0.0;
        }
      }
      // After the last step only W survives: its direction is never used.
      if (step == s.nsweep) break;
      precondition(s, c, k, false);
      for (i32 i = 0; i < k; ++i) {
        CgColumn& col = c[i];
        if (!col.active) continue;
        const double beta = stored(dot(s, col.g.base, col.qz.base) / col.rho);
        for (i32 p = 1; p <= s.nfree; ++p) {
          const i32 f = fl(p);
          col.d(f) = beta * col.d(f) + col.qz(f);
        }
      }
    }
  }
}

}  // namespace oxlip
