// Behaviour of one refinement beyond the single-triangle tables: new
// nodes by boundary marker, empty and untouched meshes, the closure pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "mesh/mesh.hpp"
#include "mesh/triangle.hpp"
#include "support/meshes.hpp"

namespace oxlip::testing {
namespace {

TEST(Mp, PushesTheChordMidpointOntoTheCircle) {
  double xm = 0, ym = 0;
  mp(1.0, 2.0, 5.0, 4.0, 4.0, 6.0, -2.0, xm, ym);
  EXPECT_NEAR(xm, 6.0, 1e-14);
  EXPECT_EQ(ym, 2.0);
  // A quarter arc of the unit circle: the node is at 45 degrees.
  mp(0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0, xm, ym);
  EXPECT_NEAR(xm, std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(ym, std::sqrt(0.5), 1e-15);
}

// The new node of a curved edge written out step by step: dx, dy and s are
// volatile doubles, stored and read back where the steps form and read
// them, so the 32-bit program rounds them there.
void literal_mp(double xc, double yc, double r, double xa, double xb, double ya, double yb,
                double& xm, double& ym) {
  volatile double dx = (xa + xb) * 0.5 - xc;
  volatile double dy = (ya + yb) * 0.5 - yc;
  volatile double s = r / std::sqrt(dx * dx + dy * dy);
  xm = dx * s + xc;
  ym = dy * s + yc;
}

// mp gives the bits of the literal steps on edges of circles of radii
// 1e-3 to 1e3 about centres near and far from the origin, with ends on or
// off the circle and arcs from nearly 0 to nearly half the circle.
TEST(Mp, GivesTheBitsOfTheLiteralSteps) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  i32 differ = 0;
  for (i32 k = 0; k < 4000; ++k) {
    const double r = std::pow(10.0, -3.0 + 6.0 * u(rng));
    const double xc = (u(rng) - 0.5) * std::pow(10.0, 4.0 * u(rng) - 1.0);
    const double yc = (u(rng) - 0.5) * std::pow(10.0, 4.0 * u(rng) - 1.0);
    const double a = 6.283185307179586 * u(rng), b = a + 3.1 * u(rng);
    const double off = k % 2 == 0 ? 1.0 : 1.0 + (u(rng) - 0.5) * 1e-3;
    const double xa = xc + r * std::cos(a), ya = yc + r * std::sin(a);
    const double xb = xc + r * off * std::cos(b), yb = yc + r * off * std::sin(b);
    double xm = 0, ym = 0, xl = 0, yl = 0;
    mp(xc, yc, r, xa, xb, ya, yb, xm, ym);
    literal_mp(xc, yc, r, xa, xb, ya, yb, xl, yl);
    if (std::memcmp(&xm, &xl, sizeof xm) != 0 || std::memcmp(&ym, &yl, sizeof ym) != 0) ++differ;
  }
  EXPECT_EQ(differ, 0) << "edges of 4000";
}

// The triangle (4, 6), (4, -2), (1, 2) whose edge 1 joins the first two
// nodes with the given marker; its other edges are straight Dirichlet.
// Curves -4 and 3 are the circle about (1, 2) of radius 5.
Mesh chord_triangle(i32 marker) {
  Mesh m(16);
  m.nnode = 3;
  const double x[] = {4, 4, 1}, y[] = {6, -2, 2};
  for (i32 n = 1; n <= 3; ++n) {
    m.xnode(n) = x[n - 1];
    m.ynode(n) = y[n - 1];
  }
  m.nedge = 3;
  const i32 ends[3][2] = {{1, 2}, {2, 3}, {1, 3}};
  for (i32 e = 1; e <= 3; ++e) {
    m.en()(e, 1) = ends[e - 1][0];
    m.en()(e, 2) = ends[e - 1][1];
    m.ef()(e, 1) = e == 1 ? marker : 1;
  }
  m.ntri = 1;
  for (i32 c = 1; c <= 3; ++c) m.te()(1, c) = c;
  m.tf()(1, 2) = 1;
  m.curve0 = -4;
  m.nslot = 8;
  m.curve.reset(extent(8, 3));
  for (i32 row : {1, 8}) {
    m.curves()(row, 1) = 1;
    m.curves()(row, 2) = 2;
    m.curves()(row, 3) = 5;
  }
  return m;
}

struct NodeCase {
  const char* name;
  i32 marker;
  double x, y;
  bool free;
};

void PrintTo(const NodeCase& c, std::ostream* os) { *os << c.name; }

class NewNode : public ::testing::TestWithParam<NodeCase> {};

TEST_P(NewNode, IsPlacedAndListedByTheMarker) {
  const NodeCase& c = GetParam();
  Mesh m = chord_triangle(c.marker);
  m.ef()(1, 2) = 1;
  m.refine(1, 1);
  ASSERT_EQ(m.nnode, 4);
  EXPECT_NEAR(m.xnode(4), c.x, 1e-14);
  EXPECT_EQ(m.ynode(4), c.y);
  EXPECT_EQ(m.nfree, c.free ? 1 : 0);
  EXPECT_EQ(m.npair, c.free ? 2 : 0);
  if (c.free) {
    EXPECT_EQ(m.freelist(1), 4);
    EXPECT_EQ(m.pairs()(1, 1), 4);
    EXPECT_EQ(m.pairs()(1, 2), 1);
    EXPECT_EQ(m.pairs()(2, 1), 4);
    EXPECT_EQ(m.pairs()(2, 2), 2);
  }
  // Both halves keep the marker.
  EXPECT_EQ(m.en()(1, 1), 1);
  EXPECT_EQ(m.en()(1, 2), 4);
  EXPECT_EQ(m.en()(2, 1), 2);
  EXPECT_EQ(m.en()(2, 2), 4);
  EXPECT_EQ(m.ef()(1, 1), c.marker);
  EXPECT_EQ(m.ef()(2, 1), c.marker);
}

INSTANTIATE_TEST_SUITE_P(
    Markers, NewNode,
    ::testing::Values(NodeCase{"Interior", 0, 4, 2, true}, NodeCase{"Dirichlet", 1, 4, 2, false},
                      NodeCase{"DirichletCurve", 3, 6, 2, false},
                      NodeCase{"NaturalCurve", -4, 6, 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Curves -3 to 2 of chord_triangle have zero rows, as ./domain leaves the
// numbers it does not list; curve 4 lies beyond the table.
struct NoCircleCase {
  const char* name;
  i32 marker;      // of edge (1, 2)
  i32 mark;        // edge marked before the call, or 0
  i32 mode;
  bool green;      // a green pair is made first, its edge (1, 2) left whole
};

void PrintTo(const NoCircleCase& c, std::ostream* os) { *os << c.name; }

class NoCircle : public ::testing::TestWithParam<NoCircleCase> {
 protected:
  Mesh start() const {
    Mesh m = chord_triangle(GetParam().marker);
    if (GetParam().green) {
      m.ef()(2, 2) = 1;
      m.refine(1, 2);
    }
    if (GetParam().mark > 0) m.ef()(GetParam().mark, 2) = 1;
    return m;
  }
};

TEST_P(NoCircle, StopsBeforeTheEdgeIsBisected) {
  Mesh m = start();
  EXPECT_EXIT(m.refine(GetParam().mode, 2), ::testing::ExitedWithCode(2),
              "oxlip: \\./domain: edge 1 \\(nodes 1-2\\) of the mesh being refined lies on curve " +
                  std::to_string(GetParam().marker) + ", which has no circle");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoCircle,
    ::testing::Values(NoCircleCase{"MarkedDirichlet", 2, 1, 1, false},
                      NoCircleCase{"MarkedNatural", -2, 1, 1, false},
                      NoCircleCase{"EveryEdgeInMode2", 2, 0, 2, false},
                      NoCircleCase{"BeyondTheTable", 4, 0, 2, false},
                      NoCircleCase{"ClosedRedInMode0", -3, 0, 0, true},
                      NoCircleCase{"ClosedInMode1", 2, 2, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Ugs, NeedsNoCircleForAnEdgeLeftWhole) {
  Mesh m = chord_triangle(2);
  m.ef()(2, 2) = 1;
  m.refine(1, 2);
  ASSERT_EQ(m.nnode, 4);
  EXPECT_EQ(m.en()(1, 1), 1);
  EXPECT_EQ(m.en()(1, 2), 2);
  EXPECT_EQ(m.ef()(1, 1), 2);
  EXPECT_EQ(m.ntri, 2);
}

TEST(Ugs, LeavesAnEmptyMeshEmptyInEveryMode) {
  for (i32 mode : {0, 1, 2, 5}) {
    Mesh m(4);
    m.npair = 7;
    m.refine(mode, 1);
    EXPECT_EQ(m.nnode, 0);
    EXPECT_EQ(m.nedge, 0);
    EXPECT_EQ(m.ntri, 0);
    EXPECT_EQ(m.nfree, 0);
    EXPECT_EQ(m.npair, 0) << "mode " << mode;
  }
}

// Copies of the tables of a mesh, for comparison.
struct Snapshot {
  i32 nnode, nedge, ntri, nfree;
  std::vector<i32> en, ef, te, tf, fl;
  std::vector<double> x, y;
  explicit Snapshot(const Mesh& m)
      : nnode(m.nnode), nedge(m.nedge), ntri(m.ntri), nfree(m.nfree) {
    for (i32 c = 1; c <= 2; ++c)
      for (i32 e = 1; e <= m.nedge; ++e) {
        en.push_back(m.en()(e, c));
        ef.push_back(m.ef()(e, c));
      }
    for (i32 t = 1; t <= m.ntri; ++t) {
      for (i32 c = 1; c <= 3; ++c) te.push_back(m.te()(t, c));
      for (i32 c = 1; c <= 2; ++c) tf.push_back(m.tf()(t, c));
    }
    for (i32 k = 1; k <= m.nfree; ++k) fl.push_back(m.freelist(k));
    for (i32 n = 1; n <= m.nnode; ++n) {
      x.push_back(m.xnode(n));
      y.push_back(m.ynode(n));
    }
  }
  bool operator==(const Snapshot& o) const {
    return nnode == o.nnode && nedge == o.nedge && ntri == o.ntri && nfree == o.nfree &&
           en == o.en && ef == o.ef && te == o.te && tf == o.tf && fl == o.fl && x == o.x &&
           y == o.y;
  }
};

TEST(Ugs, GivesBackAMeshWithoutMarksOrPairsUnchangedInMode1) {
  Mesh m = natural_square(400);
  m.refine(2, 0);
  m.refine(2, 0);
  const Snapshot before(m);
  m.npair = 5;
  m.refine(1, 3);
  EXPECT_TRUE(Snapshot(m) == before);
  EXPECT_EQ(m.npair, 0);
}

TEST(Ugs, MakesUnmarkedPairsAgainAtTheSamePlace) {
  // One refinement with sparse marks leaves pairs; with nothing marked a
  // call makes them again, so a second such call changes nothing.
  Mesh m = l_shape(400);
  m.refine(2, 0);
  for (i32 e = 1; e <= m.nedge; e += 5) m.ef()(e, 2) = 1;
  m.refine(1, 2);
  m.refine(1, 3);
  const Snapshot once(m);
  m.refine(1, 4);
  EXPECT_TRUE(Snapshot(m) == once);
  EXPECT_EQ(m.npair, 0);
}

// The green pair of the triangle with the corner at R split off and closed
// by a finer green pair: triangles 1, 2 the finer pair (generation 4),
// 3, 4 the blue pair (generation 3); edge 6 is the finer pair's half at
// its P, edge 7 its P-Q and the blue pair's inner edge, edge 1 the blue
// pair's P-Q.
Mesh nested_pairs() {
  Mesh m = triangle(3);
  m.ef()(3, 2) = 1;
  m.refine(1, 4);
  m.ef()(4, 2) = 1;
  m.refine(1, 4);
  return m;
}

// Parents of the new free nodes, in the order of newpair.
std::vector<std::pair<i32, i32>> bisected(const Mesh& m) {
  std::vector<std::pair<i32, i32>> out;
  for (i32 k = 1; k <= m.npair; k += 2) out.push_back({m.pairs()(k, 2), m.pairs()(k + 1, 2)});
  return out;
}

TEST(Mode1, ClosesCoarserPairsThroughTheMarksOfFinerOnes) {
  Mesh m = nested_pairs();
  ASSERT_EQ(m.tf()(1, 2), 4);
  ASSERT_EQ(m.tf()(3, 2), 3);
  m.ef()(6, 2) = 1;
  m.refine(1, 4);
  // Edges 1 (1, 2), 6 (4, 6) and 7 (4, 5) are bisected.
  const std::vector<std::pair<i32, i32>> want = {{1, 2}, {4, 6}, {4, 5}};
  EXPECT_EQ(bisected(m), want);
  EXPECT_EQ(mesh_problems(m), "");
}

TEST(Mode1, VisitsEqualGenerationsByDescendingTriangleNumber) {
  Mesh m = nested_pairs();
  for (i32 t = 1; t <= m.ntri; ++t) m.tf()(t, 2) = 2;
  m.ef()(6, 2) = 1;
  m.refine(1, 4);
  // The blue pair (triangles 3, 4) is visited before the finer pair marks
  // its inner edge, and the pass is not repeated: edge 1 stays whole.
  const std::vector<std::pair<i32, i32>> want = {{4, 6}, {4, 5}};
  EXPECT_EQ(bisected(m), want);
}

TEST(Mode1, RefinesNothingWhenOnlyTemporaryEdgesAreMarked) {
  Mesh m = nested_pairs();
  const Snapshot before(m);
  m.refine(1, 4);  // the pairs made again: the reference numbering
  const Snapshot again(m);
  for (i32 e = 1; e <= m.nedge; ++e)
    if (m.ef()(e, 1) == -1) m.ef()(e, 2) = 1;
  m.refine(1, 4);
  EXPECT_TRUE(Snapshot(m) == again);
  EXPECT_EQ(m.nnode, before.nnode);
  EXPECT_EQ(m.npair, 0);
}

}  // namespace
}  // namespace oxlip::testing
