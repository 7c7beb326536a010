// Block orthonormalisation: worked cases with exact data, and the
// orthonormality of random blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "common/arrays.hpp"
#include "common/blas_lapack.hpp"
#include "operators/operators.hpp"

namespace oxlip {
namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr i32 kNmax = 5;  // column stride; rows beyond nnode hold NaN

using Col = std::vector<double>;  // rows 1..nnode of one column

// A block of columns with stride kNmax, NaN beyond `nnode` rows.
Buf<double> block(const std::vector<Col>& cols, i32 nnode) {
  Buf<double> b(extent(kNmax, static_cast<i32>(cols.size()) + 1));
  const Mat<double> m = b.mat(kNmax);
  for (std::size_t j = 0; j < cols.size(); ++j)
    for (i32 i = 1; i <= kNmax; ++i)
      m(i, static_cast<i32>(j) + 1) = i <= nnode ? cols[j][i - 1] : kNan;
  return b;
}

void expect_block(const Buf<double>& b, const std::vector<Col>& cols, i32 nnode) {
  const Mat<double> m = b.mat(kNmax);
  for (std::size_t j = 0; j < cols.size(); ++j) {
    const i32 jc = static_cast<i32>(j) + 1;
    for (i32 i = 1; i <= nnode; ++i)
      EXPECT_NEAR(m(i, jc), cols[j][i - 1], 1e-15) << "row " << i << " column " << jc;
    for (i32 i = nnode + 1; i <= kNmax; ++i)
      EXPECT_TRUE(std::isnan(m(i, jc))) << "row " << i << " column " << jc;
  }
}

const double kTol = 1e-15;
const double kBelow = std::nextafter(1e-15, 0.0);

struct OnbCase {
  const char* name;
  i32 nnode;
  std::vector<Col> fixed;  // wblock of onb1; empty: onb
  std::vector<Col> in;
  i32 nvec;
  std::vector<Col> out;  // every column of the block on return
  i32 nvec_in = -1;      // nvec on entry; -1: every column of `in`
};

const OnbCase kCases[] = {
    {"no_columns", 3, {}, {{1, 2, 3}}, 0, {{1, 2, 3}}, 0},
    {"scaled_unit_columns", 3, {}, {{2, 0, 0}, {0, -4, 0}}, 2, {{1, 0, 0}, {0, -1, 0}}},
    {"projection_then_scaling", 3, {}, {{1, 0, 0}, {3, 0, 4}}, 2, {{1, 0, 0}, {0, 0, 1}}},
    {"zero_column_inside", 3, {}, {{2, 0, 0}, {0, 0, 0}, {0, 4, 0}}, 2,
     {{1, 0, 0}, {0, 1, 0}, {0, 4, 0}}},
    {"zero_last_column", 3, {}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, 2,
     {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}},
    {"e1_e1_e2", 3, {}, {{1, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 2, {{1, 0, 0}, {0, 1, 0}, {0, 1, 0}}},
    // The last column moves in, and then the new last one is dependent and
    // keeps its remainder.
    {"e1_e1_e1_e2", 3, {}, {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 2,
     {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 1, 0}}},
    // The column moved in is dependent too and is replaced again.
    {"e1_e1_e2_e1", 3, {}, {{1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}}, 2,
     {{1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}}},
    {"remainder_exactly_tol", 3, {}, {{1, 0, 0}, {1, kTol, 0}}, 2, {{1, 0, 0}, {0, 1, 0}}},
    {"remainder_below_tol", 3, {}, {{1, 0, 0}, {1, kBelow, 0}}, 1, {{1, 0, 0}, {0, kBelow, 0}}},
    {"tiny_column_alone", 3, {}, {{0, kBelow, 0}}, 0, {{0, kBelow, 0}}},
    {"tol_column_alone", 3, {}, {{0, 0, kTol}}, 1, {{0, 0, 1}}},
    {"all_dependent", 3, {}, {{0, 0, 0}, {0, 0, 0}}, 0, {{0, 0, 0}, {0, 0, 0}}},
    {"no_rows", 0, {}, {{}, {}}, 0, {{}, {}}},
    {"fixed_no_columns", 3, {{1, 0, 0}}, {}, 0, {}},
    // In the span of the fixed block: dropped, the last column takes its place.
    {"fixed_span_dropped", 3, {{1, 0, 0}}, {{3, 0, 0}, {1, 2, 0}}, 1, {{0, 1, 0}, {1, 2, 0}}},
    {"fixed_two_columns", 3, {{1, 0, 0}, {0, 0, 1}}, {{1, 2, 3}, {5, -1, 7}}, 1,
     {{0, 1, 0}, {0, 0, 0}}},
    {"fixed_then_earlier", 3, {{0, 0, 1}}, {{0, 4, 1}, {2, 2, 5}}, 2, {{0, 1, 0}, {1, 0, 0}}},
    {"fixed_no_rows", 0, {{}}, {{}}, 0, {{}}},
};

TEST(Onb, WorkedCases) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Buf<double> w = block(c.fixed, c.nnode);
    Buf<double> v = block(c.in, c.nnode);
    i32 nvec = c.nvec_in >= 0 ? c.nvec_in : static_cast<i32>(c.in.size());
    const i32 nfix = static_cast<i32>(c.fixed.size());
    if (c.fixed.empty()) {
      onb(v.data(), kNmax, c.nnode, nvec);
    } else {
      onb1(w.data(), v.data(), kNmax, c.nnode, nfix, nvec);
      expect_block(w, c.fixed, c.nnode);  // read only
    }
    EXPECT_EQ(nvec, c.nvec);
    expect_block(v, c.out, c.nnode);
  }
}

// Random independent columns come back orthonormal, orthogonal to the fixed
// block, and spanning the space they spanned on entry (with the fixed block).
TEST(Onb, RandomBlocksBecomeOrthonormal) {
  constexpr i32 nmax = 64, nnode = 57, nw = 3, nv = 5;
  std::mt19937 gen(12345);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Buf<double> w(extent(nmax, nw)), v(extent(nmax, nv)), v0(extent(nmax, nv));
  const Mat<double> wm = w.mat(nmax), vm = v.mat(nmax), v0m = v0.mat(nmax);
  for (i32 j = 1; j <= nw; ++j)
    for (i32 i = 1; i <= nnode; ++i) wm(i, j) = u(gen);
  for (i32 j = 1; j <= nv; ++j)
    for (i32 i = 1; i <= nnode; ++i) vm(i, j) = v0m(i, j) = u(gen);

  i32 nfix = nw;
  onb(w.data(), nmax, nnode, nfix);
  ASSERT_EQ(nfix, nw);
  i32 nvec = nv;
  onb1(w.data(), v.data(), nmax, nnode, nfix, nvec);
  ASSERT_EQ(nvec, nv);

  auto dot = [&](const double* a, const double* b) { return la::ddot(nnode, a, 1, b, 1); };
  for (i32 j = 1; j <= nv; ++j) {
    for (i32 k = 1; k <= nv; ++k)
      EXPECT_NEAR(dot(vm.col(j), vm.col(k)), j == k ? 1.0 : 0.0, 1e-13) << j << "," << k;
    for (i32 k = 1; k <= nw; ++k) EXPECT_NEAR(dot(vm.col(j), wm.col(k)), 0.0, 1e-13);
  }
  // Each column on entry lies in the span of the fixed and the new columns.
  Buf<double> r(nmax);
  for (i32 j = 1; j <= nv; ++j) {
    la::dcopy(nnode, v0m.col(j), 1, r.data(), 1);
    for (i32 k = 1; k <= nw; ++k) la::daxpy(nnode, -dot(wm.col(k), r.data()), wm.col(k), 1, r.data(), 1);
    for (i32 k = 1; k <= nv; ++k) la::daxpy(nnode, -dot(vm.col(k), r.data()), vm.col(k), 1, r.data(), 1);
    EXPECT_LT(la::dnrm2(nnode, r.data(), 1), 1e-12) << j;
  }
  for (i32 j = 1; j <= nv; ++j)
    for (i32 i = nnode + 1; i <= nmax; ++i) EXPECT_EQ(vm(i, j), 0.0);
}

}  // namespace
}  // namespace oxlip
