// Multigrid V-cycle over the stacked level hierarchy, with a dense LU solve
// on level 1.
#include <cstring>

#include "common/arrays.hpp"
#include "common/blas_lapack.hpp"
#include "common/format.hpp"
#include "common/stop.hpp"
#include "operators/operators.hpp"

namespace oxlip {

namespace {

// Jacobi weight: the single-precision value of 2/3, written as the double
// it is, so that no build rounds 2/3 in a precision of its own.
constexpr double kOmega = 0.6666666865348816;
// Share of each parent in the transfers between two levels.
constexpr double kHalf = 0.5;

[[noreturn]] void les_error(i32 info) {
  put_line(line_error_type("les error type", info));
  fatal_stop();
}

// LU factors of level 1's matrix, kept for the run with the copy of the
// block of `at` they were made from.  dgesv is dgetrf followed by dgetrs,
// so solving with kept factors of a byte-equal block gives the bits of
// dgesv on a fresh copy; a block that differs is factorised anew.
struct CoarseFactors {
  i32 n = -1;  // order of the factorised block; -1 when none is kept
  i32 ld = 0;  // leading dimension of copy and lu, and length of ipiv
  Scratch<double> copy, lu;
  Scratch<i32> ipiv;
};

CoarseFactors kept;

bool kept_matches(const Mat<const double>& a, i32 n, i32 ld) {
  if (kept.n != n || kept.ld != ld) return false;
  const Mat<double> c = kept.copy.mat(ld);
  const std::size_t bytes = sizeof(double) * static_cast<std::size_t>(n);
  for (i32 j = 1; j <= n; ++j)
    if (std::memcmp(c.col(j), a.col(j), bytes) != 0) return false;
  return true;
}

// Copies the leading n x n block of a and factorises the copy; stops the
// run when dgetrf reports a zero pivot or a rejected argument.
void factorise(const Mat<const double>& a, i32 n, i32 ld) {
  kept.n = -1;
  if (kept.ld != ld) {
    obtain_scratch("mg", {{"ldat", ld}}, [&] {
      kept.copy.reset(extent(ld, ld));
      kept.lu.reset(extent(ld, ld));
      kept.ipiv.reset(extent(ld));
    });
    kept.ld = ld;
  }
  const Mat<double> c = kept.copy.mat(ld), lu = kept.lu.mat(ld);
  for (i32 j = 1; j <= n; ++j)
    for (i32 i = 1; i <= n; ++i) c(i, j) = lu(i, j) = a(i, j);
  i32 info = 0;
  la::dgetrf(n, n, kept.lu.data(), ld, kept.ipiv.data(), info);
  if (info != 0) les_error(info);
  kept.n = n;
}

// Level 1: x at the free nodes is replaced by the solution of the dense
// system with b at the free nodes.
void coarse_solve(const double* b, double* x, const i32* freelist, i32 n, const double* at,
                  i32 ldat) {
  const Mat<const double> a(at, ldat);
  if (!kept_matches(a, n, ldat)) factorise(a, n, ldat);
  const Vec<const double> bv(b);
  const Vec<double> xv(x);
  const Vec<const i32> fl(freelist);
  Scratch<double> rhsc(ldat);
  for (i32 k = 1; k <= n; ++k) rhsc(k) = bv(fl(k));
  i32 info = 0;
  la::dgetrs('N', n, 1, kept.lu.data(), ldat, kept.ipiv.data(), rhsc.data(), ldat, info);
  if (info != 0) les_error(info);
  for (i32 k = 1; k <= n; ++k) xv(fl(k)) = rhsc(k);
}

}  // namespace

void mg(const double* b, double* x, const i32* freelist, const i32* dirlist, const i32* lvfree,
        const i32* lvdir, const i32& nres, const i32& ncoarse, const i32& lev, const i32* cumnode,
        const i32* lvnode, const i32* cumpair, const i32* cumedge, const i32* stkedge,
        const i32* pairs, const double* stkdiag, const double* stkoff, const i32& nmax,
        const i32& maxedge, const double* at, const i32& maxlev, const i32& nlev,
        const i32& nsweep, const i32* lvsweep, const i32& ldat, const i32& stknmax,
        const i32& stkemax) {
  (void)maxlev;
  const Vec<const i32> lvn(lvnode), lvf(lvfree);
  const i32 l = lev;
  if (l == 1) {
    coarse_solve(b, x, freelist, lvf(1), at, ldat);
    return;
  }

  // The level's counts, its offsets into the stacks and its pair rows.
  const Vec<const i32> cn(cumnode), ce(cumedge), cp(cumpair), lvd(lvdir), lvs(lvsweep);
  const i32 n = lvn(l), nc = lvn(l - 1), nf = lvf(l), ndir = lvd(l);
  const i32 noff = cn(l - 1), eoff = ce(l - 1), ne = ce(l) - ce(l - 1);
  const i32 first = cp(l - 1) + 1, last = cp(l);
  const i32 nu = l == nlev ? nsweep : lvs(l);
  const Vec<const double> bv(b), d(stkdiag);
  const Vec<double> xv(x);
  const Vec<const i32> fl(freelist);
  const Mat<const i32> pr(pairs, maxedge);

  // Every entry that is read is written first: ap1 writes rows 1..n of
  // res, the restriction rows 1..nc of rcoarse and xcoarse.
  Scratch<double> res, rcoarse, xcoarse;
  obtain_scratch("mg", {{"nres", nres}, {"ncoarse", ncoarse}}, [&] {
    res.reset(nres);
    rcoarse.reset(ncoarse);
    xcoarse.reset(ncoarse);
  });
  const Vec<double> rv = res.vec(), rc = rcoarse.vec(), xc = xcoarse.vec();

  // res = A x - b on the free nodes; the Dirichlet rows of A x are 0.
  auto residual = [&] {
    ap1(x, res.data(), stkdiag, stkoff, stkedge, nmax, maxedge, n, ne, stknmax, stkemax, noff,
        eoff, dirlist, ndir);
    for (i32 k = 1; k <= nf; ++k) {
      const i32 f = fl(k);
      rv(f) = rv(f) - bv(f);
    }
  };
  // One weighted Jacobi sweep with the residual formed before it.
  auto sweep = [&] {
    for (i32 k = 1; k <= nf; ++k) {
      const i32 f = fl(k);
      xv(f) = xv(f) - (rv(f) / d(noff + f)) * kOmega;
    }
  };

  residual();
  for (i32 s = 1; s <= nu; ++s) {
    sweep();
    residual();
  }

  // Restriction, the transpose of the prolongation below.
  for (i32 i = 1; i <= nc; ++i) {
    rc(i) = rv(i);
    xc(i) = 0.0;
  }
  for (i32 k = first; k <= last; ++k) rc(pr(k, 2)) = rc(pr(k, 2)) + kHalf * rv(pr(k, 1));

  const i32 lc = l - 1;
  mg(rcoarse.data(), xcoarse.data(), freelist, dirlist, lvfree, lvdir, ncoarse, nc, lc, cumnode,
     lvnode, cumpair, cumedge, stkedge, pairs, stkdiag, stkoff, nmax, maxedge, at, maxlev, nlev,
     nsweep, lvsweep, ldat, stknmax, stkemax);

  // Prolongation: a new node gets half of each parent's value, a new node
  // without pair rows (a Dirichlet node) 0.
  for (i32 i = 1; i <= nc; ++i) rv(i) = xc(i);
  for (i32 i = nc + 1; i <= n; ++i) rv(i) = 0.0;
  for (i32 k = first; k <= last; ++k) rv(pr(k, 1)) = rv(pr(k, 1)) + kHalf * xc(pr(k, 2));
  for (i32 k = 1; k <= nf; ++k) {
    const i32 f = fl(k);
    xv(f) = xv(f) - rv(f);
  }

  // Post-smoothing.  Each sweep uses the residual formed just before it;
  // the residual after the last sweep would change nothing in x and is
  // not formed.
  for (i32 s = 1; s <= nu; ++s) {
    residual();
    sweep();
  }
}

}  // namespace oxlip
