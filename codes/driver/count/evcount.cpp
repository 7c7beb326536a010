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

std::string named(const std::vector<i32>& v) { return pairs_named(v.data(), static_cast<i32>(v.size())); }

// "pair 3 is", "pairs 3 and 4 are".
std::string named_are(const std::vector<i32>& v) {
  return named(v) + inflected(static_cast<std::int64_t>(v.size()), " is", " are");
}

// The domain's area, 1^T M 1 over all nodes.
double area(const DriverState& s) {
  double a = 0.0;
  for (i32 i = 1; i <= s.nnode; ++i) a += s.mdiag(i);
  for (i32 e = 1; e <= s.nedge; ++e) a += 2.0 * s.medge(e);
  return a;
}

// The returned pairs that fail the checks on their vectors.
struct VectorChecks {
  std::vector<i32> quotient;  // the Rayleigh quotient of the vector is far from the value
  std::vector<i32> gram;      // U^T M U is far from the identity in the pair's row
  std::vector<i32> ritz;      // U^T K U is far from diagonal in the pair's row
  double gram_worst = 0.0;    // the largest deviation of U^T M U from the identity
  double ritz_worst = 0.0;    // the largest off-diagonal of U^T K U over lambda(m)
  std::vector<char> valid;    // valid[j]: pair j passes all three
};

// How far the Rayleigh quotient of each u_j lies from ritz(j): |u^T K u /
// u^T M u - ritz(j)|, the part of the residual K u - ritz(j) M u along u
// itself, over ||u||_M^2.  For a Ritz pair it is rounding whatever the
// algebraic error of the pair; a value that a nearly dependent basis made
// up has it of the size of its own error.  The same M u_j and K u_j give
// column j of U^T M U and U^T K U: only where the first is the identity
// and the second diagonal are the values the Ritz values of the vectors'
// span, which bound the eigenvalues of their index from above.  Two near
// copies of one eigenvector fail the first; an orthonormal rotation of
// eigenvectors, whose quotients mix their eigenvalues, fails the second.
// The measures of the checks, from K u and M u of the pair u: whether its
// quotient lies within kQuotientMismatch * scale of its value; how far an
// entry v^T M u of U^T M U lies from the identity's; an entry v^T K u of
// U^T K U off the diagonal over scale.
bool quotient_holds(const DriverState& s, const double* u, const double* ku, const double* mu,
                    double value, double scale) {
  const double mismatch = std::fabs(dot(s, u, ku) / dot(s, u, mu) - value);
  return mismatch <= kQuotientMismatch * scale;
}
double gram_deviation(const DriverState& s, const double* v, const double* mu, bool diagonal) {
  return std::fabs(dot(s, v, mu) - (diagonal ? 1.0 : 0.0));
}
double ritz_deviation(const DriverState& s, const double* v, const double* ku, double scale) {
  return std::fabs(dot(s, v, ku)) / scale;
}

VectorChecks check_vectors(const DriverState& s, i32 m, double scale) {
  const Mat<double> evec = s.evec_m(), w = s.wvec3_m();
  VectorChecks c;
  c.valid.assign(static_cast<std::size_t>(m) + 1, 1);
  std::vector<char> gram(static_cast<std::size_t>(m) + 1, 0), ritz(gram);
  auto mark = [](std::vector<char>& v, i32 i, i32 j) {
    v[static_cast<std::size_t>(i)] = 1;
    v[static_cast<std::size_t>(j)] = 1;
  };
  for (i32 j = 1; j <= m; ++j) {
    const double* u = evec.col(j);
    kprod(s, u, w.col(1));
    mprod(s, u, w.col(2));
    if (!quotient_holds(s, u, w.col(1), w.col(2), s.ritz(j), scale)) c.quotient.push_back(j);
    for (i32 i = 1; i <= j; ++i) {
      const double d = gram_deviation(s, evec.col(i), w.col(2), i == j);
      c.gram_worst = std::max(c.gram_worst, d);
      // A deviation that is not a number fails both pairs.
      if (!(d <= kGramMismatch)) mark(gram, i, j);
      if (i == j) continue;
      const double k = ritz_deviation(s, evec.col(i), w.col(1), scale);
      c.ritz_worst = std::max(c.ritz_worst, k);
      if (!(k <= kQuotientMismatch)) mark(ritz, i, j);
    }
  }
  for (i32 j = 1; j <= m; ++j) {
    const std::size_t k = static_cast<std::size_t>(j);
    if (gram[k]) c.gram.push_back(j);
    if (ritz[k]) c.ritz.push_back(j);
  }
  for (const auto* v : {&c.quotient, &c.gram, &c.ritz})
    for (const i32 j : *v) c.valid[static_cast<std::size_t>(j)] = 0;
  return c;
}

