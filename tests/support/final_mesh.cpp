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
  return v[static_cast<std::size_t>(k)];
}

}  // namespace

FinalMesh::FinalMesh(const Output& o, int nev_)
    : nnode(o.nnode), nedge(o.nedge), ntri(o.ntri), nfree(o.nnode - o.ndir), ndir(o.ndir),
      nev(nev_), triedge(extent(ntri, 3)), edgenode(extent(nedge, 2)), edflag(extent(nedge, 2)),
      freelist(nfree), dirlist(nnode), xnode(nnode), ynode(nnode), adiag(nnode), mdiag(nnode),
      aedge(nedge), medge(nedge), evec(extent(nnode, nev_)), ritz(350) {
  for (i32 t = 1; t <= ntri; ++t)
    for (i32 c = 1; c <= 3; ++c) te()(t, c) = at(o.triedge, 3 * (t - 1) + (c - 1));
  const bool flags = !o.edflag.empty();
  for (i32 e = 1; e <= nedge; ++e)
    for (i32 c = 1; c <= 2; ++c) {
      en()(e, c) = at(o.edgenode, 2 * (e - 1) + (c - 1));
      if (flags) ef()(e, c) = at(o.edflag, 2 * (e - 1) + (c - 1));
    }
  for (i32 n = 1; n <= nnode; ++n) xnode(n) = at(o.xnode, n - 1), ynode(n) = at(o.ynode, n - 1);
  for (i32 k = 1; k <= ndir; ++k) dirlist(k) = at(o.dirlist, k - 1);
  if (!o.freelist.empty()) {
    for (i32 k = 1; k <= nfree; ++k) freelist(k) = at(o.freelist, k - 1);
  } else {
    Buf<i32> dir(nnode);
    for (i32 k = 1; k <= ndir; ++k) dir(dirlist(k)) = 1;
    i32 k = 0;
    for (i32 n = 1; n <= nnode && k < nfree; ++n)
      if (dir(n) == 0) freelist(++k) = n;
  }
  for (i32 i = 1; i <= nev; ++i) {
    ritz(i) = at(o.ritz, i - 1);
    for (i32 n = 1; n <= nnode; ++n) ev()(n, i) = at(at(o.evec, i - 1), n - 1);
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
  return free_eigenvalues(f.nfree, f.freelist.data(), f.nnode, f.nedge, f.edgenode.data(),
                          f.nedge, f.adiag.data(), f.aedge.data(), f.mdiag.data(),
                          f.medge.data());
}

}  // namespace oxlip::testing
