/*
 * Runs one multigrid V-cycle on level lev and recurses down to level 1, where dgesv solves the
 * free-node block of at. Above level 1 it forms the residual K x − b at the free nodes and applies
 * weighted Jacobi sweeps. It then restricts the residual through the pair rows, recurses from a
 * zero coarse start, prolongs the correction and sweeps again. Each sweep recomputes the residual,
 * so the next read of res sees the current x.
 */
#include "operators/literal_mg.hpp"

#include <stdexcept>
#include <vector>

#include "common/blas_lapack.hpp"

namespace oxlip::testing {

namespace {

using Real = volatile double;

// y = A x with level l's stacked matrix, then its Dirichlet rows 0.
void product(const Hierarchy& h, i32 l, const Vec<Real>& x, const Vec<Real>& y) {
  // The matrix is stored stacked by level: the diagonal at node offset cumnode(l-1), then each
  // edge adds its off-diagonal value into both of its rows.
  const Mat<i32> se = h.stke();
  const i32 n = h.lvnode(l), noff = h.cumnode(l - 1), eoff = h.cumedge(l - 1);
  const i32 ne = h.cumedge(l) - eoff;
  for (i32 i = 1; i <= n; ++i) y(i) = h.stkdiag(noff + i) * x(i);
  for (i32 j = 1; j <= ne; ++j) {
    const i32 p = se(eoff + j, 1);
    const i32 q = se(eoff + j, 2);
    y(p) = y(p) + h.stkoff(eoff + j) * x(q);
    y(q) = y(q) + h.stkoff(eoff + j) * x(p);
  }
  // Dirichlet rows are zeroed after the edge loop, so edge terms cannot leave values there.
  for (i32 k = 1; k <= h.lvdir(l); ++k) y(h.dirlist(k)) = 0.0;
}

}  // namespace

void literal_mg(const Hierarchy& h, const double* bp, double* xp, i32 lev, i32 nlev) {
  const Vec<const Real> b(bp);
  const Vec<Real> x(xp);
  const Vec<i32> fl = h.mesh.freelist.vec();
  if (lev == 1) {
    const i32 n = h.lvfree(1);
    // dgesv overwrites its matrix with the LU factors and its right-hand side with the solution,
    // so both are copied here and at stays unchanged.
    std::vector<double> rhsc(static_cast<std::size_t>(h.ldat));
    std::vector<double> a(static_cast<std::size_t>(h.ldat) * static_cast<std::size_t>(h.ldat));
    std::vector<i32> ipiv(static_cast<std::size_t>(h.ldat));
    const Vec<Real> r(rhsc.data());
    const Mat<double> am(a.data(), h.ldat), at = h.atm();
    for (i32 k = 1; k <= n; ++k) r(k) = b(fl(k));
    for (i32 j = 1; j <= n; ++j)
      for (i32 i = 1; i <= n; ++i) am(i, j) = at(i, j);
    i32 info = 0;
    la::dgesv(n, 1, a.data(), h.ldat, ipiv.data(), rhsc.data(), h.ldat, info);
    if (info != 0) throw std::runtime_error("literal_mg: dgesv failed");
    for (i32 k = 1; k <= n; ++k) x(fl(k)) = r(k);
    return;
  }

  const i32 n = h.lvnode(lev), nc = h.lvnode(lev - 1), nf = h.lvfree(lev);
  const i32 nu = lev == nlev ? h.nsweep : h.lvsweep(lev);
  const double omega = 0.6666666865348816;
  const Mat<i32> pr = h.pr();
  std::vector<double> resv(static_cast<std::size_t>(h.nmax));
  std::vector<double> rcv(static_cast<std::size_t>(nc)), xcv(static_cast<std::size_t>(nc));
  const Vec<Real> res(resv.data()), rcoarse(rcv.data()), xcoarse(xcv.data());

  auto residual = [&] {
    product(h, lev, x, res);
    for (i32 k = 1; k <= nf; ++k) res(fl(k)) = res(fl(k)) - b(fl(k));
  };
  auto sweep = [&] {
    for (i32 k = 1; k <= nf; ++k) {
      const i32 f = fl(k);
      // Damped Jacobi: each free node moves by omega times its residual over its level diagonal.
      x(f) = x(f) - (res(f) / h.stkdiag(h.cumnode(lev - 1) + f)) * omega;
    }
    residual();
  };

  // 1. The residual.
  residual();
  // 2. Pre-smoothing.
  for (i32 s = 1; s <= nu; ++s) sweep();
  // 3. Restriction.
  for (i32 i = 1; i <= nc; ++i) {
    // Coarse nodes keep the first nc fine numbers: inject the residual, then each pair row adds
    // half its fine node's residual to its coarse node.
    rcoarse(i) = res(i);
    xcoarse(i) = 0.0;
  }
  for (i32 k = h.cumpair(lev - 1) + 1; k <= h.cumpair(lev); ++k)
    rcoarse(pr(k, 2)) = rcoarse(pr(k, 2)) + 0.5 * res(pr(k, 1));
  // 4. Coarse correction.
  literal_mg(h, rcv.data(), xcv.data(), lev - 1, nlev);
  // 5. Prolongation into res.
  for (i32 i = 1; i <= n; ++i) res(i) = 0.0;
  // The transpose of restriction: inject the coarse values, then each pair's fine node gains half
  // its coarse partner's value.
  for (i32 i = 1; i <= nc; ++i) res(i) = xcoarse(i);
  for (i32 k = h.cumpair(lev - 1) + 1; k <= h.cumpair(lev); ++k)
    res(pr(k, 1)) = res(pr(k, 1)) + 0.5 * xcoarse(pr(k, 2));
  // 6. Correction, then the residual.
  for (i32 k = 1; k <= nf; ++k) x(fl(k)) = x(fl(k)) - res(fl(k));
  // Post-smoothing reads res, so it must reflect the corrected x.
  residual();
  // 7. Post-smoothing, the last residual included.
  for (i32 s = 1; s <= nu; ++s) sweep();
}

}  // namespace oxlip::testing
