// The parts of a mesh without a Dirichlet node, by the edge graph.
#include <gtest/gtest.h>

#include <vector>

#include "common/arrays.hpp"
#include "operators/operators.hpp"

namespace oxlip {
namespace {

// Three parts, their edges given out of order: {1, 5, 9} with the
// Dirichlet node 9; {2, 3, 4, 6, 8}, two triangles that share only node 8;
// {7, 10}, one edge.  The parts without a Dirichlet node are numbered by
// their smallest nodes.
TEST(NaturalComponents, PartsByTheirSmallestNode) {
  const std::vector<i32> e1 = {7, 8, 1, 3, 2, 5, 6, 4, 1}, e2 = {10, 3, 9, 4, 8, 9, 8, 8, 5};
  const std::vector<i32> dir = {9};
  std::vector<i32> label(10, -5);
  const i32 n = 10, ne = static_cast<i32>(e1.size()), ndir = 1;
  EXPECT_EQ(natural_components(n, e1.data(), e2.data(), ne, dir.data(), ndir, label.data()), 2);
  EXPECT_EQ(label, (std::vector<i32>{0, 1, 1, 1, 0, 1, 2, 1, 0, 2}));
}

TEST(NaturalComponents, NoneWhereEveryPartHasADirichletNode) {
  const std::vector<i32> e1 = {1, 2, 4}, e2 = {2, 3, 5}, dir = {3, 4};
  std::vector<i32> label(5, -5);
  const i32 n = 5, ne = 3, ndir = 2;
  EXPECT_EQ(natural_components(n, e1.data(), e2.data(), ne, dir.data(), ndir, label.data()), 0);
  EXPECT_EQ(label, (std::vector<i32>(5, 0)));
}

}  // namespace
}  // namespace oxlip