// The pairs that border the second count: 1..m, which passed the checks,
// and each returned pair above m that passes them with the pairs taken
// before it.  Their span is what the run returned; the checks make them
// M-orthonormal Ritz pairs, so M U has full rank.
std::vector<i32> bordering_pairs(const DriverState& s, i32 m, double scale) {
  const Mat<double> evec = s.evec_m(), w = s.wvec3_m();
  std::vector<i32> b;
  for (i32 j = 1; j <= m; ++j) b.push_back(j);
  for (i32 j = m + 1; j <= s.nev; ++j) {
    const double* u = evec.col(j);
    kprod(s, u, w.col(1));
    mprod(s, u, w.col(2));
    bool ok = quotient_holds(s, u, w.col(1), w.col(2), s.ritz(j), scale) &&
              gram_deviation(s, u, w.col(2), true) <= kGramMismatch;
    for (std::size_t k = 0; ok && k < b.size(); ++k) {
      const double* v = evec.col(b[k]);
      ok = gram_deviation(s, v, w.col(2), false) <= kGramMismatch &&
           ritz_deviation(s, v, w.col(1), scale) <= kQuotientMismatch;
    }
    if (ok) b.push_back(j);
  }
  return b;
}

// The eigenvalues of the final mesh below sigma, by the inertia of K -
// sigma M on its free nodes; info the factorisation's code, 0 when it
// succeeded.  With `border`, of the problem restricted to the vectors
// M-orthogonal to those pairs' vectors U: the bordered matrix [K - sigma M,
// M U; U^T M, 0] has the inertia of that restriction plus one eigenvalue
// of each sign per column of M U.
std::int64_t count_below(const DriverState& s, const CountSetup& setup, i32 l, i32 n,
                         double sigma, const std::vector<i32>& border, int& info) {
  Inertia in;
  const i32 nb = static_cast<i32>(border.size());
  try {
    Shifted a = shifted_matrix(s, sigma, l);
    const Mat<double> evec = s.evec_m(), w = s.wvec3_m();
    for (i32 k = 1; k <= nb; ++k) {
      mprod(s, evec.col(border[static_cast<std::size_t>(k) - 1]), w.col(1));
      for (i32 p = 1; p <= n; ++p) {
        const double v = w(s.freelist(p), 1);
        if (v != 0.0) a.put(p, n + k, v);
      }
      a.put(n + k, n + k, 0.0);
    }
    in = setup.factorise(n + nb, static_cast<std::int64_t>(a.a.size()), a.irn.data(),
                         a.jcn.data(), a.a.data());
  } catch (const std::bad_alloc&) {
    in.info = kInertiaNoMemory;
  }
  info = in.info;
  return in.negative - nb;
}

// "not enough memory to factorise WHAT", "the factorisation of WHAT stopped
// with code C".
std::string unmade(int info, const std::string& what) {
  return info == kInertiaNoMemory ? "not enough memory to factorise " + what
                                  : "the factorisation of " + what + " stopped with code " +
                                        str(info);
}

// What the second count tells of a failed count: with c eigenvalues below
// sigma, m' bordering pairs and c2 eigenvalues below sigma on the vectors
// M-orthogonal to them, interlacing gives max(0, c - m') <= c2 <= c for any
// vectors.  c2 = 0: no direction of quotient below sigma is M-orthogonal
// to the pairs, none was missed.  c2 above the lower bound: the pairs leave
// out more directions below sigma than their number forces, a miss (where
// the pairs are eigenvectors, c2 is exactly the eigenvalues below sigma
// whose eigenvectors are not among them).  c2 at a positive lower bound:
// the count cannot tell.
struct Cause {
  enum Kind { none, unmade, open, missed, inexact } kind = none;
  std::int64_t outside = 0;
  i32 bordered = 0;
  int info = 0;
  i32 order = 0;
};

