// Multigrid V-cycle over the stacked level hierarchy, with a dense LU solve
// on level 1.
#include <cstdint>
#include <cstring>

#include "common/arrays.hpp"
#include "common/blas_lapack.hpp"
#include "common/format.hpp"
#include "common/stop.hpp"
#include "common/stored.hpp"
#include "operators/edge_product.hpp"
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
//
// Where a part of level 1 has no Dirichlet node, the matrix is singular
// on it, with the constant of that part as null vector.  The factors are
// then those of the matrix plus alpha 1 1^T on each such part (alpha the
// part's mean diagonal over its size, so the constant keeps an eigenvalue
// of the matrix's own scale), and every right-hand side loses its mean on
// each such part: the solve then gives the least-squares solution of least
// norm, whatever the shift.  Without such parts nothing of this is done.
struct CoarseFactors {
  i32 n = -1;  // order of the factorised block; -1 when none is kept
  i32 ld = 0;  // leading dimension of copy and lu, and length of ipiv
  Scratch<double> copy, lu;
  Scratch<i32> ipiv;
  i32 nparts = 0;       // parts without a Dirichlet node
  Scratch<i32> part;    // (ld) the part of row k, 0 for none
  Scratch<i32> size;    // (nparts) rows of each part
  Scratch<double> sum;  // (nparts) sums of a right-hand side over each part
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

// The parts of level 1 without a Dirichlet node, by the rows of its free
// nodes, into kept.part, kept.size and kept.nparts.
void find_singular_parts(const MgLevels& h, i32 n) {
  const Vec<const i32> lvn(h.lvnode), lvd(h.lvdir), ce(h.cumedge), fl(h.freelist);
  const Mat<const i32> se(h.stkedge, h.stkemax);
  const i32 nodes = lvn(1);
  Scratch<i32> label;
  obtain_scratch("mg", {{"lvnode(1)", nodes}}, [&] { label.reset(extent(nodes)); });
  kept.nparts =
      natural_components(nodes, se.col(1), se.col(2), ce(1), h.dirlist, lvd(1), label.data());
  if (kept.nparts == 0) return;
  obtain_scratch("mg", {{"ldat", kept.ld}}, [&] {
    kept.part.reset(extent(kept.ld));
    kept.size.reset(extent(kept.nparts));
    kept.sum.reset(extent(kept.nparts));
  });
  for (i32 p = 1; p <= kept.nparts; ++p) kept.size(p) = 0;
  for (i32 k = 1; k <= n; ++k) {
    const i32 p = label(fl(k));
    kept.part(k) = p;
    if (p > 0) kept.size(p) = kept.size(p) + 1;
  }
}

// lu = lu + alpha 1 1^T on each part without a Dirichlet node.
void shift_singular_parts(const Mat<double>& lu, i32 n) {
  for (i32 p = 1; p <= kept.nparts; ++p) kept.sum(p) = 0.0;
  for (i32 k = 1; k <= n; ++k)
    if (kept.part(k) > 0) kept.sum(kept.part(k)) += lu(k, k);
  for (i32 j = 1; j <= n; ++j) {
    const i32 p = kept.part(j);
    if (p == 0) continue;
    const double m = static_cast<double>(kept.size(p));
    const double alpha = kept.sum(p) / (m * m);
    for (i32 i = 1; i <= n; ++i)
      if (kept.part(i) == p) lu(i, j) = lu(i, j) + alpha;
  }
}

// Copies the leading n x n block of a and factorises the copy; stops the
// run when dgetrf reports a zero pivot or a rejected argument.
void factorise(const MgLevels& h, const Mat<const double>& a, i32 n, i32 ld) {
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
  find_singular_parts(h, n);
  if (kept.nparts > 0) shift_singular_parts(lu, n);
  i32 info = 0;
  la::dgetrf(n, n, kept.lu.data(), ld, kept.ipiv.data(), info);
  if (info != 0) les_error(info);
  kept.n = n;
}

// Level 1: x at the free nodes is replaced by the solution of the dense
// system with b at the free nodes, for each of the K interleaved vectors.
template <int K>
void coarse_solve(const MgLevels& h, const double* b, double* x, i32 n) {
  const i32 ldat = h.ldat;
  const Mat<const double> a(h.at, ldat);
  if (!kept_matches(a, n, ldat)) factorise(h, a, n, ldat);
  const Mat<const double> bv(b, K);
  const Mat<double> xv(x, K);
  const Vec<const i32> fl(h.freelist);
  Scratch<double> rhsc(ldat);
  for (i32 c = 1; c <= K; ++c) {
    for (i32 k = 1; k <= n; ++k) rhsc(k) = bv(c, fl(k));
    if (kept.nparts > 0)
      remove_part_means(n, nullptr, kept.part.data(), kept.nparts, kept.size.data(),
                        kept.sum.data(), rhsc.data());
    i32 info = 0;
    la::dgetrs('N', n, 1, kept.lu.data(), ldat, kept.ipiv.data(), rhsc.data(), ldat, info);
    if (info != 0) les_error(info);
    for (i32 k = 1; k <= n; ++k) xv(c, fl(k)) = rhsc(k);
  }
}

std::uint64_t bits(double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

// True when every d(1..n) is finite with its sign bit clear and every
// o(1..ne) is finite.  A product of such a matrix with the vector of +0 is
// then +0 in every row: each d(i)*(+0) is +0, each o(e)*(+0) a zero, and a
// zero added to +0 stays +0.
bool zero_maps_to_zero(const double* d, i32 n, const double* o, i32 ne) {
  constexpr std::uint64_t kExponent = 0x7ff;
  std::uint64_t sign = 0, nonfinite = 0;  // bit 11: an exponent of all ones
  for (i32 i = 0; i < n; ++i) {
    const std::uint64_t u = bits(d[i]);
    sign |= u;
    nonfinite |= ((u >> 52) & kExponent) + 1;
  }
  for (i32 e = 0; e < ne; ++e) nonfinite |= ((bits(o[e]) >> 52) & kExponent) + 1;
  return (sign >> 63) == 0 && (nonfinite & (kExponent + 1)) == 0;
}

// True when rows 1..n of the K interleaved vectors x all hold +0.
template <int K>
bool all_plus_zero(const double* x, i32 n) {
  std::uint64_t any = 0;
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(K) * n; ++i) any |= bits(x[i]);
  return any == 0;
}

// v(c, i) = value(c) for the K lanes of row i, every value formed before
// any is stored, so that the lanes of a row can run as one.
template <int K, class F>
inline void store(const Mat<double>& v, i32 i, F value) {
  double t[K];
  for (i32 c = 1; c <= K; ++c) t[c - 1] = value(c);
  for (i32 c = 1; c <= K; ++c) v(c, i) = t[c - 1];
}

// One V-cycle on level l for K interleaved pairs (b, x): every vector gets
// exactly the operations of a cycle of its own, and each level's matrix is
// read once for all K.  x_zero: rows 1..lvnode(l) of x hold +0.  res: the
// residual, K x lvnode(l) at least; a level's residual is dead while the
// levels below run (the prolongation overwrites it), so every level shares
// the one buffer.
template <int K>
void cycle(const MgLevels& h, const double* b, double* x, i32 l, bool x_zero,
           double* res) {
  const Vec<const i32> lvn(h.lvnode), lvf(h.lvfree);
  if (l == 1) {
    coarse_solve<K>(h, b, x, lvf(1));
    return;
  }

  // The level's counts, its matrix and its pair rows.
  const Vec<const i32> cn(h.cumnode), ce(h.cumedge), cp(h.cumpair), lvd(h.lvdir),
      lvs(h.lvsweep), fl(h.freelist);
  const i32 n = lvn(l), nc = lvn(l - 1), nf = lvf(l), ndir = lvd(l);
  const i32 noff = cn(l - 1), eoff = ce(l - 1), ne = ce(l) - ce(l - 1);
  const i32 first = cp(l - 1) + 1, last = cp(l);
  const i32 nu = l == h.nlev ? h.nsweep : lvs(l);
  const Mat<const i32> se(h.stkedge, h.stkemax), pr(h.pairs, h.maxedge);
  const double* d = h.stkdiag + noff;
  const double* o = h.stkoff + eoff;
  const Vec<const double> dv(d);
  const Mat<const double> bv(b, K);
  const Mat<double> xv(x, K), rv(res, K);

  // Every entry that is read is written first: the restriction writes
  // rows 1..nc of rcoarse and xcoarse (a parent is a node of level l-1),
  // and no more rows are held, so that each level's blocks are dense.
  Scratch<double> rcoarse, xcoarse;
  obtain_scratch("mg", {{"lvnode(l-1)", nc}}, [&] {
    rcoarse.reset(extent(K, nc));
    xcoarse.reset(extent(K, nc));
  });
  const Mat<double> rc = rcoarse.mat(K), xc = xcoarse.mat(K);

  // The residual res = A x - b on the free nodes is formed in two steps: the
  // product (whose Dirichlet rows are 0), then b subtracted.  A sweep that
  // follows a product subtracts b as it reads the row: the residual itself
  // is not kept, as the next product overwrites it.  From a zero start on a
  // matrix that maps +0 to +0 the product is +0 in every row and is not
  // formed: the residual is then 0 - b, with the bits the product would
  // give.  The check reads the matrix once; the product would read its
  // edges and two vectors.
  enum class Held { product, zero_product };  // what res stands for
  auto product = [&] {
    edge_product<K>(x, res, d, o, se.col(1) + eoff, se.col(2) + eoff, n, ne, h.dirlist, ndir);
  };
  // The residual in res, formed from what res stands for.
  auto form_residual = [&](Held held) {
    if (held == Held::zero_product)
      for (i32 i = 1; i <= n; ++i)
        for (i32 c = 1; c <= K; ++c) rv(c, i) = 0.0;
    for (i32 k = 1; k <= nf; ++k) {
      const i32 f = fl(k);
      if (held == Held::product) {
        store<K>(rv, f, [&](i32 c) { return rv(c, f) - bv(c, f); });
      } else {
        store<K>(rv, f, [&](i32 c) { return 0.0 - bv(c, f); });
      }
    }
  };
  // One weighted Jacobi sweep with the residual of the current x, taken
  // row by row from what res stands for.  The residual of a row is a
  // stored real, rounded as such before the sweep divides it; 0 - b needs
  // no rounding.
  auto sweep = [&](Held held) {
    for (i32 k = 1; k <= nf; ++k) {
      const i32 f = fl(k);
      if (held == Held::product) {
        store<K>(xv, f, [&](i32 c) {
          return xv(c, f) - (stored(rv(c, f) - bv(c, f)) / dv(f)) * kOmega;
        });
      } else {
        store<K>(xv, f, [&](i32 c) { return xv(c, f) - ((0.0 - bv(c, f)) / dv(f)) * kOmega; });
      }
    }
  };

  // Pre-smoothing.
  Held held = Held::product;
  if (x_zero && zero_maps_to_zero(d, n, o, ne)) {
    held = Held::zero_product;
  } else {
    product();
  }
  for (i32 s = 1; s <= nu; ++s) {
    sweep(held);
    product();
    held = Held::product;
  }
  form_residual(held);

  // Restriction, the transpose of the prolongation below.
  for (i32 i = 1; i <= nc; ++i)
    for (i32 c = 1; c <= K; ++c) {
      rc(c, i) = rv(c, i);
      xc(c, i) = 0.0;
    }
  for (i32 k = first; k <= last; ++k) {
    const i32 m = pr(k, 1), a = pr(k, 2);
    store<K>(rc, a, [&](i32 c) { return rc(c, a) + kHalf * rv(c, m); });
  }

  cycle<K>(h, rcoarse.data(), xcoarse.data(), l - 1, true, res);

  // Prolongation: a new node gets half of each parent's value, a new node
  // without pair rows (a Dirichlet node) 0.
  for (i32 i = 1; i <= nc; ++i)
    for (i32 c = 1; c <= K; ++c) rv(c, i) = xc(c, i);
  for (i32 i = nc + 1; i <= n; ++i)
    for (i32 c = 1; c <= K; ++c) rv(c, i) = 0.0;
  for (i32 k = first; k <= last; ++k) {
    const i32 m = pr(k, 1), a = pr(k, 2);
    store<K>(rv, m, [&](i32 c) { return rv(c, m) + kHalf * xc(c, a); });
  }
  for (i32 k = 1; k <= nf; ++k) {
    const i32 f = fl(k);
    store<K>(xv, f, [&](i32 c) { return xv(c, f) - rv(c, f); });
  }

  // Post-smoothing.  Each sweep uses the residual formed just before it;
  // the residual after the last sweep would change nothing in x and is
  // not formed.
  for (i32 s = 1; s <= nu; ++s) {
    product();
    sweep(Held::product);
  }
}

}  // namespace

