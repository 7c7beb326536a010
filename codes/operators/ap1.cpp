// Product with the stacked stiffness matrix of one level.
#include "common/arrays.hpp"
#include "operators/operators.hpp"

namespace oxlip {

void ap1(const double* x, double* y, const double* stkdiag, const double* stkoff,
         const i32* stkedge, const i32& nmax, const i32& maxedge, const i32& n, const i32& ne,
         const i32& stknmax, const i32& stkemax, const i32& noff, const i32& eoff,
         const i32* dirlist, const i32& ndir) {
  (void)nmax;
  (void)maxedge;
  (void)stknmax;
  const Vec<const double> xv(x);
  const Vec<double> yv(y);
  const Vec<const double> sd(stkdiag);
  const Vec<const double> so(stkoff);
  const Mat<const i32> se(stkedge, stkemax);
  const Vec<const i32> ep(se.col(1));
  const Vec<const i32> eq(se.col(2));
  const Vec<const i32> dl(dirlist);

  const i32 nn = n;
  const i32 nen = ne;
  const i32 no = noff;
  const i32 eo = eoff;
  for (i32 i = 1; i <= nn; ++i) yv(i) = sd(no + i) * xv(i);
  for (i32 j = 1; j <= nen; ++j) {
    const i32 p = ep(eo + j);
    const i32 q = eq(eo + j);
    const double c = so(eo + j);
    yv(p) = yv(p) + c * xv(q);
    yv(q) = yv(q) + c * xv(p);
  }
  const i32 nd = ndir;
  for (i32 k = 1; k <= nd; ++k) yv(dl(k)) = 0.0;
}

}  // namespace oxlip
