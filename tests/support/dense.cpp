/*
 * Builds dense reference matrices on the free nodes from edge-form data and solves them with
 * LAPACK. free_block turns node numbers into freelist positions and fills a full symmetric
 * column-major block. free_eigenvalues builds the stiffness and mass blocks that way and hands
 * them to dsygv, and dense_solve factors a block with dgesv.
 */
#include "support/dense.hpp"

#include <algorithm>
#include <stdexcept>

#include "common/blas_lapack.hpp"

namespace oxlip::testing {

std::vector<double> free_block(i32 nfree, const i32* freelist, i32 nnode, i32 nedge,
                               const i32* edgenode, i32 ld, const double* diag,
                               const double* off) {
  // Holds the 1-based freelist position of each node; 0 marks a node not in freelist, whose row
  // and column are left out.
  std::vector<i32> pos(static_cast<std::size_t>(nnode) + 1, 0);
  for (i32 p = 1; p <= nfree; ++p) pos[static_cast<std::size_t>(freelist[p - 1])] = p;
  const auto n = static_cast<std::size_t>(nfree);
  std::vector<double> a(n * n, 0.0);
  auto at = [&](i32 p, i32 q) -> double& {
    return a[static_cast<std::size_t>(p - 1) + static_cast<std::size_t>(q - 1) * n];
  };
  for (i32 i = 1; i <= nnode; ++i)
    if (const i32 p = pos[static_cast<std::size_t>(i)]) at(p, p) = diag[i - 1];
  const Mat<const i32> en(edgenode, ld);
  for (i32 e = 1; e <= nedge; ++e) {
    const i32 p = pos[static_cast<std::size_t>(en(e, 1))];
    const i32 q = pos[static_cast<std::size_t>(en(e, 2))];
    // An edge counts only if both of its end nodes are free; an edge touching a Dirichlet node
    // adds nothing.
    if (p > 0 && q > 0) at(p, q) = at(q, p) = off[e - 1];
  }
  return a;
}

std::vector<double> free_eigenvalues(i32 nfree, const i32* freelist, i32 nnode, i32 nedge,
                                     const i32* edgenode, i32 ld, const double* adiag,
                                     const double* aedge, const double* mdiag,
                                     const double* medge) {
  const i32 n = nfree;
  std::vector<double> a = free_block(n, freelist, nnode, nedge, edgenode, ld, adiag, aedge);
  std::vector<double> b = free_block(n, freelist, nnode, nedge, edgenode, ld, mdiag, medge);
  std::vector<double> w(static_cast<std::size_t>(n)), work(static_cast<std::size_t>(64 * n + 64));
  i32 info = 0;
  // Type 1 solves A x = lambda B x and 'N' asks for eigenvalues only; info is nonzero if the mass
  // block is not positive definite.
  la::dsygv(1, 'N', 'U', n, a.data(), n, b.data(), n, w.data(), work.data(),
            static_cast<i32>(work.size()), info);
  // An empty vector is the failure signal that callers test for.
  if (info != 0) w.clear();
  return w;
}

// The matrix is taken by value because dgesv overwrites it with its LU factors.
void dense_solve(i32 n, std::vector<double> a, std::vector<double>& rhs) {
  std::vector<i32> ipiv(static_cast<std::size_t>(n));
  i32 info = 0;
  la::dgesv(n, 1, a.data(), n, ipiv.data(), rhs.data(), n, info);
  if (info != 0) throw std::runtime_error("dense_solve: dgesv INFO " + std::to_string(info));
}

}  // namespace oxlip::testing
