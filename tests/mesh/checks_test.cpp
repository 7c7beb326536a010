// The two checks of the final mesh and their lines.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/arrays.hpp"
#include "mesh/mesh.hpp"

namespace oxlip::testing {
namespace {

using Rows = std::vector<std::vector<i32>>;

// A column-major table of the given rows, with leading dimension ld.
Buf<i32> table(const Rows& rows, i32 ld, i32 ncol) {
  // Column-major storage with leading dimension ld; rows past rows.size() are not written, so ld
  // may exceed the number of rows.
  Buf<i32> b(extent(ld, ncol));
  const Mat<i32> m = b.mat(ld);
  // Indices are 1-based; each row needs at least ncol entries.
  for (i32 r = 1; r <= static_cast<i32>(rows.size()); ++r)
    for (i32 c = 1; c <= ncol; ++c)
      m(r, c) = rows[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
  return b;
}

// Right-aligns v in 11 columns after one leading space, giving 12 characters per number, e.g.
// num(5) is one space, ten spaces, then "5".
std::string num(i32 v) {
  std::string s = std::to_string(v);
  return " " + std::string(11 - s.size(), ' ') + s;
}

struct EptCase {
  const char* name;
  Rows edges;
  std::string out;
};
void PrintTo(const EptCase& c, std::ostream* os) { *os << c.name; }

class Ept : public ::testing::TestWithParam<EptCase> {};

// The leading dimension 6 is larger than every case's row count, so ept must step through the
// table by maxedge, not by nedge. The cases show one line per edge whose first node exceeds its
// second ({5,3}, and {-1,-7} since -1 > -7), and the message only when no edge offends, including
// the empty table.
TEST_P(Ept, WritesEachOffendingEdgeOrTheMessage) {
  const EptCase& c = GetParam();
  const i32 maxedge = 6, nedge = static_cast<i32>(c.edges.size());
  const Buf<i32> en = table(c.edges, maxedge, 2);
  ::testing::internal::CaptureStdout();
  ept(en.data(), maxedge, nedge);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, Ept,
    ::testing::Values(
        EptCase{"Ordered", {{1, 2}, {2, 3}}, " all edges checked\n"},
        EptCase{"LargerFirst", {{1, 2}, {5, 3}}, num(5) + num(3) + "\n"},
        EptCase{"EqualEndsPass", {{4, 4}}, " all edges checked\n"},
        EptCase{"EveryOffenderInOrder",
                {{2, 1}, {1, 3}, {-1, -7}},
                num(2) + num(1) + "\n" + num(-1) + num(-7) + "\n"},
        EptCase{"Empty", {}, " all edges checked\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TrtCase {
  const char* name;
  Rows edges, tris;
  std::string out;
};
void PrintTo(const TrtCase& c, std::ostream* os) { *os << c.name; }

class Trt : public ::testing::TestWithParam<TrtCase> {};

// maxedge 8 and maxtri 5 exceed the row counts, so the column strides differ from the counts. Each
// offending triangle gives one line of six numbers, otherwise the single message.
TEST_P(Trt, WritesEachTriangleWithoutThreeNodesOrTheMessage) {
  const TrtCase& c = GetParam();
  const i32 maxedge = 8, maxtri = 5;
  const i32 nedge = static_cast<i32>(c.edges.size()), ntri = static_cast<i32>(c.tris.size());
  const Buf<i32> en = table(c.edges, maxedge, 2), te = table(c.tris, maxtri, 3);
  ::testing::internal::CaptureStdout();
  trt(te.data(), en.data(), maxedge, maxtri, nedge, ntri);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.out);
}

// Joins the num fields of v into one output line.
std::string six(std::vector<i32> v) {
  std::string s;
  for (i32 x : v) s += num(x);
  return s + "\n";
}

// Edges numbered 1 to 5, so triangle {1,2,4} uses (1,2), (2,3), (1,3) and reaches three nodes,
// while {1,2,3} uses (1,2), (2,3), (3,4) and reaches four.
const Rows kEdges = {{1, 2}, {2, 3}, {3, 4}, {1, 3}, {2, 4}};

INSTANTIATE_TEST_SUITE_P(
    Tables, Trt,
    ::testing::Values(
        TrtCase{"ThreeNodes", kEdges, {{1, 2, 4}, {2, 3, 5}}, " all triangles checked\n"},
        TrtCase{"FourNodes", kEdges, {{1, 2, 3}}, six({1, 2, 3, 4, 3, 4})},
        TrtCase{"TwoNodes", kEdges, {{1, 1, 1}}, six({1, 2, 1, 2, 1, 2})},
        TrtCase{"RepeatedEdgeThreeNodesPass", kEdges, {{1, 1, 2}}, " all triangles checked\n"},
        TrtCase{"EveryOffenderInOrder", kEdges, {{1, 2, 3}, {1, 2, 4}, {2, 2, 2}},
                six({1, 2, 3, 4, 3, 4}) + six({2, 3, 2, 3, 2, 3})},
        TrtCase{"Empty", kEdges, {}, " all triangles checked\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// trt takes no coordinates, so collinear nodes cannot fail it; the tables here use leading
// dimensions equal to their counts, 3 and 1.
TEST(Trt, IsNotGeometric) {
  // Nodes 1, 2, 3 on one line still make a triangle for the check.
  const Buf<i32> en = table({{1, 2}, {2, 3}, {1, 3}}, 3, 2), te = table({{1, 2, 3}}, 1, 3);
  ::testing::internal::CaptureStdout();
  trt(te.data(), en.data(), 3, 1, 3, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), " all triangles checked\n");
}

}  // namespace
}  // namespace oxlip::testing
