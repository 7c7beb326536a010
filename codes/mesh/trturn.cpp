// Test for a triangle turned over: the two triangles of an interior edge
// must lie on opposite sides of it.
#include <cstdint>

#include "common/arrays.hpp"
#include "common/stop.hpp"
#include "common/vertices.hpp"
#include "mesh/mesh.hpp"

namespace oxlip {

void trturn(const std::int32_t* triedge, const std::int32_t* edgenode, const double* xnode,
            const double* ynode, const std::int32_t& maxedge, const std::int32_t& maxtri,
            const std::int32_t& nedge, const std::int32_t& ntri, std::int32_t& iedge,
            std::int32_t& itri1, std::int32_t& itri2) {
  const Mat<const i32> te(triedge, maxtri), en(edgenode, maxedge);
  const Vec<const double> x(xnode), y(ynode);
  iedge = 0;
  itri1 = 0;
  itri2 = 0;
  // Per edge the side of the first triangle seen on it, +1 or -1; 0
  // before any.
  Buf<std::int8_t> side_b;
  obtain_scratch("trturn", {{"nedge", nedge}}, [&] { side_b.reset(nedge); });
  const Vec<std::int8_t> side = side_b.vec();

  // The turn of triangle t, +1 or -1, read with P, Q, R of its vertices v;
  // 0 for a triangle that the assembly finds of zero area (or NaN), which
  // is left to its test.  Its sign is that of twice the signed area, whose
  // absolute value the assembly takes, at any scale of the coordinates.
  auto turn = [&](i32 t, TriangleVertices& v) {
    v = triangle_vertices(en, te(t, 1), te(t, 2), te(t, 3));
    const i32 p = v.end1, q = v.shared, r = v.end2;
    return static_cast<std::int8_t>(turn_to_rounding(x(p), y(p), x(q), y(q), x(r), y(r)));
  };

  for (i32 t = 1; t <= ntri; ++t) {
    TriangleVertices v;
    const std::int8_t o = turn(t, v);
    if (o == 0) continue;
    // Side of the third vertex from edge c (1 to 3), read along the edge's
    // stored direction.  Edge 1 = P-Q faces R, edge 2 = Q-R faces P, edge
    // 3 = R-P faces Q: read from P, Q and R in turn the side is the
    // triangle's turn.
    const std::int8_t s[3] = {en(te(t, 1), 1) == v.end1 ? o : static_cast<std::int8_t>(-o),
                              en(te(t, 2), 1) == v.shared ? o : static_cast<std::int8_t>(-o),
                              en(te(t, 3), 1) == v.end2 ? o : static_cast<std::int8_t>(-o)};
    for (i32 c = 1; c <= 3; ++c) {
      const i32 e = te(t, c);
      if (side(e) == 0) {
        side(e) = s[c - 1];
      } else if (side(e) == s[c - 1]) {
        iedge = e;
        itri2 = t;
        // The triangle that set the side: the first one before t on e
        // with an area.
        for (i32 u = 1; u < t && itri1 == 0; ++u) {
          TriangleVertices vu;
          if ((te(u, 1) == e || te(u, 2) == e || te(u, 3) == e) && turn(u, vu) != 0) itri1 = u;
        }
        return;
      }
    }
  }
}

}  // namespace oxlip
