// Rayleigh-Ritz projections of a refined level: the first one on the
// prolongated block, and the update at the end of an outer step, on the
// basis U - W (nblock = 1), [U, W] (nblock = 2) or [P, U, W] with previous
// blocks P (any other nblock).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "common/blas_lapack.hpp"
#include "common/format.hpp"
#include "common/stored.hpp"
#include "common/stop.hpp"
#include "driver/io/console.hpp"
#include "driver/solve/previous_blocks.hpp"
#include "driver/solve/products.hpp"
#include "driver/state.hpp"
#include "operators/operators.hpp"

namespace oxlip {

namespace {

// The columns of a basis, in basis order, taken from one or more blocks.
// A basis [P, U, W] also counts its previous columns (nprev) and its Ritz
// vectors (nu), which its dependence test takes first.  at(i) is the place
// that column i had when the basis was projected: a column taken out
// leaves the others' products as they were.
struct Basis {
  std::array<const double*, kLdat> col{};
  std::array<i32, kLdat> place{};
  i32 n = 0, nprev = 0, nu = 0;
  void add(const Mat<double>& block, i32 ncol) {
    for (i32 j = 1; j <= ncol; ++j) {
      col[static_cast<std::size_t>(n)] = block.col(j);
      place[static_cast<std::size_t>(n)] = n + 1;
      n = n + 1;
    }
  }
  i32 at(i32 i) const { return place[static_cast<std::size_t>(i - 1)]; }
  // Takes column i out; the later ones move up.
  void remove(i32 i) {
    for (i32 k = i; k < n; ++k) {
      col[static_cast<std::size_t>(k - 1)] = col[static_cast<std::size_t>(k)];
      place[static_cast<std::size_t>(k - 1)] = place[static_cast<std::size_t>(k)];
    }
    n = n - 1;
    if (i <= nprev) {
      nprev = nprev - 1;
    } else if (i <= nprev + nu) {
      nu = nu - 1;
    }
  }
  // The column taken q-th by the dependence test: U, then P, then W.
  i32 checked(i32 q) const {
    if (q <= nu) return nprev + q;
    if (q <= nu + nprev) return q - nu;
    return q;
  }
  Vec<const double> operator()(i32 i) const {
    return Vec<const double>(col[static_cast<std::size_t>(i - 1)]);
  }
};

// A basis column leaves the basis when the squared sine of its angle to the
// columns before it is at most kDropRule (dependent_column): a part of
// 1e-5 of its length outside their span, about 5e5 times the rounding unit.
// Normal bases stay far above it: the smallest ratio seen with iprev 1 or
// 2 was 5.5e-7; with iprev 0, where the previous blocks are not made
// orthogonal to U and W, runs that ended right kept columns down to 5e-12,
// and those that returned values no eigenvalue of their mesh has kept
// columns of 1e-16 to 1e-14.  The stricter rule is for a second projection
// after an impossible Ritz value.
constexpr double kDropRule = 1e-10;
constexpr double kStrictDropRule = 1e-6;
// A Ritz value below 0 by more than this many rounding units of its scale
// (impossible_ritz_value) is impossible.
constexpr double kRitzRounding = 100.0;

// Upper triangles of the projected stiffness (into a) and mass (into m):
// each basis vector is multiplied once by K and once by M, into column j
// of `into` when given (rrinit keeps M evec there), else into wvec.
void project(DriverState& s, const Basis& b, const Mat<double>& a, const Mat<double>& m,
             const Mat<double>* into = nullptr) {
  for (i32 j = 1; j <= b.n; ++j) {
    double* y = into != nullptr ? into->col(j) : s.wvec.data();
    kprod(s, b(j).base, y);
    for (i32 i = 1; i <= j; ++i) a(i, j) = la::ddot(s.nnode, b(i).base, 1, y, 1);
    mprod(s, b(j).base, y);
    for (i32 i = 1; i <= j; ++i) m(i, j) = la::ddot(s.nnode, b(i).base, 1, y, 1);
    s.nrrprod = s.nrrprod + 2;
  }
}

// asub and bsub of the basis as it stands, taken from the products of the
// basis as projected (aproj, bproj): a column taken out changes no product
// of the others, and the order of the columns is kept, so each entry is
// the one that a projection of this basis would give.
void take_projection(DriverState& s, const Basis& b) {
  const Mat<double> asub = s.asub_m(), bsub = s.bsub_m(), a = s.aproj_m(), m = s.bproj_m();
  for (i32 j = 1; j <= b.n; ++j)
    for (i32 i = 1; i <= j; ++i) {
      asub(i, j) = a(b.at(i), b.at(j));
      bsub(i, j) = m(b.at(i), b.at(j));
    }
}

// A failed dense solve of a basis of n columns: "evp error type" on
// standard output and, on standard error, what the code means in this run.
[[noreturn]] void stop_failed_solve(const DriverState& s, i32 n, i32 info) {
  put_line(line_error_type("evp error type", info));
  const std::string what =
      info <= n ? "the projected eigenproblem did not converge"
                : "the basis mass matrix is not positive definite at minor " +
                      std::to_string(info - n) + ", that is, the basis is nearly dependent";
  std::fflush(stdout);
  std::fprintf(stderr,
               "oxlip: evp error type %d at level %d, basis of %d columns: %s; a smaller "
               "nblock, iprev 1 or 2 or a larger tolfac in ./input make it less likely\n",
               info, s.nlev, n, what.c_str());
  fatal_stop();
}

// The largest quotient adiag(f) / mdiag(f) over the free nodes: within a
// small factor the largest eigenvalue of the level, the scale of the
// rounding of every product with its stiffness.
double largest_diagonal_quotient(const DriverState& s) {
  double q = 0.0;
  for (i32 p = 1; p <= s.nfree; ++p) {
    const i32 f = s.freelist(p);
    q = std::max(q, s.adiag(f) / s.mdiag(f));
  }
  return q;
}

// The first Ritz value of a solve of order n that no eigenvalue of the
// level can have, or 0.  The stiffness is positive semidefinite on every
// mesh (0 is an eigenvalue where a part of the mesh has no Dirichlet
// edge), so a value that is not finite, or one below 0 by more than the
// rounding of the solve, comes from a basis that is numerically dependent.
// That rounding is taken at the scale of the solve's largest value and,
// for a value below it, at the scale of the level: the zero eigenvalue's
// Ritz value carries the rounding of the products with the stiffness,
// which grows with the mesh.
i32 impossible_ritz_value(const DriverState& s, i32 n) {
  const double eps = std::numeric_limits<double>::epsilon();
  double scale = std::fabs(s.ritz(n));
  bool level_scale = false;
  for (i32 i = 1; i <= n; ++i) {
    const double v = s.ritz(i);
    if (!std::isfinite(v)) return i;
    if (!level_scale && !(v >= -kRitzRounding * eps * scale)) {
      scale = std::max(scale, largest_diagonal_quotient(s));
      level_scale = true;
    }
    if (!(v >= -kRitzRounding * eps * scale)) return i;
  }
  return 0;
}

// Stops the run on Ritz value i, impossible for the level (above), from a
// basis of n columns: the line on standard output and, on standard error,
// what it means and what makes it less likely.
[[noreturn]] void stop_impossible_ritz(const DriverState& s, i32 i, i32 n) {
  put_line(line_impossible_ritz(s.nlev, i, s.ritz(i)));
  std::fflush(stdout);
  char v[32];
  std::snprintf(v, sizeof v, "%.9E", s.ritz(i));
  std::fprintf(stderr,
               "oxlip: rayleigh-ritz value %d of level %d is %s, below every eigenvalue of the "
               "level, from a basis of %d columns that is numerically dependent; iprev 1 or 2 or "
               "a smaller nblock in ./input make it less likely\n",
               i, s.nlev, v, n);
  fatal_stop();
}

// The dense generalised eigenproblem of order n; on success its
// eigenvectors replace asub and its eigenvalues fill ritz.  Returns INFO.
i32 solve_projected(DriverState& s, i32 n) {
  i32 info = 0;
  la::dsygv(1, 'V', 'U', n, s.asub.data(), s.ldsub, s.bsub.data(), s.ldsub, s.ritz.data(),
            s.dwork.data(), kLwork, info);
  return info;
}

// Columns of W that a basis of nbefore other columns keeps: all nev while
// they fit into the nfree free nodes, else the first nfree - nbefore.  A
// basis of more columns than free nodes is dependent.
i32 fitting_corrections(const DriverState& s, i32 nbefore) {
  return std::min(s.nev, s.nfree - nbefore);
}

// The Ritz vectors of the nev smallest Ritz values on the free rows of
// `out`: out(k, j) = sum over the basis of b_i(k) Z(i, j), from 0 in basis
// order.  The sum is one expression and keeps its precision until the
// store (common/stored.hpp).
void ritz_vectors(DriverState& s, const Basis& b, const Mat<double>& out) {
  const Mat<double> z = s.asub_m();
  for (i32 p = 1; p <= s.nfree; ++p) {
    const i32 k = s.freelist(p);
    for (i32 j = 1; j <= s.nev; ++j) {
      wide sum = 0.0;
      for (i32 i = 1; i <= b.n; ++i) sum += b(i)(k) * z(i, j);
      out(k, j) = sum;
    }
  }
}

// Stops the run on a basis of fewer than nev columns.
void require_nev_columns(const DriverState& s, i32 nbas) {
  if (nbas >= s.nev) return;
  put_line(line_basis_too_small(nbas, s.nev));
  fatal_stop();
}

// The first basis column that depends numerically on the columns taken
// before it in the mass inner product, or 0.  The columns are taken U
// first, then P, then W (Basis::checked), so that a previous column close
// to a Ritz vector gives way, not the Ritz vector: the basis keeps the
// vectors of the solve before, and no Ritz value rises.  A column depends
// when its pivot in the Cholesky factor of the projected mass, squared, is
// not above `rule` times its diagonal entry.  That ratio is the squared
// sine of the angle between the column and the span of those before it;
// where it is small, the part of the column outside that span is drowned
// in the rounding of the projection, and the dense solve turns it into
// Ritz values that are no eigenvalues of the level.  The factor goes to the
// strict lower triangle of bsub, which the dense solve does not read, and
// its diagonal to dwork, which the solve overwrites.
i32 dependent_column(DriverState& s, const Basis& basis, double rule) {
  const Mat<double> b = s.bsub_m();
  const Vec<double> d = s.dwork.vec();
  // The projected mass of basis columns i and j, and the factor's entry of
  // test positions p < q, in the triangle that the projection leaves free.
  auto mass = [&b](i32 i, i32 j) { return i < j ? b(i, j) : b(j, i); };
  auto r = [&b, &basis](i32 p, i32 q) -> double& {
    const i32 i = basis.checked(p), j = basis.checked(q);
    return i > j ? b(i, j) : b(j, i);
  };
  for (i32 q = 1; q <= basis.n; ++q) {
    const i32 j = basis.checked(q);
    for (i32 p = 1; p < q; ++p) {
      double v = mass(basis.checked(p), j);
      for (i32 k = 1; k < p; ++k) v -= r(k, p) * r(k, q);
      r(p, q) = v / d(p);
    }
    double v = b(j, j);
    for (i32 k = 1; k < q; ++k) v -= r(k, q) * r(k, q);
    if (!(v > rule * b(j, j))) return j;
    d(q) = std::sqrt(v);
  }
  return 0;
}

// Projection, dense solve and the new Ritz vectors in evec, on a basis of
// at least nev columns: fewer would leave Ritz vectors built from the stale
// columns of earlier solves.  A basis column that depends numerically on
// the columns before it, though the orthonormalisation kept it, leaves the
// basis, as a column that onb drops, and the dense problem of the others
// is taken from the one projection made.  A solve that still gives an
// impossible Ritz value is made again under the stricter rule before the
// run stops.
void update_on(DriverState& s, Basis& b) {
  double rule = kDropRule;
  require_nev_columns(s, b.n);
  project(s, b, s.aproj_m(), s.bproj_m());
  for (;;) {
    require_nev_columns(s, b.n);
    take_projection(s, b);
    i32 drop = b.n > s.nev ? dependent_column(s, b, rule) : 0;
    if (drop == 0) {
      const i32 info = solve_projected(s, b.n);
      if (info == 0) {
        const i32 bad = impossible_ritz_value(s, b.n);
        if (bad == 0) break;
        if (rule == kStrictDropRule || b.n == s.nev) stop_impossible_ritz(s, bad, b.n);
        rule = kStrictDropRule;
        continue;
      }
      if (info <= b.n || b.n == s.nev) stop_failed_solve(s, b.n, info);
      drop = info - b.n;
    }
    b.remove(drop);
  }
  ritz_vectors(s, b, s.evec_m());
}

// rvec takes the new Ritz vectors of evec, on the free rows.
void take_ritz_vectors(DriverState& s) {
  const Mat<double> evec = s.evec_m(), rvec = s.rvec_m();
  for (i32 j = 1; j <= s.nev; ++j) copy_free_rows(s, evec.col(j), rvec.col(j));
}

// The row of ritzhist of a new dense solve.
void record_solve(DriverState& s) {
  const i32 rows = 15 * s.maxlev;
  if (s.nstep >= rows)
    capacity_stop("of the Ritz-value history, 15*maxlev = " + std::to_string(rows) +
                      " dense solves,",
                  "level " + std::to_string(s.nlev) + " needs dense solve " +
                      std::to_string(s.nstep + 1) +
                      " of the run: the history holds 15 per level, while a level with many "
                      "updates uses up to 17",
                  "maxlev");
  s.nstep = s.nstep + 1;
  const Mat<double> hist = s.ritzhist_m();
  for (i32 i = 1; i <= s.nev; ++i) hist(s.nstep, i) = s.ritz(i);
}

// Basis U - W.
void update_difference(DriverState& s) {
  const Mat<double> rvec = s.rvec_m(), cvec = s.cvec_m();
  for (i32 j = 1; j <= s.nev; ++j)
    for (i32 p = 1; p <= s.nfree; ++p) {
      const i32 k = s.freelist(p);
      rvec(k, j) = rvec(k, j) - cvec(k, j);
    }
  i32 nu = s.nev;
  onb(s.rvec.data(), s.nmax, s.nnode, nu);
  Basis b;
  b.add(rvec, nu);
  update_on(s, b);
  take_ritz_vectors(s);
}

// Basis [U, W].
void update_two_blocks(DriverState& s) {
  i32 nu = s.nev, nw = fitting_corrections(s, s.nev);
  onb(s.rvec.data(), s.nmax, s.nnode, nu);
  onb1(s.rvec.data(), s.cvec.data(), s.nmax, s.nnode, nu, nw);
  Basis b;
  b.add(s.rvec_m(), nu);
  b.add(s.cvec_m(), nw);
  update_on(s, b);
  take_ritz_vectors(s);
}

// Basis [P, U, W] with up to nblock - 2 previous U blocks.
void update_previous_blocks(DriverState& s) {
  const i32 nb = s.nblock - 2;
  i32 np = 0;
  if (s.iprev == 2) {
    // The count of this update is taken before it raises nstore.
    if (s.nstore < nb) {
      np = s.nstore * s.nev;
      s.nstore = s.nstore + 1;
    } else {
      np = nb * s.nev;
    }
  } else {
    np = std::min(s.nit, nb) * s.nev;
  }
  // On a level with few free nodes the previous columns give way first,
  // then the corrections beyond the first nfree - nev.
  i32 nu = s.nev, nw = fitting_corrections(s, s.nev);
  const i32 np0 = np;
  np = std::max(0, std::min(np0, s.nfree - nu - nw));
  const Mat<double> pkept(s.pvec_m().col(keep_newest_previous(s, np0, np)), s.nmax);
  if (s.iprev != 0) {
    onb(pkept.base, s.nmax, s.nnode, np);
    onb(s.rvec.data(), s.nmax, s.nnode, nu);
    onb1(pkept.base, s.rvec.data(), s.nmax, s.nnode, np, nu);
    onb1(pkept.base, s.cvec.data(), s.nmax, s.nnode, np, nw);
    onb1(s.rvec.data(), s.cvec.data(), s.nmax, s.nnode, nu, nw);
  } else {
    onb(s.rvec.data(), s.nmax, s.nnode, nu);
    onb1(s.rvec.data(), s.cvec.data(), s.nmax, s.nnode, nu, nw);
  }
  Basis b;
  b.add(pkept, np);
  b.add(s.rvec_m(), nu);
  b.add(s.cvec_m(), nw);
  b.nprev = np;
  b.nu = nu;
  update_on(s, b);
  store_u_block(s);
}

}  // namespace

void rrinit(DriverState& s) {
  Basis b;
  b.add(s.evec_m(), s.nev);
  const Mat<double> rvec = s.rvec_m();
  s.nrrprod = 0;
  project(s, b, s.asub_m(), s.bsub_m(), &rvec);
  const i32 info = solve_projected(s, b.n);
  if (info != 0) stop_failed_solve(s, b.n, info);
  const i32 bad = impossible_ritz_value(s, b.n);
  if (bad != 0) stop_impossible_ritz(s, bad, b.n);
  ritz_vectors(s, b, rvec);
  record_solve(s);
}

void rrstep(DriverState& s) {
  s.nrrprod = 0;
  if (s.nblock == 1) {
    update_difference(s);
  } else if (s.nblock == 2) {
    update_two_blocks(s);
  } else {
    update_previous_blocks(s);
  }
  record_solve(s);
  s.nit = s.nit + 1;
}

}  // namespace oxlip
