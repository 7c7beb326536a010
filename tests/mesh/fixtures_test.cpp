// The starting meshes of the tests, and their first refinements.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "support/meshes.hpp"

namespace oxlip::testing {
namespace {

struct Start {
  const char* name;
  // Takes the capacity, nmax, used to size the mesh arrays.
  std::function<Mesh(i32)> make;
};
void PrintTo(const Start& s, std::ostream* os) { *os << s.name; }

class FixtureTest : public ::testing::TestWithParam<Start> {};

// After each of four mode 2 calls with nlev 0 the mesh must still pass mesh_problems; the 4000
// capacity leaves room for all four.
TEST_P(FixtureTest, KeepsTheMeshInvariantsUnderUniformRefinement) {
  Mesh m = GetParam().make(4000);
  EXPECT_EQ(mesh_problems(m), "");
  EXPECT_GE(m.nslot, 1);
  for (i32 call = 1; call <= 4; ++call) {
    m.refine(2, 0);
    ASSERT_EQ(mesh_problems(m), "") << "after call " << call;
  }
}

// The text must begin with nnode printed as %10d and a newline, 11 characters; buf holds those
// plus the terminating null.
TEST_P(FixtureTest, DomainTextListsTheCountsFirst) {
  const Mesh m = GetParam().make(100);
  const std::string s = m.domain_text();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%10d\n", m.nnode);
  EXPECT_EQ(s.substr(0, 11), buf);
}

TEST(GridSquareTest, KeepsTheInvariantsWithTheEdgesInNodeOrder) {
  // 3 x 3 cells, bottom side natural: 16 nodes, 33 edges, 18 triangles,
  // free nodes the 4 inner ones and the 2 inner ones of the bottom side.
  const Mesh m = grid_square(16, 3, {0, 1, 1, 1});
  EXPECT_EQ(mesh_problems(m), "");
  EXPECT_EQ(m.nnode, 16);
  EXPECT_EQ(m.nedge, 33);
  EXPECT_EQ(m.ntri, 18);
  EXPECT_EQ(m.nfree, 6);
  EXPECT_NEAR(m.area(), 1.0, 1e-14);
  // The edge list must be sorted by first node, each edge's first node never smaller than the one
  // before.
  for (i32 e = 2; e <= m.nedge; ++e) ASSERT_LE(m.en()(e - 1, 1), m.en()(e, 1)) << "edge " << e;
  // Without the side list no boundary node is free, leaving only the 4 inner nodes.
  EXPECT_EQ(grid_square(16, 3).nfree, 4);
}

INSTANTIATE_TEST_SUITE_P(Starts, FixtureTest,
                         ::testing::Values(Start{"unit_square", unit_square},
                                           Start{"l_shape", l_shape}, Start{"disk", disk},
                                           Start{"natural_square", natural_square},
                                           Start{"mixed_disk", mixed_disk}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace oxlip::testing