void mg(const double* b, double* x, const i32* freelist, const i32* dirlist, const i32* lvfree,
        const i32* lvdir, const i32& nres, const i32& ncoarse, const i32& lev, const i32* cumnode,
        const i32* lvnode, const i32* cumpair, const i32* cumedge, const i32* stkedge,
        const i32* pairs, const double* stkdiag, const double* stkoff, const i32& nmax,
        const i32& maxedge, const double* at, const i32& maxlev, const i32& nlev,
        const i32& nsweep, const i32* lvsweep, const i32& ldat, const i32& stknmax,
        const i32& stkemax) {
  const MgLevels h{freelist, dirlist, lvfree, lvdir,   cumnode, lvnode, cumpair, cumedge,
                   stkedge,  pairs,   stkdiag, stkoff, at,      nmax,   maxedge, maxlev,
                   nlev,     nsweep,  lvsweep, ldat,   stknmax, stkemax};
  const i32 l = lev;
  // The scratch holds the rows that the call writes, however long nres and
  // ncoarse are: the residual has lvnode(lev) rows (each level below has
  // fewer), a level's coarse vectors lvnode(l-1).
  static_cast<void>(nres);
  static_cast<void>(ncoarse);
  const i32 n = Vec<const i32>(lvnode)(l);
  Scratch<double> res;
  if (l > 1) obtain_scratch("mg", {{"lvnode(lev)", n}}, [&] { res.reset(extent(n)); });
  cycle<1>(h, b, x, l, all_plus_zero<1>(x, n), res.data());
}

