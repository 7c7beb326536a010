// Block orthonormalisation against a fixed orthonormal block.
#include "common/arrays.hpp"
#include "common/blas_lapack.hpp"
#include "common/stored.hpp"
#include "operators/operators.hpp"

namespace oxlip {

void onb1(const double* wblock, double* vblock, const i32& nmax, const i32& nnode, const i32& nfix,
          i32& nvec) {
  const Mat<const double> w(wblock, nmax);
  const Mat<double> v(vblock, nmax);
  const i32 nr = nnode;
  const i32 nw = nfix;
  // Absolute: a column is dependent when its remainder is this short,
  // whatever its length or its norm on entry.
  const double tol = 1e-15;
  i32 i = 1;
  while (i <= nvec) {
    // First the fixed block, then the earlier columns, each coefficient
    // from the column as already updated.
    for (i32 j = 1; j <= nw; ++j) {
      const double c = la::ddot(nr, w.col(j), 1, v.col(i), 1);
      la::daxpy(nr, -c, w.col(j), 1, v.col(i), 1);
    }
    for (i32 j = 1; j <= i - 1; ++j) {
      const double c = la::ddot(nr, v.col(j), 1, v.col(i), 1);
      la::daxpy(nr, -c, v.col(j), 1, v.col(i), 1);
    }
    // The norm is a real of its own (common/stored.hpp): the test and the
    // reciprocal read it rounded, whatever precision dnrm2 returns it in.
    const double s = stored(la::dnrm2(nr, v.col(i), 1));
    if (s < tol) {
      if (i == nvec) {
        // The last column keeps its remainder beyond the new count.
        nvec = i - 1;
        return;
      }
      // The last column moves in and is projected against everything anew.
      la::dcopy(nr, v.col(nvec), 1, v.col(i), 1);
      nvec = nvec - 1;
      continue;
    }
    const double r = stored(1.0 / s);
    la::dscal(nr, r, v.col(i), 1);
    i = i + 1;
  }
  nvec = i - 1;
}

}  // namespace oxlip
