// Product with an edge-form matrix on the current mesh.
#include "common/arrays.hpp"
#include "operators/edge_product.hpp"
#include "operators/operators.hpp"

namespace oxlip {

void ap(const double* x, double* y, const double* d, const double* o, const i32* edgenode,
        const i32& nmax, const i32& maxedge, const i32& n, const i32& ne, const i32* dirlist,
        const i32& ndir) {
  (void)nmax;
  const Mat<const i32> en(edgenode, maxedge);
  edge_product<1>(x, y, d, o, en.col(1), en.col(2), n, ne, dirlist, ndir);
}

}  // namespace oxlip