// The standard-error lines of the vector checks that failed.
void explain_vectors(const VectorChecks& c) {
  const std::int64_t nq = static_cast<std::int64_t>(c.quotient.size());
  if (nq > 0)
    std::fprintf(stderr,
                 "oxlip: %s no %s of the final mesh: the Rayleigh %s of %s %s further than %s "
                 "times lambda(m) from %s %s; iprev 1 or 2 or a smaller nblock make such "
                 "values less likely\n",
                 named_are(c.quotient).c_str(), inflected(nq, "eigenpair", "eigenpairs").c_str(),
                 inflected(nq, "quotient", "quotients").c_str(),
                 inflected(nq, "its vector", "their vectors").c_str(),
                 inflected(nq, "lies", "lie").c_str(), str_g(kQuotientMismatch, 9).c_str(),
                 inflected(nq, "its", "their").c_str(), inflected(nq, "value", "values").c_str());
  if (!c.gram.empty())
    std::fprintf(stderr,
                 "oxlip: %s not M-orthonormal with the returned pairs: U^T M U differs from "
                 "the identity by up to %s there, further than %s, so the returned values bound "
                 "no eigenvalues; iprev 1 or 2 or a smaller nblock make such vectors less "
                 "likely\n",
                 named_are(c.gram).c_str(), str_g(c.gram_worst, 3).c_str(),
                 str_g(kGramMismatch, 9).c_str());
  if (!c.ritz.empty())
    std::fprintf(stderr,
                 "oxlip: %s no Ritz %s of the final mesh: U^T K U has off-diagonal entries of "
                 "up to %s times lambda(m) there, more than %s times it, so the values "
                 "are not the Ritz values of the vectors' span and bound no eigenvalues; iprev "
                 "1 or 2 or a smaller nblock make such vectors less likely\n",
                 named_are(c.ritz).c_str(),
                 inflected(static_cast<std::int64_t>(c.ritz.size()), "pair", "pairs").c_str(),
                 str_g(c.ritz_worst, 3).c_str(), str_g(kQuotientMismatch, 9).c_str());
}

