// Element matrices and assembly on small hand-made triangulations.
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/arrays.hpp"
#include "operators/operators.hpp"

namespace oxlip {
namespace {

struct ElementCase {
  const char* name;
  double x1, y1, x2, y2, x3, y3;
  double k11, k22, k33, k12, k23, k31, mm;
};

// Stiffness entries are dyadic here, so they must come out exactly; mm is
// t/24 and is compared to the nearest doubles.
const ElementCase kElements[] = {
    {"right_ccw", 0, 0, 1, 0, 0, 1, 1.0, 0.5, 0.5, -0.5, 0.0, -0.5, 1.0 / 24.0},
    {"right_cw", 0, 0, 0, 1, 1, 0, 1.0, 0.5, 0.5, -0.5, 0.0, -0.5, 1.0 / 24.0},
    {"obtuse_cw", 0, 0, 4, 0, 1, 2, 13.0 / 16, 5.0 / 16, 1.0, -1.0 / 16, -4.0 / 16, -12.0 / 16,
     8.0 / 24.0},
    {"obtuse_ccw", 0, 0, 1, 2, 4, 0, 13.0 / 16, 1.0, 5.0 / 16, -12.0 / 16, -4.0 / 16, -1.0 / 16,
     8.0 / 24.0},
    {"shifted_scaled", 10, 20, 10.5, 20, 10, 20.5, 1.0, 0.5, 0.5, -0.5, 0.0, -0.5, 0.25 / 24.0},
};

TEST(Am, WorkedElements) {
  for (const auto& c : kElements) {
    SCOPED_TRACE(c.name);
    double k11 = 9, k22 = 9, k33 = 9, k12 = 9, k23 = 9, k31 = 9, mm = 9;
    am(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, k11, k22, k33, k12, k23, k31, mm);
    EXPECT_EQ(k11, c.k11);
    EXPECT_EQ(k22, c.k22);
    EXPECT_EQ(k33, c.k33);
    EXPECT_EQ(k12, c.k12);
    EXPECT_EQ(k23, c.k23);
    EXPECT_EQ(k31, c.k31);
    EXPECT_DOUBLE_EQ(mm, c.mm);
  }
}

TEST(Am, CollinearGivesZeroMassAndInfiniteStiffness) {
  double k11, k22, k33, k12, k23, k31, mm;
  am(0, 0, 1, 1, 2, 2, k11, k22, k33, k12, k23, k31, mm);
  EXPECT_EQ(mm, 0.0);
  for (double k : {k11, k22, k33, k12, k23, k31}) EXPECT_FALSE(std::isfinite(k));
}

// Edge-form arrays with room beyond the counts, prefilled with a sentinel
// so that writes past the counts show.
struct Arrays {
  static constexpr double kSentinel = -7.25;
  i32 nmax, maxedge, maxtri;
  Buf<double> x, y, adiag, mdiag, aedge, medge;
  Buf<i32> edgenode, triedge;
  Arrays(i32 nm, i32 me, i32 mt)
      : nmax(nm), maxedge(me), maxtri(mt), x(nm), y(nm), adiag(nm), mdiag(nm), aedge(me),
        medge(me), edgenode(extent(me, 2)), triedge(extent(mt, 3)) {
    for (i32 i = 1; i <= nm; ++i) adiag(i) = mdiag(i) = kSentinel;
    for (i32 e = 1; e <= me; ++e) aedge(e) = medge(e) = kSentinel;
  }
  Mat<i32> en() const { return edgenode.mat(maxedge); }
  Mat<i32> te() const { return triedge.mat(maxtri); }
  void node(i32 i, double xi, double yi) {
    x(i) = xi;
    y(i) = yi;
  }
  void edge(i32 e, i32 a, i32 b) {
    en()(e, 1) = a < b ? a : b;
    en()(e, 2) = a < b ? b : a;
  }
  void tri(i32 t, i32 e1, i32 e2, i32 e3) {
    te()(t, 1) = e1;
    te()(t, 2) = e2;
    te()(t, 3) = e3;
  }
  i32 assemble(i32 nnode, i32 nedge, i32 ntri) {
    i32 degen = 7;
    tr2am(triedge.data(), edgenode.data(), x.data(), y.data(), nmax, maxedge, maxtri, nnode,
          nedge, ntri, adiag.data(), mdiag.data(), aedge.data(), medge.data(), degen);
    return degen;
  }
};

// One triangle with its vertices given in every order: the six orders
// exercise every branch of the vertex derivation, and the assembled matrix
// must not depend on the order.
TEST(Tr2am, VertexDerivationInEveryOrder) {
  const std::array<std::array<i32, 3>, 6> orders = {
      {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}, {3, 1, 2}, {3, 2, 1}}};
  // Nodes (0,0), (4,0), (1,2): couplings of node pairs and diagonals.
  const double diag[4] = {0, 13.0 / 16, 5.0 / 16, 1.0};
  auto coupling = [](i32 a, i32 b) {
    const i32 s = a + b;  // 3: nodes 1,2; 4: nodes 1,3; 5: nodes 2,3
    return s == 3 ? -1.0 / 16 : (s == 4 ? -12.0 / 16 : -4.0 / 16);
  };
  for (const auto& o : orders) {
    SCOPED_TRACE(::testing::Message() << o[0] << o[1] << o[2]);
    Arrays a(4, 4, 2);
    a.node(1, 0, 0);
    a.node(2, 4, 0);
    a.node(3, 1, 2);
    a.edge(1, o[0], o[1]);
    a.edge(2, o[1], o[2]);
    a.edge(3, o[2], o[0]);
    a.tri(1, 1, 2, 3);
    EXPECT_EQ(a.assemble(3, 3, 1), 0);
    for (i32 i = 1; i <= 3; ++i) {
      EXPECT_EQ(a.adiag(i), diag[i]);
      EXPECT_DOUBLE_EQ(a.mdiag(i), 2.0 / 3.0);
    }
    EXPECT_EQ(a.aedge(1), coupling(o[0], o[1]));
    EXPECT_EQ(a.aedge(2), coupling(o[1], o[2]));
    EXPECT_EQ(a.aedge(3), coupling(o[2], o[0]));
    for (i32 e = 1; e <= 3; ++e) EXPECT_DOUBLE_EQ(a.medge(e), 1.0 / 3.0);
    EXPECT_EQ(a.adiag(4), Arrays::kSentinel);
    EXPECT_EQ(a.mdiag(4), Arrays::kSentinel);
    EXPECT_EQ(a.aedge(4), Arrays::kSentinel);
    EXPECT_EQ(a.medge(4), Arrays::kSentinel);
  }
}

// Unit square (0,0), (1,0), (1,1), (0,1) cut along the diagonal from node 1
// to node 3; with `degenerate`, a third triangle of the nodes 1, 3 and
// (2,2) sits between the two regular ones.
Arrays square(bool degenerate) {
  Arrays a(8, 10, 4);
  a.node(1, 0, 0);
  a.node(2, 1, 0);
  a.node(3, 1, 1);
  a.node(4, 0, 1);
  a.node(5, 2, 2);
  a.edge(1, 1, 2);
  a.edge(2, 2, 3);
  a.edge(3, 3, 4);
  a.edge(4, 1, 4);
  a.edge(5, 1, 3);
  a.edge(6, 3, 5);
  a.edge(7, 1, 5);
  a.tri(1, 1, 2, 5);
  if (degenerate) {
    a.tri(2, 5, 6, 7);
    a.tri(3, 5, 3, 4);
  } else {
    a.tri(2, 5, 3, 4);
  }
  return a;
}

TEST(Tr2am, UnitSquare) {
  Arrays a = square(false);
  EXPECT_EQ(a.assemble(4, 5, 2), 0);
  const double adiag[] = {1, 1, 1, 1};
  const double aedge[] = {-0.5, -0.5, -0.5, -0.5, 0};
  const double mdiag[] = {4.0 / 24, 2.0 / 24, 4.0 / 24, 2.0 / 24};
  const double medge[] = {1.0 / 24, 1.0 / 24, 1.0 / 24, 1.0 / 24, 2.0 / 24};
  for (i32 i = 1; i <= 4; ++i) {
    EXPECT_EQ(a.adiag(i), adiag[i - 1]);
    EXPECT_DOUBLE_EQ(a.mdiag(i), mdiag[i - 1]);
  }
  for (i32 e = 1; e <= 5; ++e) {
    EXPECT_EQ(a.aedge(e), aedge[e - 1]);
    EXPECT_DOUBLE_EQ(a.medge(e), medge[e - 1]);
  }
  for (i32 i = 5; i <= a.nmax; ++i) EXPECT_EQ(a.adiag(i), Arrays::kSentinel);
  for (i32 e = 6; e <= a.maxedge; ++e) EXPECT_EQ(a.medge(e), Arrays::kSentinel);
}

TEST(Tr2am, CollinearTriangleAmongRegularOnes) {
  Arrays a = square(true);
  EXPECT_EQ(a.assemble(5, 7, 3), 1);
  // The triangle after the degenerate one is still assembled: node 4 and
  // edges 3 and 4 belong to it alone.
  EXPECT_EQ(a.adiag(2), 1.0);
  EXPECT_EQ(a.adiag(4), 1.0);
  for (i32 e = 1; e <= 4; ++e) EXPECT_EQ(a.aedge(e), -0.5);
  EXPECT_DOUBLE_EQ(a.mdiag(1), 4.0 / 24);
  EXPECT_DOUBLE_EQ(a.mdiag(4), 2.0 / 24);
  EXPECT_DOUBLE_EQ(a.medge(5), 2.0 / 24);
  // The degenerate triangle adds zero mass and non-finite stiffness.
  EXPECT_EQ(a.mdiag(5), 0.0);
  EXPECT_EQ(a.medge(6), 0.0);
  EXPECT_EQ(a.medge(7), 0.0);
  for (i32 i : {1, 3, 5}) EXPECT_FALSE(std::isfinite(a.adiag(i))) << i;
  for (i32 e : {5, 6, 7}) EXPECT_FALSE(std::isfinite(a.aedge(e))) << e;
}

// A triangle is degenerate when its area is zero to the rounding of its
// coordinates: the sine of its smallest angle within a few rounding units.
// Thin triangles are not.  Every scale of the coordinates gives the answer
// of scale 1, where lengths squared and their products overflow or
// underflow too: powers of two from about 1e-300 to 1e300, which change no
// rounding, and powers of ten, which round the coordinates anew.
TEST(Tr2am, DegenReportsTrianglesFlatToRoundingAtEveryScale) {
  struct Case {
    const char* name;
    double x1, y1, x3, y3, x5, y5;  // the triangle on nodes 1, 3 and 5
    i32 degen;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"exact_collinear", 0, 0, 1, 1, 2, 2, 1},
      {"repeated_vertex", 0, 0, 1, 1, 1, 1, 1},
      // Collinear in decimal; det is rounding, not 0.
      {"rounded_collinear", 0, 0, 0.1, 0.3, 0.3, 0.9, 1},
      // A child of a coarse triangle with a corner on the segment between
      // two others, as the rounded cosine of a ./domain put it there.
      {"rounded_corner", 0, 0, 0, -0.35355339059327373, -9.18485099360515e-17, -0.5, 1},
      // A third vertex 4 rounding units off the line is on it; 20 units
      // off, it is not.
      {"four_units_off", 0, 0, 1, 0, 0.5, 4 * DBL_EPSILON, 1},
      {"twenty_units_off", 0, 0, 1, 0, 0.5, 20 * DBL_EPSILON, 0},
      // Thin but real: a strip cell of aspect 1e4, and one of 1e12 far from
      // the origin.
      {"strip_aspect_1e4", 0, 0, 1, 0, 1, 1e-4, 0},
      {"needle_far_away", 1e3, 1e3, 1e3 + 1, 1e3, 1e3 + 1, 1e3 + 1e-12, 0},
      {"nan_vertex", 0, 0, 1, 1, nan, 2, 0},
  };
  // 2^-997 is about 1e-300, 2^-498 1e-150, 2^-256 1e-77.
  std::vector<double> scales;
  for (const int exponent : {-997, -498, -256, 0, 256, 498, 997})
    scales.push_back(std::ldexp(1.0, exponent));
  for (const double s : {1e-300, 1e-150, 1e-77, 1e77, 1e150, 1e300}) scales.push_back(s);
  for (const double s : scales)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", scale " + std::to_string(std::log10(s)));
      Arrays a = square(true);
      a.node(1, s * c.x1, s * c.y1);
      a.node(3, s * c.x3, s * c.y3);
      a.node(5, s * c.x5, s * c.y5);
      // The triangle alone, on its own edges.
      a.tri(1, 5, 6, 7);
      EXPECT_EQ(a.assemble(5, 7, 1), c.degen);
    }
}

TEST(Tr2am, NoTrianglesClearsTheCounts) {
  Arrays a = square(false);
  for (i32 i = 1; i <= 4; ++i) a.adiag(i) = a.mdiag(i) = 3.0;
  for (i32 e = 1; e <= 5; ++e) a.aedge(e) = a.medge(e) = 3.0;
  EXPECT_EQ(a.assemble(4, 5, 0), 0);
  for (i32 i = 1; i <= 4; ++i) EXPECT_EQ(a.adiag(i) + a.mdiag(i), 0.0);
  for (i32 e = 1; e <= 5; ++e) EXPECT_EQ(a.aedge(e) + a.medge(e), 0.0);
  EXPECT_EQ(a.adiag(5), Arrays::kSentinel);
  EXPECT_EQ(a.aedge(6), Arrays::kSentinel);
}

}  // namespace
}  // namespace oxlip
