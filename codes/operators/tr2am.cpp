// Assembly of stiffness and consistent mass in edge form.
#include "common/arrays.hpp"
#include "common/vertices.hpp"
#include "operators/operators.hpp"

namespace oxlip {

void tr2am(const i32* triedge, const i32* edgenode, const double* xnode, const double* ynode,
           const i32& nmax, const i32& maxedge, const i32& maxtri, const i32& nnode,
           const i32& nedge, const i32& ntri, double* adiag, double* mdiag, double* aedge,
           double* medge, i32& degen) {
  (void)nmax;
  const Mat<const i32> te(triedge, maxtri);
  const Mat<const i32> en(edgenode, maxedge);
  const Vec<const double> xn(xnode);
  const Vec<const double> yn(ynode);
  const Vec<double> ad(adiag);
  const Vec<double> md(mdiag);
  const Vec<double> ae(aedge);
  const Vec<double> me(medge);

  // Clear by count only: rows beyond nnode and nedge keep their contents.
  for (i32 i = 1; i <= nnode; ++i) {
    ad(i) = 0.0;
    md(i) = 0.0;
  }
  for (i32 e = 1; e <= nedge; ++e) {
    ae(e) = 0.0;
    me(e) = 0.0;
  }
  degen = 0;

  for (i32 t = 1; t <= ntri; ++t) {
    const i32 e1 = te(t, 1);
    const i32 e2 = te(t, 2);
    const i32 e3 = te(t, 3);
    // Vertex 2 is shared by edges 1 and 2, vertex 1 is the other end of
    // edge 1 and vertex 3 the other end of edge 2.
    const TriangleVertices tv = triangle_vertices(en, e1, e2, e3);
    const i32 v1 = tv.end1, v2 = tv.shared, v3 = tv.end2;

    double k11;
    double k22;
    double k33;
    double k12;
    double k23;
    double k31;
    double mm;
    am(xn(v1), yn(v1), xn(v2), yn(v2), xn(v3), yn(v3), k11, k22, k33, k12, k23, k31, mm);
    // A triangle of zero area to rounding is degenerate; a NaN area is not
    // reported.  A flat triangle has a stiffness diagonal of at least
    // 1/kFlatSine in sum (two of its entries |Ei|^2/(2t) multiply to at
    // least 1/(4 kFlatSine^2)): the test of its geometry runs only where
    // the sum comes within a factor 2 of that, or is not finite, or is not
    // positive as no triangle's sum is: where t overflows below lengths
    // whose squares do not (on x87, whose expressions hold them in a wider
    // range), every entry comes out 0.
    const double ksum = k11 + k22 + k33;
    if (!(ksum > 0.0 && ksum < 0.5 / kFlatSine)) {
      const double x1 = xn(v1), y1 = yn(v1), x2 = xn(v2), y2 = yn(v2), x3 = xn(v3), y3 = yn(v3);
      if (flat_to_rounding(x1, y1, x2, y2, x3, y3)) degen = 1;
    }

    ad(v1) += k11;
    ad(v2) += k22;
    ad(v3) += k33;
    const double mdg = 2.0 * mm;
    md(v1) += mdg;
    md(v2) += mdg;
    md(v3) += mdg;
    ae(e1) += k12;
    ae(e2) += k23;
    ae(e3) += k31;
    me(e1) += mm;
    me(e2) += mm;
    me(e3) += mm;
  }
}

}  // namespace oxlip
