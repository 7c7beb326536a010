// Products with edge-form matrices on a small hand-made matrix, through ap
// and through ap1 at offsets inside a stack.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "common/arrays.hpp"
#include "operators/operators.hpp"

namespace oxlip {
namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kSentinel = -7.25;

// Four nodes, four edges (1,2), (2,3), (3,4), (1,3); room for six nodes and
// edges, the extra entries NaN so that reading them would show.
constexpr i32 kNmax = 6;
constexpr i32 kMaxedge = 6;
const double kDiag[] = {2, 3, 4, 5};
const double kOff[] = {1, 2, 0.5, -1};
const i32 kEdges[][2] = {{1, 2}, {2, 3}, {3, 4}, {1, 3}};
const double kX[] = {1, 2, 3, 4};

struct ProductCase {
  const char* name;
  i32 n, ne;
  std::vector<i32> dir;
  std::vector<double> y;  // rows 1..n of the result
};

const ProductCase kCases[] = {
    {"full", 4, 4, {}, {1, 13, 17, 21.5}},
    {"no_edges", 4, 0, {}, {2, 6, 12, 20}},
    {"first_edges_only", 4, 2, {}, {4, 13, 16, 20}},
    // x is 3 at the Dirichlet node: its row is 0, its neighbours still see it.
    {"dirichlet_row_with_nonzero_x", 4, 4, {3}, {1, 13, 0, 21.5}},
    {"two_dirichlet_rows_unsorted", 4, 4, {4, 1}, {0, 13, 17, 0}},
    {"dirichlet_on_isolated_diagonal", 4, 0, {2}, {2, 0, 12, 20}},
    {"fewer_nodes", 2, 1, {}, {4, 7}},
    {"no_nodes", 0, 0, {}, {}},
};

void check(const ProductCase& c, const Buf<double>& y) {
  for (i32 i = 1; i <= c.n; ++i) EXPECT_EQ(y(i), c.y[i - 1]) << "row " << i;
  for (i32 i = c.n + 1; i <= kNmax; ++i) EXPECT_EQ(y(i), kSentinel) << "row " << i;
}

Buf<double> vector_x() {
  Buf<double> x(kNmax);
  for (i32 i = 1; i <= kNmax; ++i) x(i) = i <= 4 ? kX[i - 1] : kNan;
  return x;
}

Buf<double> sentinel_y() {
  Buf<double> y(kNmax);
  for (i32 i = 1; i <= kNmax; ++i) y(i) = kSentinel;
  return y;
}

TEST(Ap, HandMadeMatrix) {
  Buf<double> d(kNmax), o(kMaxedge);
  Buf<i32> edgenode(extent(kMaxedge, 2));
  const Mat<i32> en = edgenode.mat(kMaxedge);
  for (i32 i = 1; i <= kNmax; ++i) d(i) = i <= 4 ? kDiag[i - 1] : kNan;
  for (i32 e = 1; e <= kMaxedge; ++e) {
    o(e) = e <= 4 ? kOff[e - 1] : kNan;
    en(e, 1) = e <= 4 ? kEdges[e - 1][0] : 2;
    en(e, 2) = e <= 4 ? kEdges[e - 1][1] : 4;
  }
  const Buf<double> x = vector_x();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Buf<double> y = sentinel_y();
    Buf<i32> dirlist(kNmax);
    for (std::size_t k = 0; k < c.dir.size(); ++k) dirlist(static_cast<i32>(k) + 1) = c.dir[k];
    const i32 ndir = static_cast<i32>(c.dir.size());
    ap(x.data(), y.data(), d.data(), o.data(), edgenode.data(), kNmax, kMaxedge, c.n, c.ne,
       dirlist.data(), ndir);
    check(c, y);
  }
}

// The same matrix as the second of two levels in a stack: a first level of
// three nodes and five edges lies before it, and NaN after it.
TEST(Ap1, HandMadeMatrixAtOffsets) {
  constexpr i32 noff = 3, eoff = 5, stknmax = 12, stkemax = 14;
  Buf<double> stkdiag(stknmax), stkoff(stkemax);
  Buf<i32> stkedge(extent(stkemax, 2));
  const Mat<i32> se = stkedge.mat(stkemax);
  for (i32 i = 1; i <= stknmax; ++i) stkdiag(i) = kNan;
  for (i32 j = 1; j <= stkemax; ++j) {
    stkoff(j) = kNan;
    se(j, 1) = 2;
    se(j, 2) = 4;
  }
  for (i32 i = 1; i <= 4; ++i) stkdiag(noff + i) = kDiag[i - 1];
  for (i32 j = 1; j <= 4; ++j) {
    stkoff(eoff + j) = kOff[j - 1];
    se(eoff + j, 1) = kEdges[j - 1][0];
    se(eoff + j, 2) = kEdges[j - 1][1];
  }
  const Buf<double> x = vector_x();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Buf<double> y = sentinel_y();
    Buf<i32> dirlist(kNmax);
    for (std::size_t k = 0; k < c.dir.size(); ++k) dirlist(static_cast<i32>(k) + 1) = c.dir[k];
    const i32 ndir = static_cast<i32>(c.dir.size());
    ap1(x.data(), y.data(), stkdiag.data(), stkoff.data(), stkedge.data(), kNmax, kMaxedge, c.n,
        c.ne, stknmax, stkemax, noff, eoff, dirlist.data(), ndir);
    check(c, y);
  }
}

}  // namespace
}  // namespace oxlip
