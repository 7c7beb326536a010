// The shared estimator frame: vertex derivation, Dirichlet edges, the
// threshold and the three ways of writing marks.
#include "estimators/frame.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "hand_mesh.hpp"

namespace oxlip::esttest {
namespace {

using frame::corners;

// Every numbering of the three nodes of one triangle reaches one of the
// four branches of the vertex tests.
TEST(Corners, RecoverTheVerticesForEveryNodeNumbering) {
  // HandMesh numbers the edges of the first triangle in the order A-B, A-C, B-C, so every
  // permutation gives edges 1, 2, 3 while the node numbers on them change; the six orders cover
  // each choice of the node shared by e1 and e2 and of which end each edge stores first.
  const std::array<std::array<i32, 3>, 6> abc = {
      {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {3, 1, 2}, {3, 2, 1}, {2, 3, 1}}};
  for (const auto& t : abc) {
    HandMesh m({{0, 0}, {1, 0}, {0, 1}}, {t});
    const frame::Corners v = corners(m.cte(), m.cen(), 1);
    EXPECT_EQ(v.a, t[0]) << t[0] << t[1] << t[2];
    EXPECT_EQ(v.b, t[1]) << t[0] << t[1] << t[2];
    EXPECT_EQ(v.c, t[2]) << t[0] << t[1] << t[2];
    EXPECT_EQ(v.e1, 1);
    EXPECT_EQ(v.e2, 2);
    EXPECT_EQ(v.e3, 3);
  }
}

TEST(DirichletEdges, AreTheEdgesWithMarkerOneOrMore) {
  // Markers of edges 1..8: only the positive ones (1, 2, 5 and 1, on edges 2, 4, 6 and 8) count,
  // so zero and negative markers are not Dirichlet.
  const std::vector<i32> marker = {0, 1, -1, 2, -2, 5, -7, 1};
  Buf<i32> ef(extent(12, 2)), dir(12);
  for (i32 e = 1; e <= 8; ++e) ef.mat(12)(e, 1) = Vec<const i32>(marker.data())(e);
  ef.mat(12)(9, 1) = 3;  // beyond nedge
  // Row 9 carries marker 3 but nedge is 8, so a count of 4 also checks that the scan stops at
  // nedge; the list is expected in ascending edge order.
  const i32 n = frame::dirichlet_edges(Mat<const i32>(ef.data(), 12), 8, dir.vec());
  ASSERT_EQ(n, 4);
  EXPECT_EQ(std::vector<i32>(dir.data(), dir.data() + 4), (std::vector<i32>{2, 4, 6, 8}));
}

// One row of the table: tau is (1 - theta) times the mean of all nitems x nsel indicators plus
// theta times their largest, and an item is marked when any pair's indicator is strictly above
// tau.
struct ThresholdCase {
  const char* name;
  i32 nitems, nsel;
  std::vector<std::vector<double>> eta;  // one list per pair
  double theta;
  double tau;               // NaN: expect NaN
  std::vector<i32> marked;  // per item
};

TEST(Threshold, IsTheWeightedMeanAndMaximumWithAStrictTest) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Worked case 'pair 1 alone marks': a sum of 12 over 6 entries gives mean 2 and max 8, so theta
  // 1/2 gives tau = 1 + 4 = 5; only item 1 (8) exceeds it. A NaN entry makes tau NaN, and no
  // comparison with NaN is true.
  const std::vector<ThresholdCase> cases = {
      {"mean marks above it, not at it", 4, 1, {{1, 2, 3, 6}}, 0.0, 3.0, {0, 0, 0, 1}},
      {"theta 1 marks nothing", 4, 1, {{1, 2, 3, 6}}, 1.0, 6.0, {0, 0, 0, 0}},
      {"theta 1/2", 4, 1, {{1, 2, 3, 6}}, 0.5, 4.5, {0, 0, 0, 1}},
      {"mean over all pairs", 4, 2, {{1, 0, 0, 0}, {0, 0, 4, 3}}, 0.0, 1.0, {0, 0, 1, 1}},
      {"any pair marks", 4, 2, {{1, 0, 0, 0}, {0, 0, 4, 3}}, 0.25, 1.75, {0, 0, 1, 1}},
      {"pair 1 alone marks", 3, 2, {{8, 0, 0}, {0, 1, 3}}, 0.5, 5.0, {1, 0, 0}},
      {"all zero", 3, 2, {{0, 0, 0}, {0, 0, 0}}, 0.0, 0.0, {0, 0, 0}},
      {"equal indicators", 3, 1, {{0.25, 0.25, 0.25}}, 0.5, 0.25, {0, 0, 0}},
      {"NaN marks nothing", 3, 1, {{nan, 1, 2}}, 0.0, nan, {0, 0, 0}},
      {"NaN with theta 1", 3, 1, {{1, nan, 2}}, 1.0, nan, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A leading dimension two rows longer than nitems checks that columns are stepped by ld and
    // that no row past nitems is read.
    const i32 ld = c.nitems + 2;
    Buf<double> eta(extent(ld, c.nsel));
    for (i32 k = 1; k <= c.nsel; ++k) {
      const Vec<const double> col(c.eta.at(k - 1).data());
      for (i32 i = 1; i <= c.nitems; ++i) eta.mat(ld)(i, k) = col(i);
    }
    const Mat<const double> view(eta.data(), ld);
    const double tau = frame::threshold(view, c.nitems, c.nsel, c.theta);
    if (std::isnan(c.tau)) {
      EXPECT_TRUE(std::isnan(tau));
    } else {
      EXPECT_EQ(tau, c.tau);
    }
    // Per-edge marks: 0 or 1 on every item, nothing beyond.
    Buf<i32> ef(extent(ld, 2));
    // Prefilling with 7 lets row nitems + 1 reveal any write past the items, and rows 1..nitems
    // reveal that unmarked items are written 0 rather than left as they were.
    for (i32 e = 1; e <= ld; ++e) ef.mat(ld)(e, 2) = 7;
    frame::mark_edges(view, c.nitems, c.nsel, tau, ef.mat(ld));
    const Vec<const i32> want(c.marked.data());
    for (i32 i = 1; i <= c.nitems; ++i) EXPECT_EQ(ef.mat(ld)(i, 2), want(i)) << i;
    EXPECT_EQ(ef.mat(ld)(c.nitems + 1, 2), 7);
  }
}

TEST(Threshold, WithNoItemsOrNoPairsMarksNothing) {
  Buf<double> eta(4);
  const Mat<const double> view(eta.data(), 4);
  Buf<i32> ef(extent(4, 2));
  for (i32 e = 1; e <= 4; ++e) ef.mat(4)(e, 2) = 1;
  // With nsel 0 no pair can exceed tau, so items 1..3, which enter as 1, are expected back as 0
  // while row 4 keeps its 1; with nitems 0 the threshold is exactly 0.
  const double tau = frame::threshold(view, 3, 0, 0.0);
  frame::mark_edges(view, 3, 0, tau, ef.mat(4));
  EXPECT_EQ(ef.mat(4)(1, 2) + ef.mat(4)(2, 2) + ef.mat(4)(3, 2), 0);
  EXPECT_EQ(ef.mat(4)(4, 2), 1);
  EXPECT_EQ(frame::threshold(view, 0, 1, 0.0), 0.0);
}

// Two triangles sharing edge 2-3: T1 = (1, 2, 3), T2 = (4, 2, 3), plus a
// third triangle (5, 1, 2) beside T1.
HandMesh three_triangles() {
  // The edges are numbered 1-2 = 1, 1-3 = 2, 2-3 = 3 from T1, 2-4 = 4, 3-4 = 5 from T2, and 1-5 =
  // 6, 2-5 = 7 from T3.
  return HandMesh({{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5, -1}}, {{1, 2, 3}, {4, 2, 3}, {5, 1, 2}});
}

TEST(MarkTriangles, SetsTheEdgesOfMarkedTrianglesAndKeepsTheRest) {
  HandMesh m = three_triangles();
  ASSERT_EQ(m.nedge, 7);
  // Marks on entry: one edge of T2 set, one cleared; row beyond nedge.
  const i32 e42 = m.find(4, 2), e43 = m.find(4, 3);
  // Marks placed before the call on edges of unmarked triangles, and on row 8 beyond nedge, are
  // expected to survive unchanged.
  m.ef()(e42, 2) = 1;
  m.ef()(e43, 2) = 0;
  m.ef()(m.find(5, 1), 2) = 1;
  m.ef()(8, 2) = 5;
  Buf<double> eta(m.maxtri);
  eta(1) = 4.0;  // T1 alone above the mean 4/3
  Buf<i32> trmark(m.maxtri);
  const Mat<const double> view(eta.data(), m.maxtri);
  // Indicators 4, 0, 0 over three triangles with theta 0 give tau = 4/3, so only T1 is marked.
  const double tau = frame::threshold(view, m.ntri, 1, 0.0);
  frame::mark_triangles(view, m.ntri, 1, tau, m.cte(), m.ef(), trmark.vec());
  EXPECT_EQ(trmark(1), 1);
  EXPECT_EQ(trmark(2), 0);
  EXPECT_EQ(trmark(3), 0);
  EXPECT_EQ(m.ef()(m.find(1, 2), 2), 1);
  EXPECT_EQ(m.ef()(m.find(1, 3), 2), 1);
  EXPECT_EQ(m.ef()(m.find(2, 3), 2), 1);
  EXPECT_EQ(m.ef()(e42, 2), 1);
  EXPECT_EQ(m.ef()(e43, 2), 0);
  EXPECT_EQ(m.ef()(m.find(5, 1), 2), 1);
  EXPECT_EQ(m.ef()(m.find(5, 2), 2), 0);
  EXPECT_EQ(m.ef()(8, 2), 5);
}

// The expected marks show that each triangle is judged on the marks it had on entry: in 'one edge
// of T1' the sweep sets 2-3, yet T2, which shares 2-3, is not closed in the same call.
TEST(ClosureSweep, RunsOnceAndDoesNotPropagate) {
  struct Case {
    const char* name;
    std::vector<std::pair<i32, i32>> on_entry;
    std::vector<std::pair<i32, i32>> marked;  // every edge not listed is 0
  };
  const std::vector<Case> cases = {
      // T1 has 1-3 marked; T2 shares 2-3 with T1 and keeps 4-2, 4-3 at 0;
      // T3 shares 1-2 with T1 and stays as it is.
      {"one edge of T1", {{1, 3}}, {{1, 2}, {1, 3}, {2, 3}}},
      {"the shared edge", {{2, 3}}, {{1, 2}, {1, 3}, {2, 3}, {4, 2}, {4, 3}}},
      {"an outer edge of T3", {{5, 1}}, {{5, 1}, {5, 2}, {1, 2}}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HandMesh m = three_triangles();
    for (const auto& pq : c.on_entry) m.ef()(m.find(pq.first, pq.second), 2) = 1;
    // Row 8 lies beyond nedge = 7 and must keep its value.
    m.ef()(8, 2) = 3;
    Buf<i32> clflag(m.maxtri);
    frame::closure_sweep(m.cte(), m.ntri, m.ef(), clflag.vec());
    Buf<i32> want(m.nedge);
    for (const auto& pq : c.marked) want(m.find(pq.first, pq.second)) = 1;
    for (i32 e = 1; e <= m.nedge; ++e) EXPECT_EQ(m.ef()(e, 2), want(e)) << e;
    EXPECT_EQ(m.ef()(8, 2), 3);
  }
}

}  // namespace
}  // namespace oxlip::esttest
