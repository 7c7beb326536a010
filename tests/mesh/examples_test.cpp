// The single triangle (0,0), (1,0), (0,1) and the pairs made from it:
// every split case and every following call compared table for table.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "mesh/triangle.hpp"
#include "support/meshes.hpp"

namespace oxlip::testing {
namespace {

// Triangles of the unrefined mesh carry generation kGen, so each Tri stores its generation as an
// offset from it.
constexpr i32 kGen = 3;  // generation of the triangle; g + 1 below is kGen + 1
// Passed as nlev to every refine call of these cases.
constexpr i32 kLevels = 8;

// One node the last call is expected to create: its coordinates and the two nodes written as its
// rows in the pairs table.
struct Node {
  double x, y;
  i32 a, b;  // ends of the edge it bisects
};
// An expected row of the edge table, with marker the expected value of column 1 of the edge flags.
struct Edge {
  i32 a, b, marker;
};
// An expected row of the triangle table, with kind the expected value of column 1 of the triangle
// flags.
struct Tri {
  i32 e1, e2, e3, kind, dgen;  // dgen: generation minus kGen
};

// One call: marks on the listed edges, then ugs in the given mode.
struct Call {
  // Edge numbers as they stand in the mesh before this call.
  std::vector<i32> marks;
  i32 mode;
};

struct Case {
  const char* name;
  // The edge order handed to triangle(), which decides how the edges are stored and so the
  // numbering of every expected table.
  std::array<i32, 3> order;
  std::vector<Call> calls;  // the last one is compared
  // In creation order: the k-th entry is node nold + 1 + k counting from 0, and it must appear in
  // the free list in the same order.
  std::vector<Node> nodes;  // nodes made by the last call, all free
  std::vector<Edge> edges;
  std::vector<Tri> tris;
};

// Marks are set before refine, and the test expects every mark back at 0 afterwards.
void run(Mesh& m, const Call& c) {
  for (i32 e : c.marks) m.ef()(e, 2) = 1;
  m.refine(c.mode, kLevels);
}

const Call kGreen{{3}, 1};     // only edge 3: the green pair P = 1, Q = 2, R = 3, m3 = 4
const Call kBlue{{2, 3}, 1};   // edges 2 and 3: the blue pair P = 1, Q = 2, m2 = 4, m3 = 5

// Edges 1 and 2 stay, edge 3 is replaced by its halves (1,4) and (3,4), and the pair's inner edge
// (2,4) carries marker -1; GreenMarkedTemporaryEdgeIsDropped shows a mark on it changes nothing.
const std::vector<Edge> kGreenEdges = {{1, 2, 0}, {2, 3, 0}, {1, 4, 0}, {3, 4, 0}, {2, 4, -1}};
// Both halves of the green pair keep the triangle's generation.
const std::vector<Tri> kGreenTris = {{1, 5, 3, 1, 0}, {2, 4, 5, 3, 0}};
// The blue pair's edge (2,5) with marker -1 is the one BlueMarkedTemporaryEdgeIsDropped marks to
// no effect.
const std::vector<Edge> kBlueEdges = {{1, 2, 0}, {2, 4, 0}, {3, 4, 0}, {1, 5, 0},
                                      {3, 5, 0}, {4, 5, 0}, {2, 5, -1}};
// The third blue triangle, between the two new nodes and vertex 3, is one generation deeper than
// the other two.
const std::vector<Tri> kBlueTris = {{1, 7, 4, 2, 0}, {2, 6, 7, 3, 0}, {5, 6, 3, 0, 1}};
// Splitting the blue pair's remaining edge (1,2) ends with no -1 edge and four triangles of
// generation kGen + 1, the shape of AllThree in another numbering.
const std::vector<Edge> kBlueRed = {{1, 6, 0}, {2, 6, 0}, {2, 4, 0}, {3, 4, 0}, {1, 5, 0},
                                    {3, 5, 0}, {4, 5, 0}, {5, 6, 0}, {4, 6, 0}};
const std::vector<Tri> kBlueRedTris = {{9, 7, 8, 0, 1}, {3, 9, 2, 0, 1}, {1, 8, 5, 0, 1},
                                       {6, 7, 4, 0, 1}};

// All three green single-edge cases give the same node coordinates and parents; only the stored
// order of the resulting edges and triangles differs.
const std::vector<Case> kCases = {
    // The triangle alone.
    {"NothingMarked", {1, 2, 3}, {{{}, 1}}, {}, {{1, 2, 0}, {2, 3, 0}, {1, 3, 0}},
     {{1, 2, 3, 0, 0}}},
    {"OnlyEdge3", {1, 2, 3}, {kGreen}, {{0, 0.5, 1, 3}}, kGreenEdges, kGreenTris},
    {"OnlyEdge1", {1, 2, 3}, {{{1}, 1}}, {{0.5, 0, 1, 2}},
     {{1, 4, 0}, {2, 4, 0}, {2, 3, 0}, {1, 3, 0}, {3, 4, -1}},
     {{3, 5, 2, 1, 0}, {4, 1, 5, 3, 0}}},
    {"OnlyEdge2", {1, 2, 3}, {{{2}, 1}}, {{0.5, 0.5, 2, 3}},
     {{1, 2, 0}, {2, 4, 0}, {3, 4, 0}, {1, 3, 0}, {1, 4, -1}},
     {{4, 5, 3, 1, 0}, {1, 2, 5, 3, 0}}},
    {"Edges2And3", {1, 2, 3}, {kBlue}, {{0.5, 0.5, 2, 3}, {0, 0.5, 1, 3}}, kBlueEdges,
     kBlueTris},
    {"Edges1And3", {1, 2, 3}, {{{1, 3}, 1}}, {{0.5, 0, 1, 2}, {0, 0.5, 1, 3}},
     {{1, 4, 0}, {2, 4, 0}, {2, 3, 0}, {1, 5, 0}, {3, 5, 0}, {4, 5, 0}, {3, 4, -1}},
     {{3, 7, 2, 2, 0}, {5, 6, 7, 3, 0}, {1, 6, 4, 0, 1}}},
    {"Edges1And2", {1, 2, 3}, {{{1, 2}, 1}}, {{0.5, 0, 1, 2}, {0.5, 0.5, 2, 3}},
     {{1, 4, 0}, {2, 4, 0}, {2, 5, 0}, {3, 5, 0}, {1, 3, 0}, {4, 5, 0}, {1, 5, -1}},
     {{5, 7, 4, 2, 0}, {1, 6, 7, 3, 0}, {3, 6, 2, 0, 1}}},
    {"AllThree", {1, 2, 3}, {{{}, 2}}, {{0.5, 0, 1, 2}, {0.5, 0.5, 2, 3}, {0, 0.5, 1, 3}},
     {{1, 4, 0}, {2, 4, 0}, {2, 5, 0}, {3, 5, 0}, {1, 6, 0}, {3, 6, 0}, {4, 6, 0}, {4, 5, 0},
      {5, 6, 0}},
     {{1, 7, 5, 0, 1}, {3, 8, 2, 0, 1}, {6, 9, 4, 0, 1}, {8, 9, 7, 0, 1}}},
    // Modes other than 2 leave the marks of a regular triangle alone.
    {"OnlyEdge3Mode0", {1, 2, 3}, {{{3}, 0}}, {{0, 0.5, 1, 3}}, kGreenEdges, kGreenTris},
    {"OnlyEdge3Mode3", {1, 2, 3}, {{{3}, 3}}, {{0, 0.5, 1, 3}}, kGreenEdges, kGreenTris},
    {"OnlyEdge3ModeMinus1", {1, 2, 3}, {{{3}, -1}}, {{0, 0.5, 1, 3}}, kGreenEdges, kGreenTris},
    {"NothingMarkedMode7", {1, 2, 3}, {{{}, 7}}, {}, {{1, 2, 0}, {2, 3, 0}, {1, 3, 0}},
     {{1, 2, 3, 0, 0}}},
    // Edges stored as (3, 1, 2): P = 3, Q = 1, R = 2.
    {"Order312OnlyEdge3", {3, 1, 2}, {kGreen}, {{0, 0.5, 1, 3}},
     {{1, 2, 0}, {2, 3, 0}, {1, 4, 0}, {3, 4, 0}, {2, 4, -1}},
     {{1, 5, 3, 1, 0}, {2, 4, 5, 3, 0}}},
    // Old edges 1 and 2 are its edges 2 and 3 here: the corner at R = 2.
    {"Order312Edges1And2", {3, 1, 2}, {{{1, 2}, 1}}, {{0.5, 0, 1, 2}, {0.5, 0.5, 2, 3}},
     {{1, 4, 0}, {2, 4, 0}, {2, 5, 0}, {3, 5, 0}, {1, 3, 0}, {4, 5, 0}, {1, 5, -1}},
     {{5, 7, 4, 2, 0}, {1, 6, 7, 3, 0}, {3, 6, 2, 0, 1}}},
    {"Order312AllThree", {3, 1, 2}, {{{}, 2}}, {{0.5, 0, 1, 2}, {0.5, 0.5, 2, 3}, {0, 0.5, 1, 3}},
     {{1, 4, 0}, {2, 4, 0}, {2, 5, 0}, {3, 5, 0}, {1, 6, 0}, {3, 6, 0}, {5, 6, 0}, {4, 6, 0},
      {4, 5, 0}},
     {{6, 7, 4, 0, 1}, {1, 8, 5, 0, 1}, {3, 9, 2, 0, 1}, {8, 9, 7, 0, 1}}},
    // Edges stored as (2, 3, 1): P = 2, Q = 3, R = 1.
    {"Order231OnlyEdge1", {2, 3, 1}, {{{1}, 1}}, {{0.5, 0, 1, 2}},
     {{1, 4, 0}, {2, 4, 0}, {2, 3, 0}, {1, 3, 0}, {3, 4, -1}},
     {{3, 5, 2, 1, 0}, {4, 1, 5, 3, 0}}},

    // A following call on the green pair.
    {"GreenMode1NothingMarked", {1, 2, 3}, {kGreen, {{}, 1}}, {}, kGreenEdges, kGreenTris},
    {"GreenMode1QRMarked", {1, 2, 3}, {kGreen, {{2}, 1}}, {{0.5, 0.5, 2, 3}},
     {{1, 2, 0}, {2, 5, 0}, {3, 5, 0}, {1, 4, 0}, {3, 4, 0}, {4, 5, 0}, {2, 4, -1}},
     {{5, 6, 3, 0, 1}, {1, 7, 4, 2, 0}, {2, 6, 7, 3, 0}}},
    {"GreenMode1PQMarked", {1, 2, 3}, {kGreen, {{1}, 1}}, {{0.5, 0, 1, 2}},
     {{1, 5, 0}, {2, 5, 0}, {2, 3, 0}, {1, 4, 0}, {3, 4, 0}, {4, 5, 0}, {3, 5, -1}},
     {{1, 6, 4, 0, 1}, {3, 7, 2, 2, 0}, {5, 6, 7, 3, 0}}},
    {"GreenMode0", {1, 2, 3}, {kGreen, {{}, 0}}, {{0.5, 0, 1, 2}, {0.5, 0.5, 2, 3}},
     {{1, 5, 0}, {2, 5, 0}, {2, 6, 0}, {3, 6, 0}, {1, 4, 0}, {3, 4, 0}, {4, 5, 0}, {5, 6, 0},
      {4, 6, 0}},
     {{3, 8, 2, 0, 1}, {8, 9, 7, 0, 1}, {6, 9, 4, 0, 1}, {1, 7, 5, 0, 1}}},
    {"GreenMode1HalfAtRMarked", {1, 2, 3}, {kGreen, {{4}, 1}},
     {{0.5, 0.5, 2, 3}, {0, 0.75, 3, 4}},
     {{1, 2, 0}, {2, 5, 0}, {3, 5, 0}, {1, 4, 0}, {3, 6, 0}, {4, 6, 0}, {4, 5, 0}, {5, 6, -1},
      {2, 4, -1}},
     {{7, 8, 6, 1, 1}, {3, 5, 8, 3, 1}, {1, 9, 4, 2, 0}, {2, 7, 9, 3, 0}}},
    {"GreenMode2", {1, 2, 3}, {kGreen, {{}, 2}},
     {{0.5, 0, 1, 2}, {0.5, 0.5, 2, 3}, {0, 0.25, 1, 4}, {0, 0.75, 3, 4}},
     {{1, 5, 0}, {2, 5, 0}, {2, 6, 0}, {3, 6, 0}, {1, 7, 0}, {4, 7, 0}, {3, 8, 0}, {4, 8, 0},
      {4, 5, 0}, {5, 6, 0}, {4, 6, 0}, {6, 8, -1}, {5, 7, -1}},
     {{3, 10, 2, 0, 1}, {10, 11, 9, 0, 1}, {11, 12, 8, 1, 1}, {4, 7, 12, 3, 1},
      {1, 13, 5, 1, 1}, {9, 6, 13, 3, 1}}},
    {"GreenQRMarkedMode5", {1, 2, 3}, {kGreen, {{2}, 5}}, {{0.5, 0.5, 2, 3}},
     {{1, 2, 0}, {2, 5, 0}, {3, 5, 0}, {1, 4, 0}, {3, 4, 0}, {4, 5, 0}, {2, 4, -1}},
     {{5, 6, 3, 0, 1}, {1, 7, 4, 2, 0}, {2, 6, 7, 3, 0}}},
    {"GreenMarkedTemporaryEdgeIsDropped", {1, 2, 3}, {kGreen, {{5}, 1}}, {}, kGreenEdges,
     kGreenTris},

    // A following call on the blue pair.
    {"BlueMode1NothingMarked", {1, 2, 3}, {kBlue, {{}, 1}}, {}, kBlueEdges, kBlueTris},
    {"BlueMode1PQMarked", {1, 2, 3}, {kBlue, {{1}, 1}}, {{0.5, 0, 1, 2}}, kBlueRed,
     kBlueRedTris},
    {"BlueMode0", {1, 2, 3}, {kBlue, {{}, 0}}, {{0.5, 0, 1, 2}}, kBlueRed, kBlueRedTris},
    {"BlueMode1InnerMarked", {1, 2, 3}, {kBlue, {{6}, 1}}, {{0.5, 0, 1, 2}, {0.25, 0.5, 4, 5}},
     {{1, 6, 0}, {2, 6, 0}, {2, 4, 0}, {3, 4, 0}, {1, 5, 0}, {3, 5, 0}, {4, 7, 0}, {5, 7, 0},
      {5, 6, 0}, {4, 6, 0}, {6, 7, -1}, {3, 7, -1}},
     {{9, 11, 8, 1, 1}, {10, 7, 11, 3, 1}, {3, 10, 2, 0, 1}, {1, 9, 5, 0, 1}, {4, 12, 7, 1, 1},
      {6, 8, 12, 3, 1}}},
    {"BlueMarkedTemporaryEdgeIsDropped", {1, 2, 3}, {kBlue, {{7}, 1}}, {}, kBlueEdges,
     kBlueTris},
    {"BlueMode2", {1, 2, 3}, {kBlue, {{}, 2}},
     {{0.5, 0, 1, 2}, {0.75, 0.25, 2, 4}, {0.25, 0.75, 3, 4}, {0, 0.25, 1, 5}, {0, 0.75, 3, 5},
      {0.25, 0.5, 4, 5}},
     // Old edges 1..6 bisected (12 halves), the temporary edge dropped;
     // then the blue pair's inner m3-m1, m2-m1 and its three green closures
     // (middle, corner at Q, corner at P), then the corner at R split red.
     {{1, 6, 0}, {2, 6, 0}, {2, 7, 0}, {4, 7, 0}, {3, 8, 0}, {4, 8, 0}, {1, 9, 0}, {5, 9, 0},
      {3, 10, 0}, {5, 10, 0}, {4, 11, 0}, {5, 11, 0}, {5, 6, 0}, {4, 6, 0}, {6, 11, -1},
      {6, 7, -1}, {6, 9, -1}, {8, 10, 0}, {10, 11, 0}, {8, 11, 0}},
     {{13, 15, 12, 1, 1}, {14, 11, 15, 3, 1}, {14, 16, 4, 1, 1}, {2, 3, 16, 3, 1},
      {1, 17, 7, 1, 1}, {13, 8, 17, 3, 1}, {9, 18, 5, 0, 2}, {12, 19, 10, 0, 2},
      {6, 20, 11, 0, 2}, {19, 20, 18, 0, 2}}},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class WorkedCase : public ::testing::TestWithParam<Case> {};

TEST_P(WorkedCase, GivesTheTablesOfTheSplit) {
  const Case& c = GetParam();
  Mesh m = triangle(kGen, c.order);
  // Every call but the last builds the starting mesh, whose node and free counts are then kept as
  // the base for the new entries.
  for (std::size_t k = 0; k + 1 < c.calls.size(); ++k) run(m, c.calls[k]);
  const i32 nold = m.nnode, nfold = m.nfree;
  run(m, c.calls.back());

  ASSERT_EQ(m.nnode, nold + static_cast<i32>(c.nodes.size()));
  ASSERT_EQ(m.nfree, nfold + static_cast<i32>(c.nodes.size()));
  // npair counts only the rows of the last call: two per new node, starting again at row 1.
  ASSERT_EQ(m.npair, 2 * static_cast<i32>(c.nodes.size()));
  for (std::size_t k = 0; k < c.nodes.size(); ++k) {
    // The k-th new node (from 0) has number nold + 1 + k and rows 2k + 1 and 2k + 2, holding its
    // two parent nodes in turn.
    const i32 n = nold + 1 + static_cast<i32>(k);
    const i32 row = 2 * static_cast<i32>(k) + 1;
    EXPECT_EQ(m.xnode(n), c.nodes[k].x) << "node " << n;
    EXPECT_EQ(m.ynode(n), c.nodes[k].y) << "node " << n;
    EXPECT_EQ(m.freelist(nfold + 1 + static_cast<i32>(k)), n);
    EXPECT_EQ(m.pairs()(row, 1), n);
    EXPECT_EQ(m.pairs()(row, 2), c.nodes[k].a);
    EXPECT_EQ(m.pairs()(row + 1, 1), n);
    EXPECT_EQ(m.pairs()(row + 1, 2), c.nodes[k].b);
  }

  // Edges and triangles are compared in stored order, so a different numbering fails even when the
  // geometry is the same.
  ASSERT_EQ(m.nedge, static_cast<i32>(c.edges.size()));
  for (i32 e = 1; e <= m.nedge; ++e) {
    const Edge& x = c.edges[static_cast<std::size_t>(e - 1)];
    EXPECT_EQ(m.en()(e, 1), x.a) << "edge " << e;
    EXPECT_EQ(m.en()(e, 2), x.b) << "edge " << e;
    EXPECT_EQ(m.ef()(e, 1), x.marker) << "edge " << e;
    EXPECT_EQ(m.ef()(e, 2), 0) << "edge " << e;
  }
  ASSERT_EQ(m.ntri, static_cast<i32>(c.tris.size()));
  for (i32 t = 1; t <= m.ntri; ++t) {
    const Tri& x = c.tris[static_cast<std::size_t>(t - 1)];
    EXPECT_EQ(m.te()(t, 1), x.e1) << "triangle " << t;
    EXPECT_EQ(m.te()(t, 2), x.e2) << "triangle " << t;
    EXPECT_EQ(m.te()(t, 3), x.e3) << "triangle " << t;
    EXPECT_EQ(m.tf()(t, 1), x.kind) << "triangle " << t;
    // For example, dgen 1 expects generation kGen + 1 = 4.
    EXPECT_EQ(m.tf()(t, 2), kGen + x.dgen) << "triangle " << t;
  }
  // After the table checks, the mesh must also pass every invariant that mesh_problems checks.
  EXPECT_EQ(mesh_problems(m), "");
}

INSTANTIATE_TEST_SUITE_P(Triangle, WorkedCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace oxlip::testing
