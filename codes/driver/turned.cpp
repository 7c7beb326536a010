#include "driver/turned.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "common/vertices.hpp"
#include "mesh/mesh.hpp"

namespace oxlip {

namespace {

std::string str(std::int64_t v) { return std::to_string(v); }

std::string num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6g", v);
  return b;
}

// The three nodes of triangle t, ascending.
std::array<i32, 3> nodes_of(const DriverState& s, i32 t) {
  const Mat<i32> te = s.triedge_m();
  const TriangleVertices v = triangle_vertices(s.edgenode_m(), te(t, 1), te(t, 2), te(t, 3));
  std::array<i32, 3> n = {v.end1, v.shared, v.end2};
  std::sort(n.begin(), n.end());
  return n;
}

std::string triangle_text(const DriverState& s, i32 t) {
  const std::array<i32, 3> n = nodes_of(s, t);
  return str(t) + " (nodes " + str(n[0]) + ", " + str(n[1]) + ", " + str(n[2]) + ")";
}

// The curve of the first curved edge that ends at a node of either
// triangle: the circle onto which a refinement moved one of their nodes.
// 0 when there is none.
i32 curve_at(const DriverState& s, const Turn& t) {
  const std::array<i32, 3> a = nodes_of(s, t.tri1), b = nodes_of(s, t.tri2);
  auto ours = [&](i32 n) {
    return std::count(a.begin(), a.end(), n) > 0 || std::count(b.begin(), b.end(), n) > 0;
  };
  const Mat<i32> en = s.edgenode_m(), ef = s.edflag_m();
  for (i32 e = 1; e <= s.nedge; ++e) {
    const i32 mu = ef(e, 1);
    if ((mu >= 2 || mu <= -2) && (ours(en(e, 1)) || ours(en(e, 2)))) return mu;
  }
  return 0;
}

}  // namespace

Turn find_turn(const DriverState& s) {
  Turn t;
  trturn(s.triedge.data(), s.edgenode.data(), s.xnode.data(), s.ynode.data(), s.maxedge,
         s.maxtri, s.nedge, s.ntri, t.edge, t.tri1, t.tri2);
  return t;
}

void report_turn(const DriverState& s, const Turn& t, const std::string& what) {
  const Mat<i32> en = s.edgenode_m();
  std::string line = what + " turned a triangle over: triangles " + triangle_text(s, t.tri1) +
                     " and " + triangle_text(s, t.tri2) +
                     " lie on the same side of their common edge " + str(en(t.edge, 1)) + "-" +
                     str(en(t.edge, 2));
  const i32 mu = curve_at(s, t);
  if (mu != 0) {
    const Mat<double> c = s.curve_m();
    const i32 row = mu - s.curve0 + 1;
    line += ", next to curve " + str(mu) + " (centre (" + num(c(row, 1)) + ", " +
            num(c(row, 2)) + "), radius " + num(c(row, 3)) + "); give curve " + str(mu) +
            " more nodes in ./domain, so that a node moved onto its circle stays inside its "
            "triangle";
  } else {
    line += "; give ./domain more nodes there";
  }
  std::fflush(stdout);
  std::fprintf(stderr, "oxlip: %s\n", line.c_str());
}

}  // namespace oxlip
