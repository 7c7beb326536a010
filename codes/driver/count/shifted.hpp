// The shifted matrix K - sigma M of the final mesh on its free nodes, and
// its Galerkin restriction to the space that a coarser level prolongates
// into the final mesh.
#pragma once

#include <cstdint>
#include <vector>

#include "driver/state.hpp"

namespace oxlip {

// A symmetric matrix on free-node positions (row p, column p of node
// freelist(p)): one entry per position pair of the upper triangle, row <=
// column; an entry may come more than once and then counts summed.
struct Shifted {
  std::vector<i32> irn, jcn;
  std::vector<double> a;
  void put(i32 i, i32 j, double v) {
    irn.push_back(i < j ? i : j);
    jcn.push_back(i < j ? j : i);
    a.push_back(v);
  }
  void reserve(std::size_t n) {
    irn.reserve(n);
    jcn.reserve(n);
    a.reserve(n);
  }
};

// S = K - sigma M on the free nodes of the current (final) mesh when l is
// its level; for an earlier level l, P^T S P on the free nodes of level l,
// P the prolongation from level l to the final mesh over the stacked
// hierarchy pairs: S restricted to the final mesh's vectors that come from
// level l.  Its eigenvalues relative to P^T M P lie above the final
// mesh's of the same index, so it has no more negative eigenvalues than S.
Shifted shifted_matrix(const DriverState& s, double sigma, i32 l);

}  // namespace oxlip
