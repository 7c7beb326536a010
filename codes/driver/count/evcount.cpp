// After the final level: every returned pair up to the largest selected one
// must be an eigenpair of the final mesh, the vectors M-orthonormal, and
// the final mesh must have no more eigenvalues below that pair than the run
// returned.
#include "driver/count/evcount.hpp"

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
#include "driver/count/inertia.hpp"
#include "driver/count/shifted.hpp"
#include "driver/io/console.hpp"
#include "driver/solve/products.hpp"
#include "driver/state.hpp"

namespace oxlip {

namespace {

// "pair 3", "pairs 3 and 4".
std::string pairs_named(const std::vector<i32>& v) {
  return oxlip::pairs_named(v.data(), static_cast<i32>(v.size()));
}

// "pair 3 is", "pairs 3 and 4 are".
std::string pairs_are(const std::vector<i32>& v) {
  return pairs_named(v) + (v.size() == 1 ? " is" : " are");
}

// The domain's area, 1^T M 1 over all nodes.
double area(const DriverState& s) {
  double a = 0.0;
  for (i32 i = 1; i <= s.nnode; ++i) a += s.mdiag(i);
  for (i32 e = 1; e <= s.nedge; ++e) a += 2.0 * s.medge(e);
  return a;
}

// The returned pairs 1..m that fail the checks on their vectors.
struct VectorChecks {
  std::vector<i32> quotient;  // the Rayleigh quotient of the vector is far from the value
  std::vector<i32> gram;      // U^T M U is far from the identity in the pair's row
  double gram_worst = 0.0;    // the largest deviation from the identity
  std::vector<char> valid;    // valid[j]: pair j passes both
};

// How far the Rayleigh quotient of each u_j lies from ritz(j): |u^T K u /
// u^T M u - ritz(j)|, the part of the residual K u - ritz(j) M u along u
// itself, over ||u||_M^2.  For a Ritz pair it is rounding whatever the
// algebraic error of the pair; a value that a nearly dependent basis made
// up has it of the size of its own error.  The same M u_j gives column j
// of U^T M U: Ritz values bound the eigenvalues of their index from above
// only for M-orthonormal vectors, and two near copies of one eigenvector
// would stand in for an eigenvalue that the run missed.
VectorChecks check_vectors(const DriverState& s, i32 m, double scale) {
  const Mat<double> evec = s.evec_m(), w = s.wvec3_m();
  VectorChecks c;
  c.valid.assign(static_cast<std::size_t>(m) + 1, 1);
  std::vector<char> off(static_cast<std::size_t>(m) + 1, 0);
  for (i32 j = 1; j <= m; ++j) {
    const double* u = evec.col(j);
    kprod(s, u, w.col(1));
    mprod(s, u, w.col(2));
    const double mismatch = std::fabs(dot(s, u, w.col(1)) / dot(s, u, w.col(2)) - s.ritz(j));
    if (!(mismatch <= kQuotientMismatch * scale)) c.quotient.push_back(j);
    for (i32 i = 1; i <= j; ++i) {
      const double d = std::fabs(dot(s, evec.col(i), w.col(2)) - (i == j ? 1.0 : 0.0));
      c.gram_worst = std::max(c.gram_worst, d);
      // A deviation that is not a number fails both pairs.
      if (!(d <= kGramMismatch)) {
        off[static_cast<std::size_t>(i)] = 1;
        off[static_cast<std::size_t>(j)] = 1;
      }
    }
  }
  for (i32 j = 1; j <= m; ++j)
    if (off[static_cast<std::size_t>(j)]) c.gram.push_back(j);
  for (const i32 j : c.quotient) c.valid[static_cast<std::size_t>(j)] = 0;
  for (const i32 j : c.gram) c.valid[static_cast<std::size_t>(j)] = 0;
  return c;
}

// The eigenvalues of the final mesh below sigma, by the inertia of K -
// sigma M on its free nodes; info the factorisation's code, 0 when it
// succeeded.  With `border`, of the problem restricted to the vectors
// M-orthogonal to u_1..u_m: the bordered matrix [K - sigma M, M U; U^T M,
// 0] has the inertia of that restriction plus m eigenvalues of each sign.
std::int64_t count_below(const DriverState& s, const CountSetup& setup, i32 l, i32 n,
                         double sigma, i32 border, int& info) {
  Inertia in;
  try {
    Shifted a = shifted_matrix(s, sigma, l);
    if (border > 0) {
      const Mat<double> evec = s.evec_m(), w = s.wvec3_m();
      for (i32 k = 1; k <= border; ++k) {
        mprod(s, evec.col(k), w.col(1));
        for (i32 p = 1; p <= n; ++p) {
          const double v = w(s.freelist(p), 1);
          if (v != 0.0) a.put(p, n + k, v);
        }
        a.put(n + k, n + k, 0.0);
      }
    }
    in = setup.factorise(n + border, static_cast<std::int64_t>(a.a.size()), a.irn.data(),
                         a.jcn.data(), a.a.data());
  } catch (const std::bad_alloc&) {
    in.info = kInertiaNoMemory;
  }
  info = in.info;
  return in.negative - border;
}

// What the second count tells of a failed count: `outside` eigenvalues
// below sigma on the vectors M-orthogonal to the returned pairs.
struct Cause {
  enum Kind { open, missed, inexact } kind = open;
  std::int64_t outside = 0;
};

// The standard-error lines of a failed count; `where` names the space
// counted.
void explain_failure(const DriverState& s, const VectorChecks& c, const std::string& where, i32 m,
                     double sigma, std::int64_t below, std::int64_t returned, Cause cause) {
  const std::string gap = str_g(100.0 * kCountGap, 9) + " %";
  const std::string counts = where + " has " + counted(below, "eigenvalue", "eigenvalues") +
                             " below sigma = " + str_g(sigma, 9) + " (lambda(" + str(m) +
                             ") = " + str_g(s.ritz(m), 9) + " less " + gap + " of it), the run returned " +
                             counted(returned, "valid value", "valid values") + " there";
  const bool vectors_fail = !c.quotient.empty() || !c.gram.empty();
  if (vectors_fail) {
    // The values of the pairs that fail the checks below are not counted.
    std::fprintf(stderr, "oxlip: %s\n", counts.c_str());
  } else if (below > returned) {
    // The valid values at or above sigma: one of them may stand for an
    // eigenvalue below sigma.
    std::string inexact;
    i32 ninexact = 0;
    for (i32 j = 1; j <= m; ++j) {
      if (!c.valid[static_cast<std::size_t>(j)] || !(s.ritz(j) >= sigma)) continue;
      inexact += std::string(ninexact == 0 ? "" : ", ") + str_g(s.ritz(j), 9) + " (pair " +
                 str(j) + ")";
      ++ninexact;
    }
    std::fprintf(stderr,
                 "oxlip: %s: either an eigenvalue below lambda(%d) was missed (the level loop "
                 "only improves the coarse level's eigenfunctions and never brings in one that "
                 "lies above them there; ask for a few more pairs than needed (nev) or give the "
                 "coarse mesh more nodes), or %s %s at or above sigma %s more than %s above "
                 "the mesh's %s of %s index (the final level was solved less tightly than "
                 "that; a smaller tolfac or finfac, or a larger maxpass, solves it more "
                 "tightly)\n",
                 counts.c_str(), m, ninexact == 1 ? "the returned value" : "the returned values",
                 inexact.c_str(), ninexact == 1 ? "lies" : "lie", gap.c_str(),
                 ninexact == 1 ? "eigenvalue" : "eigenvalues", ninexact == 1 ? "its" : "their");
    if (cause.kind == Cause::missed)
      std::fprintf(stderr,
                   "oxlip: a second count tells which: on the vectors M-orthogonal to the "
                   "returned pairs %s still has %s below sigma, so the pairs leave out an "
                   "eigenfunction below lambda(%d): an eigenvalue was missed\n",
                   where.c_str(), counted(cause.outside, "eigenvalue", "eigenvalues").c_str(), m);
    else if (cause.kind == Cause::inexact)
      std::fprintf(stderr,
                   "oxlip: a second count tells which: on the vectors M-orthogonal to the "
                   "returned pairs %s has no eigenvalue below sigma, so the pairs leave out no "
                   "eigenfunction below it and none was missed: %s %s inexact\n",
                   where.c_str(), inexact.c_str(), ninexact == 1 ? "is" : "are");
  } else if (below < returned) {
    std::fprintf(stderr,
                 "oxlip: %s: fewer eigenvalues than values returned, which no correct "
                 "computation gives (the values of M-orthonormal vectors lie above the "
                 "eigenvalues of their index): a computational fault in the factorisation or "
                 "in the returned pairs, not a matter of ./input\n",
                 counts.c_str());
  }
  if (!c.quotient.empty())
    std::fprintf(stderr,
                 "oxlip: %s no %s of the final mesh: the Rayleigh %s of %s %s further than %s "
                 "times lambda(m) from %s %s; iprev 1 or 2 or a smaller nblock make such "
                 "values less likely\n",
                 pairs_are(c.quotient).c_str(), c.quotient.size() == 1 ? "eigenpair" : "eigenpairs",
                 c.quotient.size() == 1 ? "quotient" : "quotients",
                 c.quotient.size() == 1 ? "its vector" : "their vectors",
                 c.quotient.size() == 1 ? "lies" : "lie", str_g(kQuotientMismatch, 9).c_str(),
                 c.quotient.size() == 1 ? "its" : "their", c.quotient.size() == 1 ? "value" : "values");
  if (!c.gram.empty())
    std::fprintf(stderr,
                 "oxlip: %s not M-orthonormal with the returned pairs: U^T M U differs from "
                 "the identity by up to %s there, further than %s, so the returned values bound "
                 "no eigenvalues; iprev 1 or 2 or a smaller nblock make such vectors less "
                 "likely\n",
                 pairs_are(c.gram).c_str(), str_g(c.gram_worst, 3).c_str(),
                 str_g(kGramMismatch, 9).c_str());
}

}  // namespace

void report_unconverged(const DriverState& s) {
  // The coarse level's dense solve is exact.  Without an estimator the
  // tolerances are 0 and no pair is meant to pass.
  if (s.nlev == 1 || s.iest < 1 || s.iest > 5) return;
  std::vector<i32> unconverged;
  for (i32 k = 1; k <= s.nsel; ++k)
    if (s.selpass(k) != 1) unconverged.push_back(s.isel_v()(k));
  if (unconverged.empty()) return;
  put_line(line_not_converged(unconverged.data(), static_cast<i32>(unconverged.size())));
  std::fflush(stdout);
  const bool one = unconverged.size() == 1;
  std::fprintf(stderr,
               "oxlip: %s did not pass %s convergence test on the final level (%d "
               "Rayleigh-Ritz updates): %s %s less accurate than tolfac and finfac ask; a "
               "larger maxpass or nsweep0, or a few more pairs where one sits beside a multiple "
               "eigenvalue, may let the level converge\n",
               pairs_named(unconverged).c_str(), one ? "its" : "their", s.nit,
               one ? "its value" : "their values", one ? "is" : "are");
}

void eigencount(DriverState& s, const CountSetup& setup) {
  // Nothing is claimed without a selected pair; after the degenerate exit
  // the mesh is not the one that the pairs belong to.
  if (s.nsel < 1 || s.degen == 1) return;
  i32 m = 0;
  for (i32 k = 1; k <= s.nsel; ++k) m = s.isel_v()(k) > m ? s.isel_v()(k) : m;

  // The final mesh, or above the limit the largest level within it, whose
  // space the hierarchy prolongates into the final mesh's.
  i32 l = s.nlev;
  if (s.nfree > setup.limit)
    while (l > 1 && s.lvfree(l) > setup.limit) --l;
  const bool final_mesh = s.nfree <= setup.limit;
  const i32 n = final_mesh ? s.nfree : s.lvfree(l);
  const i32 level = final_mesh ? 0 : l;

  // Every pair up to m must be a Ritz pair, on the scale of lambda(m) (of
  // the domain's size when lambda(m) is 0), and the vectors M-orthonormal.
  const double rm = s.ritz(m);
  const double scale = std::fmax(rm, 1.0 / area(s));
  const VectorChecks c = check_vectors(s, m, scale);

  // Ritz values of M-orthonormal vectors bound their eigenvalues from
  // above, so the mesh has at least as many eigenvalues below sigma as
  // valid pairs below it were returned.  Below a zero lambda(m) no
  // eigenvalue can lie: K is semi-definite.
  const double sigma = rm * (1.0 - kCountGap);
  std::int64_t below = 0, returned = 0;
  if (rm > kZeroEigenvalue * scale) {
    int info = 0;
    below = count_below(s, setup, l, n, sigma, 0, info);
    if (info != 0) {
      const bool memory = info == kInertiaNoMemory;
      const std::string what = "K - sigma M on " + counted(n, "free node", "free nodes");
      put_line(line_count_not_made(level, n,
                                   memory ? "not enough memory to factorise " + what
                                          : "the factorisation of " + what +
                                                " stopped with code " + str(info)));
      std::fflush(stdout);
      std::fprintf(stderr,
                   "oxlip: nothing checked that the run missed no eigenvalue below lambda(%d); "
                   "%s\n",
                   m,
                   memory ? "with more memory for the process (ulimit -v) the count is made"
                          : "the factorisation stops on a K - sigma M that is singular to "
                            "rounding, with sigma an eigenvalue of the mesh; another nstop "
                            "gives another final mesh and sigma");
      return;
    }
    for (i32 j = 1; j <= m; ++j)
      returned += (c.valid[static_cast<std::size_t>(j)] && s.ritz(j) < sigma);
  }
  // On a coarser level's space the eigenvalues lie higher: fewer below
  // sigma proves nothing, more is a miss all the same.
  const bool count_holds = below == returned || (!final_mesh && below < returned);
  std::vector<i32> invalid;
  for (i32 j = 1; j <= m; ++j)
    if (!c.valid[static_cast<std::size_t>(j)]) invalid.push_back(j);
  if (count_holds && invalid.empty()) {
    put_line(line_count_checked(level, n));
    return;
  }
  put_line(line_count_failed(level, n, below, returned, sigma, invalid.data(),
                             static_cast<i32>(invalid.size())));
  std::fflush(stdout);
  const std::string where =
      final_mesh ? "the final mesh" : "the space of level " + str(l) + " in the final mesh";
  // A second count, only on failure so that its cost does not matter, on
  // the vectors M-orthogonal to the returned pairs.  Where K - sigma M is
  // negative there, the pairs leave out an eigenfunction below sigma: one
  // was missed.  Where it is not, every direction of quotient below sigma
  // has a part in the pairs' span, and the eigenvalues below sigma beyond
  // the returned values come from the coupling of the pairs with the rest,
  // their residuals: the values at or above sigma are inexact.  On a
  // level's space, or when this factorisation fails, it says nothing.
  Cause cause;
  if (final_mesh && below > returned && invalid.empty()) {
    int info = 0;
    cause.outside = count_below(s, setup, l, n, sigma, m, info);
    if (info == 0) cause.kind = cause.outside > 0 ? Cause::missed : Cause::inexact;
  }
  explain_failure(s, c, where, m, sigma, below, returned, cause);
  count_stop();
}

}  // namespace oxlip
