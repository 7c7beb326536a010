// The triangle (0,0), (1,0), (0,1) of the worked split cases.
#pragma once

#include <array>

#include "support/meshes.hpp"

namespace oxlip::testing {

// Nodes 1 (0,0), 2 (1,0), 3 (0,1), all free; edges 1 = (1, 2), 2 = (2, 3),
// 3 = (1, 3) with marker 0; one triangle of kind 0 and generation gen
// whose edges are stored in `order`.
inline Mesh triangle(i32 gen, std::array<i32, 3> order = {1, 2, 3}, i32 nmax = 64) {
  Mesh m(nmax);
  m.nnode = 3;
  const double x[] = {0, 1, 0}, y[] = {0, 0, 1};
  for (i32 n = 1; n <= 3; ++n) {
    m.xnode(n) = x[n - 1];
    m.ynode(n) = y[n - 1];
    m.freelist(n) = n;
  }
  m.nfree = 3;
  m.nedge = 3;
  const i32 ends[3][2] = {{1, 2}, {2, 3}, {1, 3}};
  for (i32 e = 1; e <= 3; ++e) {
    m.en()(e, 1) = ends[e - 1][0];
    m.en()(e, 2) = ends[e - 1][1];
  }
  m.ntri = 1;
  for (i32 c = 1; c <= 3; ++c) m.te()(1, c) = order[static_cast<std::size_t>(c - 1)];
  m.tf()(1, 1) = 0;
  m.tf()(1, 2) = gen;
  m.curves()(1, 3) = 1.0;
  return m;
}

}  // namespace oxlip::testing
