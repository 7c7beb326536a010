#include "driver/turned.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "common/format.hpp"
#include "common/vertices.hpp"
#include "mesh/mesh.hpp"

namespace oxlip {

namespace {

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

// The curve onto which a refinement moved a node of the two triangles: of
// the curves of the curved edges that end at one of their nodes, the first
// that has the triangles beyond the edge's chord, away from the centre, where
// a new node on that edge moves into them; else the first.  0 when there is
// none.
i32 curve_at(const DriverState& s, const Turn& t) {
  const std::array<i32, 3> a = nodes_of(s, t.tri1), b = nodes_of(s, t.tri2);
  auto ours = [&](i32 n) {
    return std::count(a.begin(), a.end(), n) > 0 || std::count(b.begin(), b.end(), n) > 0;
  };
  double gx = 0, gy = 0;
  for (const std::array<i32, 3>& n : {a, b})
    for (const i32 v : n) {
      gx += s.xnode(v) / 6;
      gy += s.ynode(v) / 6;
    }
  const Mat<i32> en = s.edgenode_m(), ef = s.edflag_m();
  const Mat<double> c = s.curve_m();
  i32 first = 0;
  for (i32 e = 1; e <= s.nedge; ++e) {
    const i32 mu = ef(e, 1), p = en(e, 1), q = en(e, 2);
    if ((mu >= 2 || mu <= -2) && (ours(p) || ours(q))) {
      const i32 row = mu - s.curve0 + 1;
      const double mx = (s.xnode(p) + s.xnode(q)) / 2, my = (s.ynode(p) + s.ynode(q)) / 2;
      if ((gx - mx) * (mx - c(row, 1)) + (gy - my) * (my - c(row, 2)) > 0) return mu;
      if (first == 0) first = mu;
    }
  }
  return first;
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
    line += ", next to curve " + str(mu) + " (centre (" + str_g(c(row, 1), 6) + ", " +
            str_g(c(row, 2), 6) + "), radius " + str_g(c(row, 3), 6) + "); give curve " +
            str(mu) +
            " more nodes in ./domain, so that a node moved onto its circle stays inside its "
            "triangle";
  } else {
    line += "; give ./domain more nodes there";
  }
  std::fflush(stdout);
  std::fprintf(stderr, "oxlip: %s\n", line.c_str());
}

}  // namespace oxlip
