// Rayleigh-Ritz projections of a refined level: the first one on the
// prolongated block, and the update at the end of an outer step, on the
// basis U - W (nblock = 1), [U, W] (nblock = 2) or [P, U, W] with previous
// blocks P (any other nblock).
#include <algorithm>
#include <array>
#include <string>

#include "common/blas_lapack.hpp"
#include "common/format.hpp"
#include "common/stop.hpp"
#include "driver/io/console.hpp"
#include "driver/solve/products.hpp"
#include "driver/state.hpp"
#include "operators/operators.hpp"

namespace oxlip {

namespace {

// The columns of a basis, in basis order, taken from one or more blocks.
struct Basis {
  std::array<const double*, kLdat> col{};
  i32 n = 0;
  void add(const Mat<double>& block, i32 ncol) {
    for (i32 j = 1; j <= ncol; ++j) col[static_cast<std::size_t>(n++)] = block.col(j);
  }
  Vec<const double> operator()(i32 i) const {
    return Vec<const double>(col[static_cast<std::size_t>(i - 1)]);
  }
};

// Upper triangles of the projected stiffness (asub) and mass (bsub): each
// basis vector is multiplied once by K and once by M, into column j of
// `into` when given (rrinit keeps M evec there), else into wvec.
void project(DriverState& s, const Basis& b, const Mat<double>* into = nullptr) {
  const Mat<double> asub = s.asub_m(), bsub = s.bsub_m();
  for (i32 j = 1; j <= b.n; ++j) {
    double* y = into != nullptr ? into->col(j) : s.wvec.data();
    kprod(s, b(j).base, y);
    for (i32 i = 1; i <= j; ++i) asub(i, j) = la::ddot(s.nnode, b(i).base, 1, y, 1);
    mprod(s, b(j).base, y);
    for (i32 i = 1; i <= j; ++i) bsub(i, j) = la::ddot(s.nnode, b(i).base, 1, y, 1);
  }
}

// The dense generalised eigenproblem of order n; its eigenvectors replace
// asub, its eigenvalues fill ritz.
void dense_solve(DriverState& s, i32 n) {
  i32 info = 0;
  la::dsygv(1, 'V', 'U', n, s.asub.data(), s.ldsub, s.bsub.data(), s.ldsub, s.ritz.data(),
            s.dwork.data(), kLwork, info);
  if (info != 0) {
    put_line(line_error_type("evp error type", info));
    fatal_stop();
  }
}

// The Ritz vectors of the nev smallest Ritz values on the free rows of
// `out`: out(k, j) = sum over the basis of b_i(k) Z(i, j), from 0 in basis
// order.
void ritz_vectors(DriverState& s, const Basis& b, const Mat<double>& out) {
  const Mat<double> z = s.asub_m();
  for (i32 p = 1; p <= s.nfree; ++p) {
    const i32 k = s.freelist(p);
    for (i32 j = 1; j <= s.nev; ++j) {
      double sum = 0.0;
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

// Projection, dense solve and the new Ritz vectors in evec, on a basis of
// at least nev columns: fewer would leave Ritz vectors built from the stale
// columns of earlier solves.
void update_on(DriverState& s, const Basis& b) {
  require_nev_columns(s, b.n);
  project(s, b);
  dense_solve(s, b.n);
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
    capacity_stop("15*maxlev = " + std::to_string(rows) + " rows of ritzhist",
                  "dense solve " + std::to_string(s.nstep + 1) + " of the run", "maxlev");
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
  i32 nu = s.nev, nw = s.nev;
  onb(s.rvec.data(), s.nmax, s.nnode, nu);
  onb1(s.rvec.data(), s.cvec.data(), s.nmax, s.nnode, nu, nw);
  Basis b;
  b.add(s.rvec_m(), nu);
  b.add(s.cvec_m(), nw);
  update_on(s, b);
  take_ritz_vectors(s);
}

// Stores the U block of this update (all nev columns, free rows) as the
// newest previous block, shifting the older ones down once the pool is
// full, and lets rvec take the new Ritz vectors.
void store_u_block(DriverState& s) {
  const i32 nb = s.nblock - 2;
  const Mat<double> pvec = s.pvec_m(), rvec = s.rvec_m(), evec = s.evec_m();
  for (i32 j = 1; j <= s.nev; ++j) {
    i32 dest = s.nit * s.nev + j;
    if (s.nit >= nb) {
      for (i32 blk = 1; blk <= nb - 1; ++blk)
        copy_free_rows(s, pvec.col(blk * s.nev + j), pvec.col((blk - 1) * s.nev + j));
      dest = (nb - 1) * s.nev + j;
    }
    for (i32 p = 1; p <= s.nfree; ++p) {
      const i32 k = s.freelist(p);
      pvec(k, dest) = rvec(k, j);
      rvec(k, j) = evec(k, j);
    }
  }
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
  i32 nu = s.nev, nw = s.nev;
  if (s.iprev != 0) {
    onb(s.pvec.data(), s.nmax, s.nnode, np);
    onb(s.rvec.data(), s.nmax, s.nnode, nu);
    onb1(s.pvec.data(), s.rvec.data(), s.nmax, s.nnode, np, nu);
    onb1(s.pvec.data(), s.cvec.data(), s.nmax, s.nnode, np, nw);
    onb1(s.rvec.data(), s.cvec.data(), s.nmax, s.nnode, nu, nw);
  } else {
    onb(s.rvec.data(), s.nmax, s.nnode, nu);
    onb1(s.rvec.data(), s.cvec.data(), s.nmax, s.nnode, nu, nw);
  }
  Basis b;
  b.add(s.pvec_m(), np);
  b.add(s.rvec_m(), nu);
  b.add(s.cvec_m(), nw);
  update_on(s, b);
  store_u_block(s);
}

}  // namespace

void rrinit(DriverState& s) {
  Basis b;
  b.add(s.evec_m(), s.nev);
  const Mat<double> rvec = s.rvec_m();
  project(s, b, &rvec);
  dense_solve(s, b.n);
  ritz_vectors(s, b, rvec);
  record_solve(s);
}

void rrstep(DriverState& s) {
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