// The standard-error lines of a failed count; `where` names the space
// counted.
void explain_failure(const DriverState& s, const VectorChecks& c, const std::string& where, i32 m,
                     double sigma, std::int64_t below, std::int64_t returned, const Cause& cause) {
  const std::string gap = str_g(100.0 * kCountGap, 9) + " %";
  const std::string counts = where + " has " + counted(below, "eigenvalue", "eigenvalues") +
                             " below sigma = " + str_g(sigma, 9) + " (lambda(" + str(m) +
                             ") = " + str_g(s.ritz(m), 9) + " less " + gap + " of it), the run returned " +
                             counted(returned, "valid value", "valid values") + " there";
  const bool vectors_fail = !c.quotient.empty() || !c.gram.empty() || !c.ritz.empty();
  if (vectors_fail) {
    // The values of the pairs that fail the checks below are not counted.
    std::fprintf(stderr, "oxlip: %s\n", counts.c_str());
  } else if (below > returned) {
    // The valid values at or above sigma: one of them may stand for an
    // eigenvalue below sigma.
    std::string inexact;
    std::int64_t ninexact = 0;
    for (i32 j = 1; j <= m; ++j) {
      if (!c.valid[static_cast<std::size_t>(j)] || !(s.ritz(j) >= sigma)) continue;
      inexact += std::string(ninexact == 0 ? "" : ", ") + str_g(s.ritz(j), 9) + " (pair " +
                 str(j) + ")";
      ++ninexact;
    }
    const auto one = [&](const char* a, const char* b) { return inflected(ninexact, a, b); };
    std::fprintf(stderr,
                 "oxlip: %s: either an eigenvalue below lambda(%d) was missed (the level loop "
                 "only improves the coarse level's eigenfunctions and never brings in one that "
                 "lies above them there; ask for a few more pairs than needed (nev) or give the "
                 "coarse mesh more nodes), or %s %s at or above sigma %s more than %s above "
                 "the mesh's %s of %s index (the final level was solved less tightly than "
                 "that; a smaller tolfac or finfac, or a larger maxpass, solves it more "
                 "tightly)\n",
                 counts.c_str(), m, one("the returned value", "the returned values").c_str(),
                 inexact.c_str(), one("lies", "lie").c_str(), gap.c_str(),
                 one("eigenvalue", "eigenvalues").c_str(), one("its", "their").c_str());
    const std::string on = "on the vectors M-orthogonal to the " +
                           counted(cause.bordered, "returned pair", "returned pairs") +
                           " that pass the vector checks " + where;
    const std::int64_t forced = std::max<std::int64_t>(0, below - cause.bordered);
    switch (cause.kind) {
      case Cause::missed:
        std::fprintf(stderr,
                     "oxlip: a second count tells which: %s still has %s below sigma, more "
                     "than the %lld that any %d vectors must leave of its %lld there, so the "
                     "pairs leave out a direction below lambda(%d): an eigenvalue was missed\n",
                     on.c_str(), counted(cause.outside, "eigenvalue", "eigenvalues").c_str(),
                     static_cast<long long>(forced), cause.bordered,
                     static_cast<long long>(below), m);
        break;
      case Cause::inexact:
        std::fprintf(stderr,
                     "oxlip: a second count tells which: %s has no eigenvalue below sigma, so "
                     "every direction below sigma has a part in the pairs' span and none was "
                     "missed: %s %s inexact\n",
                     on.c_str(), inexact.c_str(), one("is", "are").c_str());
        break;
      case Cause::open:
        std::fprintf(stderr,
                     "oxlip: a second count does not tell which: %s has %s below sigma, the "
                     "%lld that any %d vectors must leave of its %lld there, so both causes "
                     "remain; with nev of at least %lld the second count can tell them apart\n",
                     on.c_str(), counted(cause.outside, "eigenvalue", "eigenvalues").c_str(),
                     static_cast<long long>(forced), cause.bordered,
                     static_cast<long long>(below), static_cast<long long>(below));
        break;
      case Cause::unmade:
        std::fprintf(stderr,
                     "oxlip: the second count, which tells which, was not made: %s, so both "
                     "causes remain\n",
                     unmade(cause.info, "the matrix of order " + str(cause.order) +
                                            " that borders K - sigma M with M U of " +
                                            counted(cause.bordered, "pair", "pairs"))
                         .c_str());
        break;
      case Cause::none:
        break;
    }
  } else if (below < returned) {
    std::fprintf(stderr,
                 "oxlip: %s: fewer eigenvalues than values returned, which no correct "
                 "computation gives (the vector checks hold: the returned vectors are "
                 "M-orthonormal and U^T K U is diagonal to %s times lambda(m), so their values "
                 "are the Ritz values of their span to that accuracy and lie above the mesh's "
                 "eigenvalues of their index): a computational fault in the factorisation or "
                 "in the returned pairs, not a matter of ./input\n",
                 counts.c_str(), str_g(kQuotientMismatch, 9).c_str());
  }
  explain_vectors(c);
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
  const std::int64_t n = static_cast<std::int64_t>(unconverged.size());
  // The tolerances of the convergence test are absolute: on a domain far
  // from size 1 they are far from the eigenvalues' own scale, and neither
  // more updates nor more sweeps meet them.
  const double size = std::sqrt(area(s));
  const bool scaled = !(size >= kSizeFar && size <= 1.0 / kSizeFar);
  const std::string advice =
      scaled ? "the domain's size, the square root of its area, is " + str_g(size, 3) +
                   ", far from 1, and the tolerances are absolute: a larger maxpass or "
                   "nsweep0 does not help, the domain scaled to a size of order 1 (its "
                   "eigenvalues scale by the square of the factor) does"
             : "a larger maxpass or nsweep0, or a few more pairs where one sits beside a "
               "multiple eigenvalue, may let the level converge";
  std::fprintf(stderr,
               "oxlip: %s did not pass %s convergence test on the final level (%d "
               "Rayleigh-Ritz updates): %s %s less accurate than tolfac and finfac ask; %s\n",
               named(unconverged).c_str(), inflected(n, "its", "their").c_str(), s.nit,
               inflected(n, "its value", "their values").c_str(), inflected(n, "is", "are").c_str(),
               advice.c_str());
}

