#include "support/final_mesh.hpp"

#include <algorithm>
#include <cmath>

#include "common/blas_lapack.hpp"
#include "operators/operators.hpp"

namespace oxlip::testing {

FinalMesh::FinalMesh(const Output& o, int nev_)
    : nnode(o.nnode), nedge(o.nedge), ntri(o.ntri), nfree(o.nnode - o.ndir), ndir(o.ndir),
      nev(nev_), triedge(extent(ntri, 3)), edgenode(extent(nedge, 2)), edflag(extent(nedge, 2)),
      freelist(nfree), dirlist(nnode), xnode(nnode), ynode(nnode), adiag(nnode), mdiag(nnode),
      aedge(nedge), medge(nedge), evec(extent(nnode, nev_)), ritz(350) {
  for (i32 t = 1; t <= ntri; ++t)
    for (i32 c = 1; c <= 3; ++c) te()(t, c) = o.triedge[static_cast<std::size_t>(3 * (t - 1) + (c - 1))];
  const bool flags = !o.edflag.empty();
  for (i32 e = 1; e <= nedge; ++e)
    for (i32 c = 1; c <= 2; ++c) {
      const std::size_t at = static_cast<std::size_t>(2 * (e - 1) + (c - 1));
      en()(e, c) = o.edgenode[at];
      if (flags) ef()(e, c) = o.edflag[at];
    }
  for (i32 n = 1; n <= nnode; ++n)
    xnode(n) = o.xnode[static_cast<std::size_t>(n - 1)], ynode(n) = o.ynode[static_cast<std::size_t>(n - 1)];
  for (i32 k = 1; k <= ndir; ++k) dirlist(k) = o.dirlist[static_cast<std::size_t>(k - 1)];
  if (!o.freelist.empty()) {
    for (i32 k = 1; k <= nfree; ++k) freelist(k) = o.freelist[static_cast<std::size_t>(k - 1)];
  } else {
    std::vector<bool> dir(static_cast<std::size_t>(nnode) + 1, false);
    for (i32 d : o.dirlist) dir[static_cast<std::size_t>(d)] = true;
    i32 k = 0;
    for (i32 n = 1; n <= nnode && k < nfree; ++n)
      if (!dir[static_cast<std::size_t>(n)]) freelist(++k) = n;
  }
  for (i32 i = 1; i <= nev; ++i) {
    ritz(i) = o.ritz[static_cast<std::size_t>(i - 1)];
    for (i32 n = 1; n <= nnode; ++n)
      ev()(n, i) = o.evec[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(n - 1)];
  }
  i32 degen = 0;
  tr2am(triedge.data(), edgenode.data(), xnode.data(), ynode.data(), nnode, nedge, ntri, nnode,
        nedge, ntri, adiag.data(), mdiag.data(), aedge.data(), medge.data(), degen);
}

double FinalMesh::mass(const double* x, const double* y) const {
  double s = 0;
  for (i32 n = 1; n <= nnode; ++n) s += x[n - 1] * mdiag(n) * y[n - 1];
  for (i32 e = 1; e <= nedge; ++e) {
    const i32 a = en()(e, 1), b = en()(e, 2);
    s += medge(e) * (x[a - 1] * y[b - 1] + x[b - 1] * y[a - 1]);
  }
  return s;
}

double FinalMesh::mass_orthonormality_defect() const {
  double worst = 0;
  for (i32 i = 1; i <= nev; ++i)
    for (i32 j = 1; j <= nev; ++j)
      worst = std::max(worst, std::fabs(mass(ev().col(i), ev().col(j)) - (i == j ? 1.0 : 0.0)));
  return worst;
}

std::vector<double> dense_eigenvalues(const FinalMesh& f) {
  const i32 n = f.nfree;
  std::vector<i32> pos(static_cast<std::size_t>(f.nnode) + 1, 0);
  for (i32 p = 1; p <= n; ++p) pos[static_cast<std::size_t>(f.freelist(p))] = p;
  Buf<double> a(extent(n, n)), b(extent(n, n));
  const Mat<double> am = a.mat(n), bm = b.mat(n);
  for (i32 i = 1; i <= f.nnode; ++i)
    if (const i32 p = pos[static_cast<std::size_t>(i)]) am(p, p) = f.adiag(i), bm(p, p) = f.mdiag(i);
  for (i32 e = 1; e <= f.nedge; ++e) {
    const i32 p = pos[static_cast<std::size_t>(f.en()(e, 1))];
    const i32 q = pos[static_cast<std::size_t>(f.en()(e, 2))];
    if (p > 0 && q > 0) {
      am(std::min(p, q), std::max(p, q)) = f.aedge(e);
      bm(std::min(p, q), std::max(p, q)) = f.medge(e);
    }
  }
  std::vector<double> w(static_cast<std::size_t>(n)), work(static_cast<std::size_t>(64 * n + 64));
  i32 info = 0;
  la::dsygv(1, 'N', 'U', n, a.data(), n, b.data(), n, w.data(), work.data(),
            static_cast<i32>(work.size()), info);
  if (info != 0) w.clear();
  return w;
}

}  // namespace oxlip::testing
