/*
 * Rebuilds the final mesh, the reported eigenvectors and the Ritz values of a result file in the
 * program's 1-based arrays. It then assembles stiffness and mass again with tr2am. Two checks
 * build on that assembly: how far the reported vectors are from M-orthonormal, and, through a
 * dense generalized eigensolve on the free nodes, how much of each dense eigenvector below a shift
 * lies in the span of chosen reported pairs. The constructor must run first, since mass and
 * span_fractions read the edge-form M it builds: mdiag on the diagonal and medge(e) at both orders
 * of edge e's ends.
 */
#include "support/final_mesh.hpp"

#include <algorithm>
#include <cmath>

#include "common/blas_lapack.hpp"
#include "operators/operators.hpp"
#include "support/dense.hpp"

namespace oxlip::testing {

namespace {

// Entry k (0-based) of a vector read from the file.
template <class V>
const typename V::value_type& at(const V& v, i32 k) {
  // k is already 0-based: every caller subtracts one from its 1-based index before reading the
  // flat file vector.
  return v[static_cast<std::size_t>(k)];
}

}  // namespace

FinalMesh::FinalMesh(const Output& o, int nev_)
    : nnode(o.nnode), nedge(o.nedge), ntri(o.ntri), nfree(o.nnode - o.ndir), ndir(o.ndir),
      nev(nev_), triedge(extent(ntri, 3)), edgenode(extent(nedge, 2)), edflag(extent(nedge, 2)),
      freelist(nfree), dirlist(nnode), xnode(nnode), ynode(nnode), adiag(nnode), mdiag(nnode),
      aedge(nedge), medge(nedge), evec(extent(nnode, nev_)), ritz(350) {
  // File vectors are flat, row by row: entry c of triangle t sits at 3(t-1)+(c-1), so triangle 2,
  // entry 1 is offset 3.
  for (i32 t = 1; t <= ntri; ++t)
    for (i32 c = 1; c <= 3; ++c) te()(t, c) = at(o.triedge, 3 * (t - 1) + (c - 1));
  // Edge flags are optional in the file; when it has none, edflag is left unwritten here.
  const bool flags = !o.edflag.empty();
  for (i32 e = 1; e <= nedge; ++e)
    for (i32 c = 1; c <= 2; ++c) {
      en()(e, c) = at(o.edgenode, 2 * (e - 1) + (c - 1));
      if (flags) ef()(e, c) = at(o.edflag, 2 * (e - 1) + (c - 1));
    }
  for (i32 n = 1; n <= nnode; ++n) xnode(n) = at(o.xnode, n - 1), ynode(n) = at(o.ynode, n - 1);
  for (i32 k = 1; k <= ndir; ++k) dirlist(k) = at(o.dirlist, k - 1);
  // Without a file free list, the free nodes are rebuilt as the nodes absent from dirlist,
  // ascending: with nnode 5 and dirlist {1, 4}, freelist becomes 2, 3, 5.
  if (!o.freelist.empty()) {
    for (i32 k = 1; k <= nfree; ++k) freelist(k) = at(o.freelist, k - 1);
  } else {
    Buf<i32> dir(nnode);
    for (i32 k = 1; k <= ndir; ++k) dir(dirlist(k)) = 1;
    i32 k = 0;
    // The k < nfree guard keeps writes within freelist when dirlist repeats a node, because nfree
    // = nnode - ndir then undercounts the unmarked nodes.
    for (i32 n = 1; n <= nnode && k < nfree; ++n)
      if (dir(n) == 0) freelist(++k) = n;
  }
  for (i32 i = 1; i <= nev; ++i) {
    ritz(i) = at(o.ritz, i - 1);
    // The file holds one vector per eigenpair; vector i fills column i of ev().
    for (i32 n = 1; n <= nnode; ++n) ev()(n, i) = at(at(o.evec, i - 1), n - 1);
  }
  i32 degen = 0;
  // The capacities passed equal the counts, because every array here was sized exactly to them.
  tr2am(triedge.data(), edgenode.data(), xnode.data(), ynode.data(), nnode, nedge, ntri, nnode,
        nedge, ntri, adiag.data(), mdiag.data(), aedge.data(), medge.data(), degen);
}

// Edge form of x^T M y: edge e = (a, b) contributes medge(e) at both (a, b) and (b, a). With nnode
// 2, one edge, mdiag (2, 2), medge 1 and x = y = (1, 1), the sum is 2 + 2 + 1·(1 + 1) = 6.
double FinalMesh::mass(const double* x, const double* y) const {
  double s = 0;
  for (i32 n = 1; n <= nnode; ++n) s += x[n - 1] * mdiag(n) * y[n - 1];
  for (i32 e = 1; e <= nedge; ++e) {
    const i32 a = en()(e, 1), b = en()(e, 2);
    s += medge(e) * (x[a - 1] * y[b - 1] + x[b - 1] * y[a - 1]);
  }
  return s;
}

// Every ordered pair (i, j) is compared with the identity entry, so 0 means exactly M-orthonormal
// to rounding.
double FinalMesh::mass_orthonormality_defect() const {
  double worst = 0;
  for (i32 i = 1; i <= nev; ++i)
    for (i32 j = 1; j <= nev; ++j)
      worst = std::max(worst, std::fabs(mass(ev().col(i), ev().col(j)) - (i == j ? 1.0 : 0.0)));
  return worst;
}

std::vector<double> dense_eigenvalues(const FinalMesh& f) {
  return free_eigenvalues(f.nfree, f.freelist.data(), f.nnode, f.nedge, f.edgenode.data(),
                          f.nedge, f.adiag.data(), f.aedge.data(), f.mdiag.data(),
                          f.medge.data());
}

// Forms dense K and M on the free nodes with free_block and solves K z = w M z with LAPACK dsygvx
// for w in (-1, sigma]. For each z found, it forms c_p = u_p^T M z over the chosen pairs and
// returns c^T G^-1 c.
std::vector<double> span_fractions(const FinalMesh& f, double sigma, const std::vector<int>& pairs) {
  // At most 64 eigenpairs below sigma.
  const i32 n = f.nfree;
  std::vector<double> a = free_block(n, f.freelist.data(), f.nnode, f.nedge, f.edgenode.data(),
                                     f.nedge, f.adiag.data(), f.aedge.data());
  std::vector<double> b = free_block(n, f.freelist.data(), f.nnode, f.nedge, f.edgenode.data(),
                                     f.nedge, f.mdiag.data(), f.medge.data());
  // Only the eigenpairs below sigma (K is semi-definite: none below -1).
  std::vector<double> w(static_cast<std::size_t>(n)), work(static_cast<std::size_t>(64 * n + 64));
  std::vector<i32> iwork(5 * static_cast<std::size_t>(n)), ifail(static_cast<std::size_t>(n));
  i32 info = 0, found = 0, ldz = n;
  std::vector<double> z(static_cast<std::size_t>(n) * 64);
  // itype 1 is A z = w B z; range 'V' takes the half-open interval (vl, vu] = (-1, sigma], so
  // LAPACK ignores il and iu, and abstol 0 selects its default tolerance. The returned z columns
  // are B-normalised.
  la::dsygvx(1, 'V', 'V', 'U', n, a.data(), n, b.data(), n, -1.0, sigma, 1, n, 0.0, found,
             w.data(), z.data(), ldz, work.data(), static_cast<i32>(work.size()), iwork.data(),
             ifail.data(), info);
  // Any nonzero info, including eigenvectors that fail to converge, gives an empty result.
  if (info != 0) return {};
  // Column j of z is eigenvector j on the free nodes, M-normalised; the
  // Gram matrix G = U^T M U of the pairs and the products U^T M x give the
  // projection's squared M-norm c^T G^-1 c.
  const std::size_t k = pairs.size();
  std::vector<std::vector<double>> mu(k);
  // mu[p] holds M u_p read at the free nodes, so its dot with a free-node vector equals u_p^T M z
  // with z taken as zero on the Dirichlet nodes.
  for (std::size_t p = 0; p < k; ++p) {
    const double* u = f.ev().col(pairs[p]);
    std::vector<double> x(static_cast<std::size_t>(f.nnode), 0.0);
    // M u over all nodes, read at the free nodes.
    for (i32 i = 1; i <= f.nnode; ++i) x[static_cast<std::size_t>(i - 1)] = f.mdiag(i) * u[i - 1];
    for (i32 e = 1; e <= f.nedge; ++e) {
      const i32 s1 = f.en()(e, 1), s2 = f.en()(e, 2);
      x[static_cast<std::size_t>(s1 - 1)] += f.medge(e) * u[s2 - 1];
      x[static_cast<std::size_t>(s2 - 1)] += f.medge(e) * u[s1 - 1];
    }
    mu[p].resize(static_cast<std::size_t>(n));
    for (i32 q = 1; q <= n; ++q) mu[p][static_cast<std::size_t>(q - 1)] = x[static_cast<std::size_t>(f.freelist(q) - 1)];
  }
  // G is the Gram matrix of the chosen pairs under M, stored column-major at p + q k.
  std::vector<double> g(k * k);
  for (std::size_t p = 0; p < k; ++p)
    for (std::size_t q = 0; q < k; ++q) g[p + q * k] = f.mass(f.ev().col(pairs[p]), f.ev().col(pairs[q]));
  std::vector<double> frac;
  for (i32 j = 1; j <= found; ++j) {
    const double* x = z.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(n);
    std::vector<double> c(k);
    for (std::size_t p = 0; p < k; ++p)
      c[p] = la::ddot(n, mu[p].data(), 1, x, 1);
    // This local z is a copy of c that dense_solve overwrites with G^-1 c, so part = c^T G^-1 c.
    // With one M-normalised pair, G = [1] and part = c^2, and a dense eigenvector equal to that
    // pair gives 1.
    std::vector<double> z = c;
    if (k > 0) dense_solve(static_cast<i32>(k), g, z);
    double part = 0;
    for (std::size_t p = 0; p < k; ++p) part += c[p] * z[p];
    frac.push_back(part);
  }
  return frac;
}

}  // namespace oxlip::testing
