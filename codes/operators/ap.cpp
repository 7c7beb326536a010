// Product with an edge-form matrix on the current mesh.
#include "common/arrays.hpp"
#include "operators/operators.hpp"

namespace oxlip {

void ap(const double* x, double* y, const double* d, const double* o, const i32* edgenode,
        const i32& nmax, const i32& maxedge, const i32& n, const i32& ne, const i32* dirlist,
        const i32& ndir) {
  (void)nmax;
  const Vec<const double> xv(x);
  const Vec<double> yv(y);
  const Vec<const double> dv(d);
  const Vec<const double> ov(o);
  const Mat<const i32> en(edgenode, maxedge);
  // The two node columns of the edge table as vectors of their own, so that
  // the edge loop streams through both.
  const Vec<const i32> ep(en.col(1));
  const Vec<const i32> eq(en.col(2));
  const Vec<const i32> dl(dirlist);

  const i32 nn = n;
  const i32 nen = ne;
  for (i32 i = 1; i <= nn; ++i) yv(i) = dv(i) * xv(i);
  for (i32 e = 1; e <= nen; ++e) {
    const i32 p = ep(e);
    const i32 q = eq(e);
    const double c = ov(e);
    yv(p) = yv(p) + c * xv(q);
    yv(q) = yv(q) + c * xv(p);
  }
  // Rows only: an entry of x at a Dirichlet node still reaches its
  // neighbours, the callers keep it zero.
  const i32 nd = ndir;
  for (i32 k = 1; k <= nd; ++k) yv(dl(k)) = 0.0;
}

}  // namespace oxlip
