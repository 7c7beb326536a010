// Rayleigh-Ritz updates with previous blocks, driven one by one on a
// driver state: the number of previous vectors in each basis, the store
// and shift of the old U blocks, and the blocks carried across levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "common/arrays.hpp"
#include "common/limits.hpp"
#include "driver/solve/products.hpp"
#include "driver/state.hpp"
#include "operators/operators.hpp"
#include "support/inprocess.hpp"
#include "support/run.hpp"

namespace oxlip::testing {
namespace {

constexpr i32 kNev = 2;

// A driver state on the L-shape after its coarse level; every refinement
// of the level loop is uniform and the loop never ends by its node count.
struct Lshape : InProcess {
  Lshape(i32 nblock, i32 iprev, i32 nsel)
      : InProcess(params(nblock, iprev, nsel), example_file("lshape", "domain")) {
    start();
  }
  static InputParams params(i32 nblock, i32 iprev, i32 nsel) {
    InputParams p;
    p.nstop = 100000;
    p.nmax = 2000;
    p.nev = kNev;
    p.nsel = nsel;
    p.isel.assign(static_cast<std::size_t>(nsel), 1);
    p.isolv = 2;
    p.iout = 0;
    p.nunif = 10;
    p.nblock = nblock;
    p.iprev = iprev;
    return p;
  }
};

// Columns 1..ncol of a block, rows 1..nnode, with leading dimension nnode.
struct Block {
  i32 rows = 0, ncol = 0;
  std::vector<double> v;
  Block(const Mat<double>& m, i32 nnode, i32 first, i32 count) : rows(nnode), ncol(count) {
    for (i32 j = first; j < first + count; ++j) v.insert(v.end(), m.col(j), m.col(j) + nnode);
  }
  double* data() { return v.data(); }
  Mat<double> mat() { return Mat<double>(v.data(), rows); }
};

// Block b (nev columns) of pvec, rows 1..nnode.
Block pvec_block(const DriverState& s, i32 b) {
  return Block(s.pvec_m(), s.nnode, (b - 1) * s.nev + 1, s.nev);
}

// W = K u_j - ritz(j) M u_j on the free rows: the residuals of the
// current Ritz vectors as corrections.
void residual_corrections(DriverState& s) {
  const Mat<double> rvec = s.rvec_m(), cvec = s.cvec_m();
  const Vec<double> mu = s.wvec.vec();
  for (i32 j = 1; j <= s.nev; ++j) {
    kprod(s, rvec.col(j), cvec.col(j));
    mprod(s, rvec.col(j), mu.base);
    for (i32 p = 1; p <= s.nfree; ++p) {
      const i32 f = s.freelist(p);
      cvec(f, j) = cvec(f, j) - s.ritz(j) * mu(f);
    }
  }
}

// One update; returns the order of its dense problem, the number of
// entries of ritz that its solve wrote.
i32 update(DriverState& s) {
  for (i32 i = 1; i <= kLdat; ++i) s.ritz(i) = std::numeric_limits<double>::quiet_NaN();
  rrstep(s);
  i32 n = 0;
  while (n < kLdat && !std::isnan(s.ritz(n + 1))) ++n;
  return n;
}

// Every column of pvec is 0 at the Dirichlet rows and beyond nnode.
void expect_zero_outside_free_rows(const DriverState& s) {
  const Mat<double> pvec = s.pvec_m();
  for (i32 j = 1; j <= (s.nblock - 2) * s.nev; ++j) {
    for (i32 k = 1; k <= s.ndir; ++k) EXPECT_EQ(pvec(s.dirlist(k), j), 0.0) << "column " << j;
    for (i32 k = s.nnode + 1; k <= s.nmax; ++k) ASSERT_EQ(pvec(k, j), 0.0) << "column " << j;
  }
}

// iprev = 1, nblock updates on one level: with nblock = 4 they use 0, 1,
// 2, 2 previous blocks; the old U blocks go to blocks 1 and 2, then each
// update shifts block 2 into block 1 and stores its own in block 2.  With
// nblock = 3 every update stores into block 1; with nblock = 5 the shift
// moves two blocks, in ascending order.
TEST(PreviousBlocks, UpdatesStoreAndShiftTheOldUBlocks) {
  for (const i32 nblock : {3, 4, 5}) {
    SCOPED_TRACE("nblock " + std::to_string(nblock));
    Lshape run(nblock, 1, 1);
    DriverState& s = run.s;
    ASSERT_TRUE(level_pass(s));
    s.nit = 0;
    const i32 nb = nblock - 2;
    std::vector<Block> stored;  // the U block of each update, as orthonormalised
    for (i32 k = 0; k < nblock; ++k) {
      const i32 np = std::min(k, nb) * kNev;
      residual_corrections(s);
      // The U block as calls 1 to 3 of the orthonormalisation leave it,
      // made here on copies of P and U.
      Block p(s.pvec_m(), s.nnode, 1, nb * kNev), u(s.rvec_m(), s.nnode, 1, kNev);
      i32 np_left = np, nu = kNev;
      onb(p.data(), s.nnode, s.nnode, np_left);
      onb(u.data(), s.nnode, s.nnode, nu);
      onb1(p.data(), u.data(), s.nnode, s.nnode, np_left, nu);
      ASSERT_EQ(np_left, np);
      ASSERT_EQ(nu, kNev);
      stored.push_back(u);

      EXPECT_EQ(update(s), np + 2 * kNev) << "update " << k + 1;
      EXPECT_EQ(s.nit, k + 1);
      EXPECT_EQ(s.nstore, 0);
      // Blocks 1.. hold the U blocks of the latest updates, oldest first:
      // the newest exactly, the older ones up to the rounding of their
      // orthonormalisation as P.
      const i32 held = std::min(k + 1, nb);
      for (i32 b = 1; b <= held; ++b) {
        const Block& want = stored[static_cast<std::size_t>(k + 1 - held + b - 1)];
        const Block got = pvec_block(s, b);
        SCOPED_TRACE("update " + std::to_string(k + 1) + " block " + std::to_string(b));
        for (std::size_t r = 0; r < want.v.size(); ++r) {
          if (b == held) {
            ASSERT_EQ(got.v[r], want.v[r]) << "entry " << r;
          } else {
            ASSERT_NEAR(got.v[r], want.v[r], 1e-12) << "entry " << r;
          }
        }
      }
      expect_zero_outside_free_rows(s);
      // rvec takes the new Ritz vectors.
      for (i32 j = 1; j <= kNev; ++j)
        for (i32 q = 1; q <= s.nfree; ++q)
          EXPECT_EQ(s.rvec_m()(s.freelist(q), j), s.evec_m()(s.freelist(q), j));
    }
  }
}

// A level's first update with nblock = 4, then block 1, which it stored,
// scaled by `factor` on the free rows, and the corrections of the second.
void first_update_then_scale(DriverState& s, double factor) {
  ASSERT_TRUE(level_pass(s));
  s.nit = 0;
  residual_corrections(s);
  ASSERT_EQ(update(s), 2 * kNev);
  const Mat<double> pvec = s.pvec_m();
  for (i32 j = 1; j <= s.nev; ++j)
    for (i32 q = 1; q <= s.nfree; ++q) pvec(s.freelist(q), j) = factor * pvec(s.freelist(q), j);
  residual_corrections(s);
}

// The second update of a level uses block 1 as the first stored it, here
// made three times longer: with iprev = 0 it enters unchanged, with
// iprev = 1 it is orthonormalised in place first.
TEST(PreviousBlocks, WithIprevZeroTheStoredBlockEntersUnchanged) {
  for (const i32 iprev : {0, 1}) {
    Lshape run(4, iprev, 1);
    DriverState& s = run.s;
    ASSERT_NO_FATAL_FAILURE(first_update_then_scale(s, 3.0));
    const Block before = pvec_block(s, 1);
    EXPECT_EQ(update(s), 3 * kNev) << "iprev " << iprev;
    Block after = pvec_block(s, 1);
    if (iprev == 0) {
      EXPECT_EQ(after.v, before.v);
    } else {
      const Mat<double> p = after.mat();
      for (i32 i = 1; i <= kNev; ++i)
        for (i32 j = 1; j <= kNev; ++j) {
          double d = 0;
          for (i32 k = 1; k <= s.nnode; ++k) d += p(k, i) * p(k, j);
          EXPECT_NEAR(d, i == j ? 1.0 : 0.0, 1e-13) << "columns " << i << ", " << j;
        }
    }
  }
}

// A zero block: with iprev = 1 onb drops it; with iprev = 0 it reaches
// the dense solve, whose projected mass then has a zero leading minor for
// each of its columns, and each leaves the basis there.  Either way the
// update is made on [U, W].
TEST(PreviousBlocks, AZeroBlockLeavesTheBasis) {
  for (const i32 iprev : {1, 0}) {
    Lshape run(4, iprev, 1);
    DriverState& s = run.s;
    ASSERT_NO_FATAL_FAILURE(first_update_then_scale(s, 0.0));
    EXPECT_EQ(update(s), 2 * kNev) << "iprev " << iprev;
    for (i32 i = 1; i <= kNev; ++i) EXPECT_GT(s.ritz(i), 0.0) << "iprev " << iprev;
    // One product with K and one with M per column that reached the
    // projection: with iprev = 0 the zero columns too, but only once.
    EXPECT_EQ(s.nrrprod, 2 * (iprev == 0 ? 3 : 2) * kNev) << "iprev " << iprev;
  }
}

// iprev = 0 with a previous block that U spans (the Ritz vectors as they
// were before the update's orthonormalisation): each of its columns
// depends on U, leaves the basis, and the update is the one on [U, W],
// bit for bit, made from one projection of the whole basis: 2 products
// per column, however many columns leave.
TEST(PreviousBlocks, ColumnsThatLeaveTheBasisCostNoNewProjection) {
  Lshape run(4, 0, 1);
  DriverState& s = run.s;
  ASSERT_NO_FATAL_FAILURE(first_update_then_scale(s, 1.0));
  const Mat<double> pvec = s.pvec_m(), rvec = s.rvec_m();
  for (i32 j = 1; j <= kNev; ++j) copy_free_rows(s, rvec.col(j), pvec.col(j));
  const Block u(rvec, s.nmax, 1, kNev), w(s.cvec_m(), s.nmax, 1, kNev);
  const i32 nit = s.nit, nstep = s.nstep;

  EXPECT_EQ(update(s), 2 * kNev);
  EXPECT_EQ(s.nrrprod, 2 * 3 * kNev);
  const Block evec(s.evec_m(), s.nmax, 1, kNev);
  const std::vector<double> ritz(s.ritz.data(), s.ritz.data() + 2 * kNev);

  // The same U and W in the form nblock = 2.
  std::copy(u.v.begin(), u.v.end(), s.rvec.data());
  std::copy(w.v.begin(), w.v.end(), s.cvec.data());
  s.nit = nit;
  s.nstep = nstep;
  s.nblock = 2;
  EXPECT_EQ(update(s), 2 * kNev);
  s.nblock = 4;
  EXPECT_EQ(s.nrrprod, 2 * 2 * kNev);
  EXPECT_EQ(Block(s.evec_m(), s.nmax, 1, kNev).v, evec.v);
  EXPECT_EQ(std::vector<double>(s.ritz.data(), s.ritz.data() + 2 * kNev), ritz);
}

// nblock = 5, iprev = 2, a first level with one update and a second one
// with three: the block stored on the first level is prolongated and used
// by the next level's first update.  Every block that an update counts has
// been written: each update stores into the block that the next one counts
// anew, and once all are counted, in place of the oldest (the carried one).
TEST(PreviousBlocks, CarriedBlocksAreProlongatedAndEveryCountedBlockIsWritten) {
  Lshape run(5, 2, 0);  // no selected pair: the solve itself makes no update
  DriverState& s = run.s;
  ASSERT_TRUE(level_pass(s));
  EXPECT_EQ(s.nstore, 0);
  s.nit = 0;
  EXPECT_EQ(update(s), 2 * kNev);
  EXPECT_EQ(s.nstore, 1);

  const i32 nold = s.nnode;
  const Block before(s.pvec_m(), s.nmax, 1, 3 * kNev);
  ASSERT_TRUE(level_pass(s));
  EXPECT_EQ(s.nstore, 1);
  // Block 1 is the linear interpolant of what it held: old rows unchanged,
  // a new free node the mean of its two parents, a new Dirichlet node 0.
  std::vector<std::vector<i32>> parents(static_cast<std::size_t>(s.nnode) + 1);
  const Mat<i32> np = s.newpair_m();
  for (i32 k = 1; k <= s.npair; ++k)
    parents[static_cast<std::size_t>(np(k, 1))].push_back(np(k, 2));
  const Mat<double> pvec = s.pvec_m();
  for (i32 j = 1; j <= 3 * kNev; ++j) {
    const Vec<const double> old(before.v.data() + (j - 1) * std::ptrdiff_t{s.nmax});
    for (i32 m = 1; m <= s.nnode; ++m) {
      const auto& pa = parents[static_cast<std::size_t>(m)];
      if (m <= nold) {
        ASSERT_EQ(pvec(m, j), old(m)) << "column " << j << " node " << m;
      } else if (pa.size() == 2) {
        // Up to the rounding of one sum, in extended precision on 32-bit x86.
        const double a = old(pa[0]), b = old(pa[1]);
        ASSERT_NEAR(pvec(m, j), 0.5 * a + 0.5 * b, 1e-16 * (std::fabs(a) + std::fabs(b)))
            << "column " << j << " node " << m;
      } else {
        ASSERT_TRUE(pa.empty()) << "node " << m;
        ASSERT_EQ(pvec(m, j), 0.0) << "column " << j << " node " << m;
      }
      if (j > kNev) {
        ASSERT_EQ(pvec(m, j), 0.0) << "column " << j << " node " << m;
      }
    }
  }
  expect_zero_outside_free_rows(s);

  // The level's updates: the carried block, stored into block 2; blocks 1
  // and 2, stored into block 3; all three, stored in place of block 1.
  s.nit = 0;
  const i32 carried = s.pstamp(1);
  const i32 want_nbas[3] = {3 * kNev, 4 * kNev, 5 * kNev};
  const i32 want_nstore[3] = {2, 3, 3};
  const i32 want_stored[3] = {2, 3, 1};
  for (i32 k = 0; k < 3; ++k) {
    residual_corrections(s);
    EXPECT_EQ(update(s), want_nbas[k]) << "update " << k + 1;
    EXPECT_EQ(s.nstore, want_nstore[k]) << "update " << k + 1;
    EXPECT_EQ(s.pstamp(want_stored[k]), s.nstep) << "update " << k + 1;
    expect_zero_outside_free_rows(s);
  }
  EXPECT_GT(s.pstamp(2), carried);
  EXPECT_GT(s.pstamp(3), s.pstamp(2));
}

}  // namespace
}  // namespace oxlip::testing
