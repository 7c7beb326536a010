// After the final level: every returned pair up to the largest selected one
// must be an eigenpair of the final mesh, and the final mesh must have no
// more eigenvalues below that pair than the run returned.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "common/arrays.hpp"
#include "common/format.hpp"
#include "common/stop.hpp"
#include "driver/count/evcount.hpp"
#include "driver/count/inertia.hpp"
#include "driver/count/shifted.hpp"
#include "driver/io/console.hpp"
#include "driver/solve/products.hpp"
#include "driver/state.hpp"

namespace oxlip {

namespace {

std::string list(const std::vector<i32>& v) {
  std::string s;
  for (const i32 k : v) s += (s.empty() ? "" : ", ") + str(k);
  return s;
}

// How far the Rayleigh quotient of evec(j) lies from ritz(j): |u^T K u /
// u^T M u - ritz(j)|, that is the part of the residual K u - ritz(j) M u
// along u itself, over ||u||_M^2.  For a Ritz pair it is rounding whatever
// the algebraic error of the pair; a value that a nearly dependent basis
// made up has it of the size of its own error.
double quotient_mismatch(const DriverState& s, i32 j) {
  const Mat<double> evec = s.evec_m(), w = s.wvec3_m();
  kprod(s, evec.col(j), w.col(1));
  mprod(s, evec.col(j), w.col(2));
  const double* u = evec.col(j);
  return std::fabs(dot(s, u, w.col(1)) / dot(s, u, w.col(2)) - s.ritz(j));
}

// The domain's area, 1^T M 1 over all nodes.
double area(const DriverState& s) {
  double a = 0.0;
  for (i32 i = 1; i <= s.nnode; ++i) a += s.mdiag(i);
  for (i32 e = 1; e <= s.nedge; ++e) a += 2.0 * s.medge(e);
  return a;
}

}  // namespace

void eigencount(DriverState& s) {
  // Nothing is claimed without a selected pair; after the degenerate exit
  // the mesh is not the one that the pairs belong to.
  if (s.nsel < 1 || s.degen == 1) return;
  i32 m = 0;
  for (i32 k = 1; k <= s.nsel; ++k) m = s.isel_v()(k) > m ? s.isel_v()(k) : m;

  // Selected pairs that failed their last test (the coarse level's dense
  // solve is exact).  Without an estimator the tolerances are 0 and no
  // pair is meant to pass.
  std::vector<i32> unconverged;
  for (i32 k = 1; k <= s.nsel; ++k) {
    const bool passed = s.nlev == 1 || s.selpass(k) == 1;
    if (!passed && s.iest >= 1 && s.iest <= 5) unconverged.push_back(s.isel_v()(k));
  }
  if (!unconverged.empty()) {
    put_line(line_not_converged(unconverged.data(), static_cast<i32>(unconverged.size())));
    std::fflush(stdout);
    std::fprintf(stderr,
                 "oxlip: pairs %s did not pass their convergence test on the final level (%d "
                 "Rayleigh-Ritz updates): their values are less accurate than tolfac and finfac "
                 "ask; a larger maxpass or nsweep0, or a few more pairs where one sits beside a "
                 "multiple eigenvalue, may let the level converge\n",
                 list(unconverged).c_str(), s.nit);
  }

  // The final mesh, or above the limit the largest level within it, whose
  // space the hierarchy prolongates into the final mesh's.
  i32 l = s.nlev;
  if (s.nfree > kCountLimit)
    while (l > 1 && s.lvfree(l) > kCountLimit) --l;
  const bool final_mesh = s.nfree <= kCountLimit;

  // Every pair up to m must be a Ritz pair: its value the Rayleigh
  // quotient of its vector, on the scale of lambda(m) (of the domain's size
  // when lambda(m) is 0).
  const double rm = s.ritz(m);
  const double scale = std::fmax(rm, 1.0 / area(s));
  std::vector<i32> spurious;
  std::vector<char> valid(static_cast<std::size_t>(m) + 1, 1);
  for (i32 j = 1; j <= m; ++j) {
    if (!(quotient_mismatch(s, j) <= kQuotientMismatch * scale)) {
      valid[static_cast<std::size_t>(j)] = 0;
      spurious.push_back(j);
    }
  }

  // Ritz values bound their eigenvalues from above, so the mesh has at
  // least as many eigenvalues below sigma as pairs below it were returned.
  // Below a zero lambda(m) no eigenvalue can lie: K is semi-definite.
  const double sigma = rm * (1.0 - kCountGap);
  std::int64_t below = 0, returned = 0;
  const i32 n = final_mesh ? s.nfree : s.lvfree(l);
  if (rm > kZeroEigenvalue * scale) {
    Inertia in;
    try {
      Shifted a = shifted_matrix(s, sigma, l);
      in = inertia_ldlt(n, static_cast<std::int64_t>(a.a.size()), a.irn.data(), a.jcn.data(),
                        a.a.data());
    } catch (const std::bad_alloc&) {
      in.info = -13;
    }
    if (in.info != 0) {
      std::fflush(stdout);
      std::fprintf(stderr,
                   "oxlip: the eigenvalue count failed: the factorisation of K - sigma M on %d "
                   "free nodes stopped with code %d%s\n",
                   n, in.info, in.info == -13 ? " (not enough memory)" : "");
      return;
    }
    below = in.negative;
    for (i32 j = 1; j <= m; ++j) returned += (valid[static_cast<std::size_t>(j)] && s.ritz(j) < sigma);
  }
  // On a coarser level's space the eigenvalues lie higher: fewer below
  // sigma proves nothing, more is a miss all the same.
  const std::int64_t off =
      below > returned ? below - returned : (final_mesh ? returned - below : 0);
  const std::int64_t missing = std::max<std::int64_t>(off, static_cast<std::int64_t>(spurious.size()));
  const i32 level = final_mesh ? 0 : l;
  if (missing == 0) {
    put_line(line_count_checked(level, n));
    return;
  }
  put_line(line_count_failed(level, n, static_cast<i32>(missing), m));
  std::fflush(stdout);
  const std::string where =
      final_mesh ? "the final mesh" : "the space of level " + str(l) + " in the final mesh";
  std::string why = where + " has " + str(below) + " eigenvalues below " + str_g(sigma, 9) +
                    " (lambda(" + str(m) + ") = " + str_g(rm, 9) + " less " +
                    str_g(kCountGap, 9) +
                    " of it), and the run returned " + str(returned) + " eigenpairs there";
  if (off > 0)
    why += ": the level loop only improves the coarse level's eigenfunctions and never brings "
           "in one that lies above them there";
  if (!spurious.empty())
    why += "; pairs " + list(spurious) +
           " are no eigenpairs of the final mesh: the Rayleigh quotients of their vectors lie "
           "further than " +
           str_g(kQuotientMismatch, 9) + " times lambda(m) from their values";
  std::fprintf(stderr,
               "oxlip: %s; ask for a few more pairs than needed (nev) or give the coarse mesh "
               "more nodes\n",
               why.c_str());
  count_stop();
}

}  // namespace oxlip
