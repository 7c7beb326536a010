// Worked examples of the five estimators on one- and two-triangle meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "call.hpp"
#include "estimators/families.hpp"
#include "hand_mesh.hpp"

namespace oxlip::esttest {
namespace {

constexpr double kUntouched = -99.0;

// The triangle A = (0,0), B = (1,0), C = (0,1); edges 1, 2, 3 are A-B, A-C,
// B-C.
HandMesh one_triangle() { return HandMesh({{0, 0}, {1, 0}, {0, 1}}, {{1, 2, 3}}); }

// Column `col` of the block set to `value` at nodes 1..n.
void fill(Pairs& p, i32 nmax, i32 col, i32 n, double value) {
  for (i32 i = 1; i <= n; ++i) p.evec.mat(nmax)(i, col) = value;
}

TEST(RedResiduals, OneTriangleWithConstantU) {
  HandMesh m = one_triangle();
  Pairs p(m.nmax, 1);
  fill(p, m.nmax, 1, 3, 1.0);
  p.ritz(1) = 1.0;
  Buf<double> vres(m.nmax), eres(m.maxedge);
  const i32 sel = 1;
  frame::red_residuals(m.cte(), m.cen(), Vec<const double>(m.xnode.data()),
                       Vec<const double>(m.ynode.data()), m.ntri, Vec<const double>(p.ritz.data()),
                       Mat<const double>(p.evec.data(), m.nmax), Vec<const i32>(&sel), 1,
                       vres.mat(m.nmax), eres.mat(m.maxedge));
  for (i32 v = 1; v <= 3; ++v) EXPECT_DOUBLE_EQ(vres(v), -1.0 / 24) << v;
  for (i32 e = 1; e <= 3; ++e) EXPECT_DOUBLE_EQ(eres(e), -1.0 / 8) << e;
}

struct OneTriangleCase {
  const char* name;
  std::vector<i32> markers;  // boundary markers of edges 1, 2, 3
  std::vector<i32> dirlist;
  double est;
};

// est is the sum of the squares of the kept residuals: -1/24 per node,
// -1/8 per edge midpoint.
TEST(ResidualEstimators, OneTriangleEstimateAndDroppedEntries) {
  const double v2 = 1.0 / 576, e2 = 1.0 / 64;
  const std::vector<OneTriangleCase> cases = {
      {"no Dirichlet entries", {0, 0, 0}, {}, 5.0 / 96},
      {"markers without condition", {-1, -2, -7}, {}, 5.0 / 96},
      {"one Dirichlet node", {0, 0, 0}, {1}, 2 * v2 + 3 * e2},
      {"straight Dirichlet edge A-B", {1, 0, 0}, {1, 2}, v2 + 2 * e2},
      {"curved Dirichlet edge B-C", {0, 0, 3}, {2, 3}, v2 + 2 * e2},
      {"all Dirichlet", {1, 2, 1}, {1, 2, 3}, 0.0},
  };
  for (int which : {4, 5}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      HandMesh m = one_triangle();
      const Vec<const i32> marker(c.markers.data());
      for (i32 e = 1; e <= 3; ++e) m.ef()(e, 1) = marker(e);
      for (i32 v : c.dirlist) m.add_dirichlet_node(v);
      Pairs p(m.nmax, 2);
      fill(p, m.nmax, 1, 3, 1.0);
      p.ritz(1) = 1.0;
      p.est(2) = kUntouched;
      run_estimator(which, m, p.ritz.data(), p.evec.data(), p.nev, {1}, 0.5, p.est.data(),
                    m.dirlist.data(), m.ndir);
      EXPECT_NEAR(p.est(1), c.est, 1e-16) << which;
      EXPECT_EQ(p.est(2), kUntouched);
    }
  }
}

// All three indicators are 1/64 and tau equals them, so nothing is marked.
// Only for these theta is tau formed without rounding; with, say, 0.3 it
// can come out an ulp below the indicators and mark all three.
TEST(ResidualEstimators, EqualIndicatorsMarkNothing) {
  for (int which : {4, 5}) {
    for (double theta : {0.0, 0.25, 0.5, 0.75, 1.0}) {
      HandMesh m = one_triangle();
      m.ef()(2, 2) = 1;  // overwritten with 0
      Pairs p(m.nmax, 1);
      fill(p, m.nmax, 1, 3, 1.0);
      p.ritz(1) = 1.0;
      run_estimator(which, m, p.ritz.data(), p.evec.data(), p.nev, {1}, theta, p.est.data(),
                    m.dirlist.data(), m.ndir);
      EXPECT_EQ(marks(m, 3), (std::vector<i32>{0, 0, 0})) << which << " theta " << theta;
    }
  }
}

// Residuals that vanish: a constant with lambda 0, or u = 0.  The residual
// family gives est 0; the bubble family's unguarded 0/0 gives NaN.  No
// estimator marks anything, and triest1 keeps the marks of entry.
TEST(AllEstimators, VanishingResidualsMarkNothing) {
  struct Case {
    const char* name;
    double u, lambda;
  };
  for (const Case& c : {Case{"constant, lambda 0", 1.0, 0.0}, Case{"u = 0", 0.0, 7.5}}) {
    for (int which = 1; which <= 5; ++which) {
      SCOPED_TRACE(c.name);
      HandMesh m = one_triangle();
      m.ef()(2, 2) = 1;
      Pairs p(m.nmax, 1);
      fill(p, m.nmax, 1, 3, c.u);
      p.ritz(1) = c.lambda;
      run_estimator(which, m, p.ritz.data(), p.evec.data(), p.nev, {1}, 0.0, p.est.data(),
                    m.dirlist.data(), m.ndir);
      if (which <= 3) {
        EXPECT_TRUE(std::isnan(p.est(1))) << which;
      } else {
        EXPECT_EQ(p.est(1), 0.0) << which;
      }
      const i32 kept = which == 1 ? 1 : 0;
      EXPECT_EQ(marks(m, 3), (std::vector<i32>{0, kept, 0})) << which;
    }
  }
}

// Bubble family on the one triangle, u = 1, lambda = 1: R = -1/6 on every
// edge, D = 8/3, d = -1/16, r.d = 1/32, d.B d = 1/96, est = 3/32.
TEST(BubbleEstimators, OneTriangleEstimate) {
  for (int which = 1; which <= 3; ++which) {
    HandMesh m = one_triangle();
    Pairs p(m.nmax, 1);
    fill(p, m.nmax, 1, 3, 1.0);
    p.ritz(1) = 1.0;
    run_estimator(which, m, p.ritz.data(), p.evec.data(), p.nev, {1}, 0.5, p.est.data());
    EXPECT_DOUBLE_EQ(p.est(1), 3.0 / 32) << which;
    EXPECT_EQ(marks(m, 3), (std::vector<i32>{0, 0, 0})) << which;
  }
}

// isel = (2): column 2 of evec with ritz(2) goes to est(1); est(2) stays.
TEST(AllEstimators, SelectionIsIndexedByK) {
  for (int which = 1; which <= 5; ++which) {
    HandMesh m = one_triangle();
    Pairs p(m.nmax, 2);
    fill(p, m.nmax, 1, 3, 3.0);
    fill(p, m.nmax, 2, 3, 1.0);
    p.ritz(1) = 5.0;
    p.ritz(2) = 1.0;
    p.est(1) = kUntouched;
    p.est(2) = kUntouched;
    run_estimator(which, m, p.ritz.data(), p.evec.data(), p.nev, {2}, 0.0, p.est.data(),
                  m.dirlist.data(), m.ndir);
    EXPECT_DOUBLE_EQ(p.est(1), which <= 3 ? 3.0 / 32 : 5.0 / 96) << which;
    EXPECT_EQ(p.est(2), kUntouched) << which;
  }
}

// nsel = 0 and theta = 1: no estimate written; triest1 writes no mark, the
// others clear every mark 1..nedge and nothing beyond.
TEST(AllEstimators, NoSelectionOrThetaOneMarksNothing) {
  for (bool none : {true, false}) {
    for (int which = 1; which <= 5; ++which) {
      SCOPED_TRACE(none ? "nsel 0" : "theta 1");
      HandMesh m = HandMesh({{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {{1, 2, 3}, {4, 2, 3}});
      for (i32 e = 1; e <= m.nedge; ++e) m.ef()(e, 2) = e % 2;
      m.ef()(m.nedge + 1, 2) = 4;
      Pairs p(m.nmax, 1);
      for (i32 v = 1; v <= 4; ++v) p.evec.mat(m.nmax)(v, 1) = v * v;
      p.ritz(1) = 2.0;
      p.est(1) = kUntouched;
      const std::vector<i32> isel = none ? std::vector<i32>{} : std::vector<i32>{1};
      run_estimator(which, m, p.ritz.data(), p.evec.data(), p.nev, isel, none ? 0.0 : 1.0,
                    p.est.data(), m.dirlist.data(), m.ndir);
      const std::vector<i32> want =
          which == 1 ? std::vector<i32>{1, 0, 1, 0, 1} : std::vector<i32>{0, 0, 0, 0, 0};
      EXPECT_EQ(marks(m, m.nedge), want) << which;
      EXPECT_EQ(m.ef()(m.nedge + 1, 2), 4) << which;
      if (none) {
        EXPECT_EQ(p.est(1), kUntouched) << which;
      }
    }
  }
}

// T1 = (1, 2, 3) and T2 = (4, 2, 3) share edge 2-3.  Every edge but 1-2 is
// a Dirichlet edge, so 1-2 alone has a residual and exceeds tau.
TEST(AllEstimators, ClosureSweepAndDirichletEdges) {
  struct Case {
    int which;
    std::vector<i32> marks;  // edges 1-2, 1-3, 2-3, 4-2, 4-3
  };
  const std::vector<Case> cases = {
      {1, {1, 1, 1, 1, 0}},                        // T1 marked; 4-2 keeps its mark of entry
      {2, {1, 0, 0, 0, 0}}, {3, {1, 1, 1, 0, 0}},  // all of T1, the shared edge too; not T2
      {4, {1, 0, 0, 0, 0}}, {5, {1, 1, 1, 0, 0}},
  };
  for (i32 marker : {0, -1, -2, -5}) {
    for (const auto& c : cases) {
      HandMesh m({{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {{1, 2, 3}, {4, 2, 3}});
      ASSERT_EQ(m.find(1, 2), 1);
      m.ef()(1, 1) = marker;
      for (i32 e = 2; e <= 5; ++e) m.ef()(e, 1) = e == 3 ? 2 : 1;
      m.ef()(4, 2) = 1;
      m.ef()(6, 2) = 9;
      for (i32 v : {1, 2, 3, 4}) {
        if (v != 1 && v != 2) m.add_dirichlet_node(v);
      }
      Pairs p(m.nmax, 1);
      fill(p, m.nmax, 1, 4, 1.0);
      p.ritz(1) = 1.0;
      run_estimator(c.which, m, p.ritz.data(), p.evec.data(), p.nev, {1}, 0.0, p.est.data(),
                    m.dirlist.data(), m.ndir);
      EXPECT_EQ(marks(m, 5), c.marks) << "triest" << c.which << " marker " << marker;
      EXPECT_EQ(m.ef()(6, 2), 9);
      EXPECT_GT(p.est(1), 0.0);
    }
  }
}

}  // namespace
}  // namespace oxlip::esttest
