// The edge-form product on K interleaved vectors.
#include "operators/edge_product.hpp"

namespace oxlip {

template <int K>
void edge_product(const double* __restrict x, double* __restrict y, const double* d,
                  const double* o, const i32* ep, const i32* eq, i32 n, i32 ne,
                  const i32* dirlist, i32 ndir) {
  const Mat<const double> xv(x, K);
  const Mat<double> yv(y, K);
  const Vec<const double> dv(d), ov(o);
  const Vec<const i32> pv(ep), qv(eq), dl(dirlist);
  for (i32 i = 1; i <= n; ++i)
    for (i32 c = 1; c <= K; ++c) yv(c, i) = dv(i) * xv(c, i);
  for (i32 e = 1; e <= ne; ++e) {
    const i32 p = pv(e);
    const i32 q = qv(e);
    const double v = ov(e);
    for (i32 c = 1; c <= K; ++c) yv(c, p) = yv(c, p) + v * xv(c, q);
    for (i32 c = 1; c <= K; ++c) yv(c, q) = yv(c, q) + v * xv(c, p);
  }
  // Rows only: an entry of x at a Dirichlet node still reaches its
  // neighbours; the callers keep it zero.
  for (i32 k = 1; k <= ndir; ++k)
    for (i32 c = 1; c <= K; ++c) yv(c, dl(k)) = 0.0;
}

template void edge_product<1>(const double* __restrict, double* __restrict, const double*,
                              const double*, const i32*, const i32*, i32, i32, const i32*, i32);
template void edge_product<2>(const double* __restrict, double* __restrict, const double*,
                              const double*, const i32*, const i32*, i32, i32, const i32*, i32);

}  // namespace oxlip