void eigencount(DriverState& s, const CountSetup& setup) {
  // Nothing is claimed without a selected pair.
  if (s.nsel < 1) return;
  // After the degenerate exit the mesh is the refinement that failed: the
  // pairs belong to the level before it, whose mass matrix is not kept.
  if (s.degen == 1) {
    put_line(line_count_not_made(
        0, 0,
        "the refinement after level " + str(s.nlev) +
            " made degenerated triangles, and the mass matrix of level " + str(s.nlev) +
            ", which the pairs belong to, is not kept"));
    std::fflush(stdout);
    std::fprintf(stderr,
                 "oxlip: nothing checked that the run missed no eigenvalue; an nstop of at most "
                 "%d, the nodes of level %d, ends the run on a solved level, which is counted\n",
                 s.lvnode(s.nlev), s.nlev);
    return;
  }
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
  const std::string where =
      final_mesh ? "the final mesh" : "the space of level " + str(l) + " in the final mesh";

  // Every pair up to m must be a Ritz pair, on the scale of lambda(m) (of
  // the domain's size when lambda(m) is 0), and the vectors M-orthonormal.
  const double rm = s.ritz(m);
  const double scale = std::fmax(rm, 1.0 / area(s));
  const VectorChecks c = check_vectors(s, m, scale);
  std::vector<i32> invalid;
  for (i32 j = 1; j <= m; ++j)
    if (!c.valid[static_cast<std::size_t>(j)]) invalid.push_back(j);

  // Ritz values of M-orthonormal vectors bound their eigenvalues from
  // above, so the mesh has at least as many eigenvalues below sigma as
  // valid pairs below it were returned.  Below a zero lambda(m) no
  // eigenvalue can lie: K is semi-definite.
  const double sigma = rm * (1.0 - kCountGap);
  std::int64_t below = 0, returned = 0;
  if (rm > kZeroEigenvalue * scale) {
    int info = 0;
    below = count_below(s, setup, l, n, sigma, {}, info);
    if (info != 0) {
      const std::string cause = unmade(info, "K - sigma M on " + counted(n, "free node", "free nodes"));
      if (!invalid.empty()) {
        // The vector checks need no factorisation: they fail the run alone.
        put_line(line_count_failed_unmade(level, n, invalid.data(),
                                          static_cast<i32>(invalid.size()), cause));
        std::fflush(stdout);
        explain_vectors(c);
        count_stop();
      }
      put_line(line_count_not_made(level, n, cause));
      std::fflush(stdout);
      std::fprintf(stderr,
                   "oxlip: nothing checked that the run missed no eigenvalue below lambda(%d) "
                   "(the returned pairs pass the vector checks); %s\n",
                   m,
                   info == kInertiaNoMemory
                       ? "with more memory for the process (ulimit -v) the count is made"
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
  if (count_holds && invalid.empty()) {
    put_line(line_count_checked(level, n));
    return;
  }
  put_line(line_count_failed(level, n, below, returned, sigma, invalid.data(),
                             static_cast<i32>(invalid.size())));
  std::fflush(stdout);
  // A second count, only on failure so that its cost does not matter, on
  // the vectors M-orthogonal to every returned pair that passes the vector
  // checks (see Cause).  On a level's space it says nothing.
  Cause cause;
  if (final_mesh && below > returned && invalid.empty()) {
    const std::vector<i32> border = bordering_pairs(s, m, scale);
    cause.bordered = static_cast<i32>(border.size());
    cause.order = n + cause.bordered;
    cause.outside = count_below(s, setup, l, n, sigma, border, cause.info);
    if (cause.info != 0)
      cause.kind = Cause::unmade;
    else if (cause.outside == 0)
      cause.kind = Cause::inexact;
    else if (cause.outside > below - cause.bordered)
      cause.kind = Cause::missed;
    else
      cause.kind = Cause::open;
  }
  explain_failure(s, c, where, m, sigma, below, returned, cause);
  count_stop();
}

}  // namespace oxlip
