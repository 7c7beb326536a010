// The eigen-solve of a refined level: one projection of the prolongated
// block, then outer steps of residual, inner correction passes, test and
// Rayleigh-Ritz update, until every selected pair passes or 16 updates.
#include <cmath>

#include "common/stored.hpp"
#include "driver/solve/products.hpp"
#include "driver/state.hpp"

namespace oxlip {

namespace {

// Per-pair tolerances from the previous level's estimates, stored in est
// and lvtol; returns the tolerance of the inner passes.
double tolerances(DriverState& s) {
  // The quotient of the two counts is taken in double precision: an
  // integer quotient would make every tolerance 0.  The named reals are
  // rounded as stored; the sum of the tolerances is part of the expression
  // of tolin and keeps its precision (common/stored.hpp).
  const double scale = stored(
      std::sqrt(static_cast<double>(s.nfold) / static_cast<double>(s.nfree)) * s.tolfac);
  const double cap = stored(10.0 / std::sqrt(static_cast<double>(s.nnode)));
  const Mat<double> lvtol = s.lvtol_m();
  wide sum = 0.0;
  for (i32 m = 1; m <= s.nsel; ++m) {
    const double t = stored(std::sqrt(s.est(m)) * scale);
    const double tol = (std::isnan(t) || t > cap) ? cap : t;
    s.est(m) = tol;
    lvtol(s.nlev, m) = tol;
    sum += tol;
  }
  double tolin = stored(std::sqrt(sum / static_cast<double>(s.nsel)));
  // The final level is solved more tightly.
  if (s.nnode > s.nstop) {
    for (i32 k = 1; k <= s.nev; ++k) s.est(k) = s.est(k) * s.finfac;
    tolin = stored(tolin * s.finfac);
  }
  return tolin;
}

// R_j = K u_j - ritz(j) M u_j into evec, and W = R into cvec, free rows.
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
  // The residual estimators are tested with the energy measure only in
  // the conjugate-gradient form.
  const bool energy = s.isolv == 1 ? s.iest <= 5 : s.iest <= 3;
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
