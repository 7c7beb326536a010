// Product with the stacked stiffness matrix of one level.
#include "common/arrays.hpp"
#include "operators/edge_product.hpp"
#include "operators/operators.hpp"

namespace oxlip {

// Applies one level's stiffness, stored in the stacked tables from offsets noff (nodes) and eoff
// (edges), to x.
void ap1(const double* x, double* y, const double* stkdiag, const double* stkoff,
         const i32* stkedge, const i32& nmax, const i32& maxedge, const i32& n, const i32& ne,
         const i32& stknmax, const i32& stkemax, const i32& noff, const i32& eoff,
         const i32* dirlist, const i32& ndir) {
  (void)nmax;
  (void)maxedge;
  (void)stknmax;
  // The edge table has stkemax rows, so column 1 holds each edge's first node and column 2 its
  // second.
  const Mat<const i32> se(stkedge, stkemax);
  // Every stacked array is shifted by the same offsets, so edge e of the level reads row eoff + e.
  // The Dirichlet rows of y come back zero.
  edge_product<1>(x, y, stkdiag + noff, stkoff + eoff, se.col(1) + eoff, se.col(2) + eoff, n, ne,
                  dirlist, ndir);
}

}  // namespace oxlip