void mg_pair(const MgLevels& h, const double* b1, double* x1, const double* b2, double* x2) {
  const i32 l = h.nlev, n = Vec<const i32>(h.lvnode)(l), nf = Vec<const i32>(h.lvfree)(l);
  Scratch<double> bb, xx, res;
  obtain_scratch("mg", {{"nnode", n}}, [&] {
    bb.reset(extent(2, n));
    xx.reset(extent(2, n));
    res.reset(extent(2, n));
  });
  const Mat<double> bm = bb.mat(2), xm = xx.mat(2);
  const Vec<const double> b1v(b1), b2v(b2);
  const Vec<double> x1v(x1), x2v(x2);
  for (i32 i = 1; i <= n; ++i) {
    bm(1, i) = b1v(i);
    bm(2, i) = b2v(i);
    xm(1, i) = x1v(i);
    xm(2, i) = x2v(i);
  }
  cycle<2>(h, bb.data(), xx.data(), l, all_plus_zero<2>(xx.data(), n), res.data());
  // Only the free rows of x change.
  const Vec<const i32> fl(h.freelist);
  for (i32 k = 1; k <= nf; ++k) {
    const i32 f = fl(k);
    x1v(f) = xm(1, f);
    x2v(f) = xm(2, f);
  }
}

}  // namespace oxlip
