// The test for triangles turned over: sound meshes in either turn pass,
// before and after refinement; a node moved across an edge of its triangle
// is found at that edge, at any scale; a triangle of zero area to rounding is
// left to the assembly.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <iomanip>
#include <string>

#include "mesh/mesh.hpp"
#include "support/meshes.hpp"

namespace oxlip::testing {
namespace {

struct Fold {
  i32 edge = -1, tri1 = -1, tri2 = -1;
};

Fold fold_of(const Mesh& m) {
  Fold f;
  trturn(m.triedge.data(), m.edgenode.data(), m.xnode.data(), m.ynode.data(), m.maxedge,
         m.maxtri, m.nedge, m.ntri, f.edge, f.tri1, f.tri2);
  return f;
}

// Edges 1 and 2 of every triangle swapped: P and R change places, so every
// triangle turns the other way (the starting meshes have no closure pair).
void reverse_turns(Mesh& m) {
  for (i32 t = 1; t <= m.ntri; ++t) std::swap(m.te()(t, 1), m.te()(t, 2));
}

struct Start {
  const char* name;
  std::function<Mesh(i32)> make;
};

TEST(TurnedTriangles, SoundMeshesPassInEitherTurnBeforeAndAfterRefinement) {
  const Start starts[] = {{"unit square", unit_square},
                          {"l-shape", l_shape},
                          {"disk", disk},
                          {"natural square", natural_square},
                          {"grid 4", [](i32 nmax) { return grid_square(nmax, 4); }},
                          {"mixed disk", mixed_disk}};
  for (const Start& s : starts)
    for (const bool reversed : {false, true}) {
      SCOPED_TRACE(std::string(s.name) + (reversed ? ", reversed" : ""));
      Mesh m = s.make(4000);
      if (reversed) reverse_turns(m);
      const double sign = reversed ? -1 : 1;
      // Every edge, then marks on a few edges, closure pairs resolved red.
      for (const i32 mode : {-1, 2, 1, 1, 0, 2}) {
        if (mode >= 0) {
          for (i32 e = 1; e <= m.nedge; ++e) m.ef()(e, 2) = e % 5 == 0 ? 1 : 0;
          m.refine(mode, 4);
        }
        for (i32 t = 1; t <= m.ntri; ++t) ASSERT_GT(sign * m.signed_area(t), 0) << "triangle " << t;
        const Fold f = fold_of(m);
        EXPECT_EQ(f.edge, 0) << "mode " << mode << ": triangles " << f.tri1 << ", " << f.tri2;
        EXPECT_EQ(f.tri1, 0);
        EXPECT_EQ(f.tri2, 0);
      }
    }
}

// The square of one cell, nodes 1 (0, 0), 2 (1, 0), 3 (0, 1), 4 (1, 1),
// triangles (1, 2, 4) and (1, 4, 3) on the diagonal 1-4, with node 2 moved,
// and the whole of it scaled by powers of two from about 1e-300 to 1e300,
// which change no rounding: every scale gives the answer of scale 1.  A
// triangle of zero area to rounding has no turn: a node a unit of its last
// digit across the diagonal leaves no fold, as a node on it leaves none.
TEST(TurnedTriangles, NodeMovedAcrossAnEdgeIsFoundThereAtEveryScale) {
  struct Case {
    double x, y;   // new place of node 2
    bool folded;   // the two triangles then lie on one side of 1-4
  };
  const Case cases[] = {
      {2.0, -1.0, false},                       // further out: still a mesh
      {0.9, 0.8, false},                        // just short of the diagonal
      {0.5, 0.5, false},                        // on the diagonal: zero area
      {0.1, std::nextafter(0.1, 1.0), false},   // an ulp across: zero area to rounding
      {0.4, 0.6, true},                         // just across it
      {-1.0, 0.5, true},                        // beyond node 3's side as well
  };
  // 2^-997 is about 1e-300, 2^-498 1e-150, 2^-256 1e-77.
  for (const int exponent : {-997, -498, -256, 0, 256, 498, 997})
    for (const bool reversed : {false, true})
      for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::setprecision(17) << "node 2 at (" << c.x << ", "
                                          << c.y << "), scale 2^" << exponent
                                          << (reversed ? ", reversed" : ""));
        Mesh m = grid_square(10, 1);
        if (reversed) reverse_turns(m);
        m.xnode(2) = c.x;
        m.ynode(2) = c.y;
        for (i32 n = 1; n <= m.nnode; ++n) {
          m.xnode(n) = std::ldexp(m.xnode(n), exponent);
          m.ynode(n) = std::ldexp(m.ynode(n), exponent);
        }
        const Fold f = fold_of(m);
        if (!c.folded) {
          EXPECT_EQ(f.edge, 0);
          continue;
        }
        ASSERT_GT(f.edge, 0);
        EXPECT_EQ(m.en()(f.edge, 1), 1);
        EXPECT_EQ(m.en()(f.edge, 2), 4);
        EXPECT_EQ(f.tri1, 1);
        EXPECT_EQ(f.tri2, 2);
      }
}

// An interior node of a 3 x 3 grid moved across the far side of one of its
// six triangles: the fold lies on that side, among triangles of the fan.
TEST(TurnedTriangles, FoldInsideALargerMeshNamesTwoTrianglesOfTheEdge) {
  Mesh m = grid_square(100, 3);
  // Node 6 = (1/3, 1/3) moved to (0.9, 0.5), beyond node 7 = (2/3, 1/3).
  m.xnode(6) = 0.9;
  m.ynode(6) = 0.5;
  const Fold f = fold_of(m);
  ASSERT_GT(f.edge, 0);
  ASSERT_LT(f.tri1, f.tri2);
  for (const i32 t : {f.tri1, f.tri2}) {
    const std::array<i32, 3> v = m.vertices(t);
    const i32 a = m.en()(f.edge, 1), b = m.en()(f.edge, 2);
    EXPECT_TRUE((v[0] == a || v[1] == a || v[2] == a) && (v[0] == b || v[1] == b || v[2] == b))
        << "triangle " << t << " lacks edge " << f.edge;
  }
}

}  // namespace
}  // namespace oxlip::testing
