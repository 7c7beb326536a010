// The parts of the mesh without a Dirichlet node: the stiffness on the free
// nodes is singular there, with the constant of each part as null vector
// and 0 as eigenvalue.  Nothing here runs on a mesh whose every part has a
// Dirichlet node.
#include "common/arrays.hpp"
#include "driver/state.hpp"
#include "operators/operators.hpp"

namespace oxlip {

void find_natural_parts(DriverState& s) {
  const Mat<i32> en = s.edgenode_m();
  Scratch<i32> label(extent(s.nnode));
  s.nnatural = natural_components(s.nnode, en.col(1), en.col(2), s.nedge, s.dirlist.data(),
                                  s.ndir, label.data());
  if (s.nnatural == 0) return;
  s.natural.reset(s.nmax);
  s.natsize.reset(s.nnatural);
  s.natsum.reset(s.nnatural);
  for (i32 i = 1; i <= s.nnode; ++i) {
    const i32 p = label(i);
    s.natural(i) = p;
    if (p > 0) s.natsize(p) = s.natsize(p) + 1;
  }
}

void extend_natural_parts(DriverState& s) {
  if (s.nnatural == 0) return;
  // Both parents of a new node are the ends of the edge it bisects, in one
  // part; a new Dirichlet node has no pair row and stays in none.
  const Mat<i32> np = s.newpair_m();
  for (i32 k = 1; k <= s.npair; ++k) s.natural(np(k, 1)) = s.natural(np(k, 2));
  for (i32 i = s.nold + 1; i <= s.nnode; ++i) {
    const i32 p = s.natural(i);
    if (p > 0) s.natsize(p) = s.natsize(p) + 1;
  }
}

void remove_part_means(DriverState& s, double* v) {
  // Every node of such a part is free, so its size counts its free rows.
  oxlip::remove_part_means(s.nfree, s.freelist.data(), s.natural.data(), s.nnatural,
                           s.natsize.data(), s.natsum.data(), v);
}

}  // namespace oxlip
