// The eigen-solve of a refined level: one projection of the prolongated
// block, then outer steps of residual, inner correction passes, test and
// Rayleigh-Ritz update, until every selected pair passes or 16 updates.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "common/stored.hpp"
#include "driver/solve/products.hpp"
#include "driver/state.hpp"

namespace oxlip {

namespace {

// Whether convtest measures the pairs in the energy norm of the
// correction (|R.W| / sqrt(W^T K W)) rather than by the Euclidean norm of
// the residual.  The residual estimators are tested with the energy measure
// only in the conjugate-gradient form.
bool energy_measure(const DriverState& s) { return s.isolv == 1 ? s.iest <= 5 : s.iest <= 3; }

// The rounding level of the convergence measure of selected pair m on a
// mesh with parts without a Dirichlet node.  On the constant of such a
// part, whose eigenvalue and estimate are 0, the measure sees nothing but
// the rounding of the Ritz vector u: an error of c eps |u_i| at node i,
// which the Euclidean residual sees as c eps ||D u|| and the energy measure
// as c eps sqrt(u^T D u), D the stiffness diagonal (the error is of high
// frequency, where K acts as D).  A tolerance below this level is never
// met.  c is the rounding of the Rayleigh-Ritz update: with an
// orthonormalised basis the zero pair's measure reached 50 of those units
// (the lens, the square and the two squares without Dirichlet nodes, iest
// 1 to 5, isolv 1 and 2, nblock 2 and 4); where the previous blocks enter
// as stored (iprev 0, nblock above 2) its Ritz vectors are formed less
// exactly, up to 5000 units.
double rounding_floor(const DriverState& s, i32 m) {
  const bool as_stored = s.nblock > 2 && s.iprev == 0;
  const double c = as_stored ? 16384.0 : 64.0;
  const bool energy = energy_measure(s);
  const Vec<const double> u(s.rvec_m().col(s.isel_v()(m)));
  wide sum = 0.0;
  for (i32 k = 1; k <= s.nfree; ++k) {
    const i32 f = s.freelist(k);
    const double du = s.adiag(f) * u(f);
    sum += energy ? du * u(f) : du * du;
  }
  return stored(c * std::numeric_limits<double>::epsilon() * std::sqrt(static_cast<double>(sum)));
}

// Per-pair tolerances from the previous level's estimates, stored in est
// and lvtol; returns the tolerance of the inner passes.  Where a part of
// the mesh has no Dirichlet node, no tolerance is below the rounding level
// of its pair (rounding_floor), the final level's included.
double tolerances(DriverState& s) {
  // The quotient of the two counts is taken in double precision: an
  // integer quotient would make every tolerance 0.  The named reals are
  // rounded as stored; the sum of the tolerances is part of the expression
  // of tolin and keeps its precision (common/stored.hpp).
  const double scale = stored(
      std::sqrt(static_cast<double>(s.nfold) / static_cast<double>(s.nfree)) * s.tolfac);
  const double cap = stored(10.0 / std::sqrt(static_cast<double>(s.nnode)));
  const Mat<double> lvtol = s.lvtol_m();
  std::array<double, kLdat> floor{};
  if (s.nnatural > 0)
    for (i32 m = 1; m <= s.nsel; ++m) floor[static_cast<std::size_t>(m - 1)] = rounding_floor(s, m);
  wide sum = 0.0;
  for (i32 m = 1; m <= s.nsel; ++m) {
    const double t = stored(std::sqrt(s.est(m)) * scale);
    double tol = (std::isnan(t) || t > cap) ? cap : t;
    if (s.nnatural > 0) tol = std::max(tol, floor[static_cast<std::size_t>(m - 1)]);
    s.est(m) = tol;
    lvtol(s.nlev, m) = tol;
    sum += tol;
  }
  double tolin = stored(std::sqrt(sum / static_cast<double>(s.nsel)));
  // The final level is solved more tightly.
  if (s.nnode > s.nstop) {
    for (i32 k = 1; k <= s.nev; ++k) s.est(k) = s.est(k) * s.finfac;
    tolin = stored(tolin * s.finfac);
    if (s.nnatural > 0)
      for (i32 m = 1; m <= s.nsel; ++m)
        s.est(m) = std::max(s.est(m), floor[static_cast<std::size_t>(m - 1)]);
  }
  return tolin;
}

// R_j = K u_j - ritz(j) M u_j into evec, and W = R into cvec, free rows.
// Where a part of the mesh has no Dirichlet node, R_j loses its mean on
// that part first: the correction equation K W_j = R_j then has a
// solution, and the measures see no part of R_j that K cannot produce.
void residual_block(DriverState& s) {
  const Mat<double> rvec = s.rvec_m(), evec = s.evec_m(), cvec = s.cvec_m();
  for (i32 j = 1; j <= s.nev; ++j) {
    kprod(s, rvec.col(j), cvec.col(j));
    mprod(s, rvec.col(j), evec.col(j));
    const double lambda = s.ritz(j);
    for (i32 p = 1; p <= s.nfree; ++p) {
      const i32 f = s.freelist(p);
      const double r = cvec(f, j) - lambda * evec(f, j);
      evec(f, j) = r;
      cvec(f, j) = r;
    }
    if (s.nnatural > 0) {
      remove_part_means(s, evec.col(j));
      copy_free_rows(s, evec.col(j), cvec.col(j));
    }
  }
}

// Sum over the selected pairs of the Euclidean norms of K W_v - R_v.
double error_measure(DriverState& s) {
  const Mat<double> evec = s.evec_m(), cvec = s.cvec_m();
  const Vec<double> w = s.wvec.vec();
  double err = 0.0;
  for (i32 m = 1; m <= s.nsel; ++m) {
    const i32 v = s.isel_v()(m);
    kprod(s, cvec.col(v), w.base);
    for (i32 p = 1; p <= s.nfree; ++p) {
      const i32 f = s.freelist(p);
      w(f) = w(f) - evec(f, v);
    }
    // err is a real of its own, rounded as stored at every pair.
    err = stored(err + std::sqrt(dot(s, w.base, w.base)));
  }
  return err;
}

}  // namespace

bool convtest(DriverState& s) {
  const Mat<double> evec = s.evec_m(), cvec = s.cvec_m(), lvres = s.lvres_m();
  const bool energy = energy_measure(s);
  bool passed = true;
  for (i32 m = 1; m <= s.nsel; ++m) {
    const i32 v = s.isel_v()(m);
    const double* r = evec.col(v);
    const double* w = cvec.col(v);
    // rnorm is a real of its own: the test reads it as lvres stores it.
    double rnorm = 0.0;
    if (energy) {
      kprod(s, w, s.wvec.data());
      rnorm = stored(std::fabs(dot(s, r, w)) / std::sqrt(dot(s, w, s.wvec.data())));
    } else {
      rnorm = stored(std::sqrt(dot(s, r, r)));
    }
    // A measure that is not a number (an exactly vanishing residual) passes.
    if (rnorm > s.est(m)) {
      passed = false;
      s.selpass(m) = 0;
    } else {
      lvres(s.nlev, m) = rnorm;
      s.selpass(m) = 1;
    }
  }
  return passed;
}

void evsolve(DriverState& s) {
  rrinit(s);
  const double tolin = tolerances(s);
  s.nit = 0;
  s.npass = 0;
  for (;;) {
    residual_block(s);
    double err = error_measure(s);
    i32 passes = 0;
    while (err / static_cast<double>(s.nsel) > tolin && passes < s.maxpass) {
      if (s.isolv == 1) {
        corrcg(s);
      } else {
        corrmg(s);
      }
      err = error_measure(s);
      s.npass = s.npass + 1;
      passes = passes + 1;
    }
    // More sweeps after a step that needed every pass, fewer otherwise.
    if (passes == s.maxpass) {
      s.nsweep = s.nsweep + 1;
    } else if (s.nsweep > s.nsweep0) {
      s.nsweep = s.nsweep - 1;
    }
    if (s.nsel < 1) break;
    if (convtest(s)) break;
    rrstep(s);
    // The vectors of the 16th update are the level's result untested.
    if (s.nit == 16) break;
  }
  const Mat<double> evec = s.evec_m(), rvec = s.rvec_m();
  for (i32 j = 1; j <= s.nev; ++j) copy_free_rows(s, rvec.col(j), evec.col(j));
  s.lvstep(s.nlev) = s.nstep;
  s.lvsweep(s.nlev) = s.nsweep;
}

}  // namespace oxlip
