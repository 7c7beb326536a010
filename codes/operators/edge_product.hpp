// The edge-form product shared by ap, ap1 and the multigrid, on K vectors
// at once.  The K vectors are interleaved: entry i of vector c is element
// (c, i) of a K-row view, so one edge's matrix value and node numbers are
// read once for all K.  Every vector gets exactly the operations, in the
// order, of a product on its own.
#pragma once

#include "common/arrays.hpp"

namespace oxlip {

// y = A x for the matrix with diagonal d(1..n) and the value o(e) coupling
// nodes ep(e) and eq(e), e = 1..ne; then rows dirlist(1..ndir) of y are 0.
// x and y are distinct.
// Defined out of line (K = 1 and 2), so that the compiler keeps x and y
// apart and runs the K vectors of an edge as one.
template <int K>
void edge_product(const double* __restrict x, double* __restrict y, const double* d,
                  const double* o, const i32* ep, const i32* eq, i32 n, i32 ne,
                  const i32* dirlist, i32 ndir);

}  // namespace oxlip
