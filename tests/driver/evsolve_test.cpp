// The eigen-solve of a refined level run in-process: its bookkeeping
// cases, the convergence test, the correction solves against a dense solve
// of the level's system, and its fatal stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/arrays.hpp"
#include "common/blas_lapack.hpp"
#include "driver/io/console.hpp"
#include "driver/solve/products.hpp"
#include "driver/state.hpp"
#include "operators/operators.hpp"
#include "support/dense.hpp"
#include "support/files.hpp"
#include "support/inprocess.hpp"
#include "support/run.hpp"

namespace oxlip::testing {
namespace {

std::string square() { return example_file("square", "domain"); }

// Random values on the free rows of column j of a block, 0 elsewhere.
void fill_free(const DriverState& s, const Mat<double>& block, i32 j, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1, 1);
  for (i32 n = 1; n <= s.nnode; ++n) block(n, j) = 0.0;
  for (i32 k = 1; k <= s.nfree; ++k) block(s.freelist(k), j) = u(rng);
}

// x . K y and x . M y with the current mesh's matrices.
double kdot(const DriverState& s, const double* x, const double* y) {
  std::vector<double> ky(static_cast<std::size_t>(s.nnode));
  kprod(s, y, ky.data());
  return dot(s, x, ky.data());
}
double mdot(const DriverState& s, const double* x, const double* y) {
  std::vector<double> my(static_cast<std::size_t>(s.nnode));
  mprod(s, y, my.data());
  return dot(s, x, my.data());
}

// K^-1 r on the free rows, solved densely; r and the result are full columns.
std::vector<double> solve_k(const DriverState& s, const double* r) {
  std::vector<double> z(static_cast<std::size_t>(s.nfree));
  for (i32 k = 1; k <= s.nfree; ++k) z[static_cast<std::size_t>(k - 1)] = r[s.freelist(k) - 1];
  dense_solve(s.nfree,
              free_block(s.nfree, s.freelist.data(), s.nnode, s.nedge, s.edgenode.data(),
                         s.maxedge, s.adiag.data(), s.aedge.data()),
              z);
  std::vector<double> x(static_cast<std::size_t>(s.nnode), 0.0);
  for (i32 k = 1; k <= s.nfree; ++k) x[static_cast<std::size_t>(s.freelist(k) - 1)] = z[static_cast<std::size_t>(k - 1)];
  return x;
}

// Energy norm of x - y.
double energy_error(const DriverState& s, const double* x, const std::vector<double>& y) {
  std::vector<double> d(static_cast<std::size_t>(s.nnode));
  for (i32 n = 1; n <= s.nnode; ++n) d[static_cast<std::size_t>(n - 1)] = x[n - 1] - y[static_cast<std::size_t>(n - 1)];
  return std::sqrt(kdot(s, d.data(), d.data()));
}

// Tolerances from the estimates of the level before: the cap for an
// estimate that is too large or gives no number, and finfac on every one of
// the nev entries of est on a level beyond nstop, never in lvtol.
TEST(Tolerances, CapAndFinalLevelFactor) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Estimates of the selected pairs 1 to 4, and entry 5 of est beyond nsel.
  const double est[5] = {1e-2, -1.0, nan, 1e6, 5.0};
  for (const bool final_level : {false, true}) {
    InputParams p = square_solve_params();
    p.nev = 5;
    p.nsel = 4;
    p.isel = {1, 2, 3, 5};
    p.iest = 0;  // est keeps the tolerances after the solve
    p.finfac = 0.25;
    p.nstop = final_level ? 80 : 81;  // the square's level 2 has 81 nodes
    InProcess run(p, square());
    run.start();
    DriverState& s = run.s;
    for (i32 k = 1; k <= 5; ++k) s.est(k) = est[k - 1];
    EXPECT_FALSE(run.pass());
    ASSERT_EQ(s.nnode, 81);
    ASSERT_EQ(s.nfree, 49);
    const double scale = std::sqrt(9.0 / 49.0) * p.tolfac, cap = 10.0 / 9.0;
    const double factor = final_level ? p.finfac : 1.0;
    for (i32 m = 1; m <= 4; ++m) {
      const double tol = m == 1 ? std::sqrt(est[0]) * scale : cap;
      EXPECT_DOUBLE_EQ(s.lvtol_m()(2, m), tol) << "pair " << m;
      EXPECT_DOUBLE_EQ(s.est(m), tol * factor) << "pair " << m;
    }
    EXPECT_DOUBLE_EQ(s.est(5), est[4] * factor);
  }
}

// No selected pair: one residual, one sweep adaptation, no pass, no update.
TEST(Bookkeeping, NoSelectedPairEndsAfterTheFirstProjection) {
  struct Case {
    long long maxpass;
    i32 nsweep_before, nsweep_after;
  };
  for (const Case& c : {Case{0, 2, 3}, Case{4, 2, 2}, Case{4, 5, 4}}) {
    InputParams p = square_solve_params();
    p.nsel = 0;
    p.isel = {};
    p.maxpass = c.maxpass;
    InProcess run(p, square());
    run.start();
    DriverState& s = run.s;
    s.nsweep = c.nsweep_before;
    run.pass();
    EXPECT_EQ(s.nit, 0);
    EXPECT_EQ(s.npass, 0);
    EXPECT_EQ(s.lvstep(2), 2);
    EXPECT_EQ(s.nsweep, c.nsweep_after) << "maxpass " << c.maxpass;
    EXPECT_EQ(s.lvsweep(2), c.nsweep_after);
    // evec: the Ritz vectors of the first projection, with its values.
    const Mat<double> evec = s.evec_m();
    for (i32 i = 1; i <= s.nev; ++i) {
      EXPECT_EQ(s.ritzhist_m()(2, i), s.ritz(i));
      EXPECT_NEAR(kdot(s, evec.col(i), evec.col(i)), s.ritz(i), 1e-12 * s.ritz(i));
      for (i32 j = 1; j <= s.nev; ++j)
        EXPECT_NEAR(mdot(s, evec.col(i), evec.col(j)), i == j ? 1.0 : 0.0, 1e-12);
    }
  }
}

// maxpass = 0: no inner pass ever, and one more sweep after every outer step.
TEST(Bookkeeping, NoPassesRaiseTheSweepsAtEveryOuterStep) {
  InputParams p = square_solve_params();
  p.maxpass = 0;
  InProcess run(p, square());
  run.start();
  DriverState& s = run.s;
  for (i32 k = 0; k < 3; ++k) {
    const i32 before = s.nsweep;
    run.pass();
    EXPECT_EQ(s.npass, 0);
    EXPECT_EQ(s.nsweep - before, s.nit < 16 ? s.nit + 1 : 16) << "level " << s.nlev;
  }
}

// tolfac = 0: no pair can pass, every level makes 16 updates and 17 solves.
TEST(Bookkeeping, ZeroToleranceMakesSixteenUpdatesOnEveryLevel) {
  InputParams p = square_solve_params();
  p.tolfac = 0;
  p.maxpass = 1;
  p.isolv = 2;
  p.nunif = 0;
  InProcess run(p, square());
  run.start();
  DriverState& s = run.s;
  for (i32 k = 0; k < 3; ++k) {
    run.pass();
    EXPECT_EQ(s.nit, 16);
    EXPECT_EQ(s.lvstep(s.nlev) - s.lvstep(s.nlev - 1), 17) << "level " << s.nlev;
    for (i32 m = 1; m <= s.nsel; ++m) EXPECT_EQ(s.lvres_m()(s.nlev, m), 0.0);
  }
}

// A state after some level passes on the square, whose residual and
// correction blocks the test sets.
class AfterPasses : public ::testing::Test {
 protected:
  AfterPasses(const InputParams& p, i32 passes) : run(p, square()), s(run.s) {
    run.start();
    for (i32 k = 0; k < passes; ++k) run.pass();
  }
  InProcess run;
  DriverState& s;
  std::mt19937 rng{11};
};

class OnLevelTwo : public AfterPasses {
 protected:
  OnLevelTwo() : AfterPasses(square_solve_params(), 1) {}
};

// Five adaptive levels, for the V-cycles.
class OnLevelFive : public AfterPasses {
 protected:
  static InputParams params() {
    InputParams p = square_solve_params();
    p.nunif = 0;
    return p;
  }
  OnLevelFive() : AfterPasses(params(), 4) {}
};

using ConvTest = OnLevelTwo;

// The measure follows isolv and iest; every pair is tested, also after a
// failure; a pair that passes keeps its lvres when a later test fails it;
// a measure that is not a number passes.
TEST_F(ConvTest, MeasuresAndTheResidualsKept) {
  const Mat<double> r = s.evec_m(), w = s.cvec_m(), lvres = s.lvres_m();
  for (i32 m = 1; m <= s.nsel; ++m) {
    fill_free(s, r, s.isel[m - 1], rng);
    fill_free(s, w, s.isel[m - 1], rng);
  }
  auto energy = [&](i32 m) {
    const i32 v = s.isel[m - 1];
    return std::fabs(dot(s, r.col(v), w.col(v))) / std::sqrt(kdot(s, w.col(v), w.col(v)));
  };
  auto residual = [&](i32 m) { return std::sqrt(dot(s, r.col(s.isel[m - 1]), r.col(s.isel[m - 1]))); };
  ASSERT_GT(std::fabs(energy(1) - residual(1)), 0.1 * residual(1));

  struct Case {
    i32 isolv, iest;
    bool energy;
  };
  for (const Case& c : {Case{1, 4, true}, Case{1, 5, true}, Case{1, 6, false}, Case{2, 3, true},
                        Case{2, 4, false}, Case{3, 5, false}, Case{2, 0, true}, Case{1, 0, true}}) {
    s.isolv = c.isolv;
    s.iest = c.iest;
    const double m1 = c.energy ? energy(1) : residual(1), m2 = c.energy ? energy(2) : residual(2);
    const std::string at = "isolv " + std::to_string(c.isolv) + " iest " + std::to_string(c.iest);
    // Pair 1 fails, pair 2 passes: pair 2 is still tested and recorded.
    // (The measures of the test and of the program may differ in the last
    // bits where the 32-bit build keeps extended precision.)
    const double above = 1 + 1e-9, below = 1 - 1e-9;
    s.est(1) = m1 * below;
    s.est(2) = m2 * above;
    lvres(2, 1) = -1.0;
    lvres(2, 2) = -1.0;
    EXPECT_FALSE(convtest(s)) << at;
    EXPECT_EQ(lvres(2, 1), -1.0) << at;
    EXPECT_NEAR(lvres(2, 2), m2, 1e-12 * m2) << at;
    // Pair 1 passes, then fails again: its residual of the pass stays.
    s.est(1) = m1 * above;
    EXPECT_TRUE(convtest(s)) << at;
    EXPECT_NEAR(lvres(2, 1), m1, 1e-12 * m1) << at;
    const double kept = lvres(2, 1);
    s.est(1) = m1 * below;
    EXPECT_FALSE(convtest(s)) << at;
    EXPECT_EQ(lvres(2, 1), kept) << at;
  }

  // An exactly vanishing residual and correction: 0/0 passes any tolerance.
  s.isolv = 1;
  s.iest = 4;
  for (i32 n = 1; n <= s.nnode; ++n) r(n, s.isel[0]) = w(n, s.isel[0]) = 0.0;
  s.est(1) = 0.0;
  s.est(2) = energy(2) * 2;
  EXPECT_TRUE(convtest(s));
  EXPECT_TRUE(std::isnan(lvres(2, 1)));
}

using Correction = OnLevelTwo;

// An exactly vanishing residual must leave W at 0, not NaN; the other
// columns are still improved.
TEST_F(Correction, VanishingResidualKeepsW) {
  const Mat<double> r = s.evec_m(), w = s.cvec_m();
  for (i32 j = 1; j <= s.nev; ++j) {
    fill_free(s, r, j, rng);
    for (i32 n = 1; n <= s.nnode; ++n) w(n, j) = j == 2 ? 0.0 : r(n, j);
  }
  for (i32 n = 1; n <= s.nnode; ++n) r(n, 2) = 0.0;
  const std::vector<double> exact = solve_k(s, r.col(1));
  const double before = energy_error(s, w.col(1), exact);
  corrcg(s);
  for (i32 n = 1; n <= s.nnode; ++n) ASSERT_EQ(w(n, 2), 0.0) << "row " << n;
  EXPECT_LT(energy_error(s, w.col(1), exact), 0.5 * before);
}

// One conjugate-gradient pass of nsweep = k steps against k passes of the
// plain form, both from W = R, on a hierarchy of several levels: the
// conjugate-gradient form is better for the same number of V-cycles.
using CorrectionForms = OnLevelFive;

TEST_F(CorrectionForms, ConjugateGradientsBeatPlainCyclesPerVcycle) {
  ASSERT_EQ(s.nlev, 5);
  const Mat<double> r = s.evec_m(), w = s.cvec_m();
  for (i32 j = 1; j <= s.nev; ++j) fill_free(s, r, j, rng);
  std::vector<std::vector<double>> exact;
  for (i32 j = 1; j <= s.nev; ++j) exact.push_back(solve_k(s, r.col(j)));
  auto from_r = [&] {
    for (i32 j = 1; j <= s.nev; ++j)
      for (i32 n = 1; n <= s.nnode; ++n) w(n, j) = r(n, j);
  };
  for (i32 k = 1; k <= 3; ++k) {
    s.nsweep = k;
    from_r();
    corrcg(s);
    std::vector<double> cg;
    for (i32 j = 1; j <= s.nev; ++j) cg.push_back(energy_error(s, w.col(j), exact[static_cast<std::size_t>(j - 1)]));
    from_r();
    for (i32 pass = 0; pass < k; ++pass) corrmg(s);
    for (i32 j = 1; j <= s.nev; ++j) {
      const double mg = energy_error(s, w.col(j), exact[static_cast<std::size_t>(j - 1)]);
      EXPECT_LT(cg[static_cast<std::size_t>(j - 1)], mg) << k << " V-cycles, column " << j;
    }
  }
}

// With one level the V-cycle is the exact coarse solve, and one step of
// conjugate gradients ends at K^-1 R.
TEST(ExactPreconditioner, OneStepSolves) {
  InProcess run(square_solve_params(), square());
  run.start();
  DriverState& s = run.s;
  ASSERT_EQ(s.nlev, 1);
  std::mt19937 rng(3);
  const Mat<double> r = s.evec_m(), w = s.cvec_m();
  for (i32 j = 1; j <= s.nev; ++j) {
    fill_free(s, r, j, rng);
    for (i32 n = 1; n <= s.nnode; ++n) w(n, j) = r(n, j);
  }
  s.nsweep = 1;
  corrcg(s);
  for (i32 j = 1; j <= s.nev; ++j) {
    const std::vector<double> z = solve_k(s, r.col(j));
    for (i32 n = 1; n <= s.nnode; ++n)
      EXPECT_NEAR(w(n, j), z[static_cast<std::size_t>(n - 1)], 1e-12) << "column " << j << " row " << n;
  }
}

// One pass of conjugate gradients over column j alone, written out step by
// step: every real of a step (rho, d.q, alpha, g.z, beta) is a volatile
// double, stored and read back where the step forms and reads it, and the
// vectors are accessed as volatile, so the 32-bit program rounds each of
// them there.  The products and V-cycles are the program's (the V-cycle
// has a literal test of its own), and so is ddot.
void literal_cg_column(const DriverState& s, i32 j) {
  using Real = volatile double;
  const std::size_t rows = static_cast<std::size_t>(s.nmax);
  std::vector<double> g(rows, 0.0), d(rows, 0.0), q(rows, 0.0), z(rows, 0.0);
  const Vec<Real> gv(g.data()), dv(d.data()), qv(q.data()), zv(z.data());
  const Vec<Real> wv(s.cvec_m().col(j)), rv(s.evec_m().col(j));
  kprod(s, s.cvec_m().col(j), g.data());
  for (i32 p = 1; p <= s.nfree; ++p) {
    const i32 f = s.freelist(p);
    gv(f) = gv(f) - rv(f);
  }
  vcycle(s, g.data(), d.data());
  for (i32 step = 1; step <= s.nsweep; ++step) {
    Real rho = la::ddot(s.nnode, g.data(), 1, d.data(), 1);
    kprod(s, d.data(), q.data());
    Real dq = la::ddot(s.nnode, d.data(), 1, q.data(), 1);
    Real alpha = rho / dq;
    for (i32 p = 1; p <= s.nfree; ++p) {
      const i32 f = s.freelist(p);
      wv(f) = wv(f) - alpha * dv(f);
      gv(f) = gv(f) - alpha * qv(f);
    }
    if (step == s.nsweep) break;
    for (i32 p = 1; p <= s.nfree; ++p) zv(s.freelist(p)) = 0.0;
    vcycle(s, g.data(), z.data());
    Real gz = la::ddot(s.nnode, g.data(), 1, z.data(), 1);
    Real beta = gz / rho;
    for (i32 p = 1; p <= s.nfree; ++p) {
      const i32 f = s.freelist(p);
      dv(f) = beta * dv(f) + zv(f);
    }
  }
}

// corrcg gives the bits of the literal pass on every column: the pair of
// columns 1 and 2 and the single column 3, with 0 to 3 steps, from W = R
// (the first pass of an outer step) and from another W.
TEST_F(CorrectionForms, ConjugateGradientsGiveTheBitsOfTheLiteralPass) {
  ASSERT_EQ(s.nlev, 5);
  ASSERT_EQ(s.nev, 3);
  const Mat<double> r = s.evec_m(), w = s.cvec_m();
  const std::size_t n = static_cast<std::size_t>(s.nnode);
  for (i32 j = 1; j <= s.nev; ++j) fill_free(s, r, j, rng);
  for (const bool from_r : {true, false}) {
    std::vector<double> w0(n * 3);
    for (i32 j = 1; j <= s.nev; ++j) {
      if (from_r) {
        for (i32 k = 1; k <= s.nnode; ++k) w(k, j) = r(k, j);
      } else {
        fill_free(s, w, j, rng);
      }
      std::copy_n(w.col(j), n, w0.data() + n * static_cast<std::size_t>(j - 1));
    }
    for (i32 sweeps = 0; sweeps <= 3; ++sweeps) {
      s.nsweep = sweeps;
      for (i32 j = 1; j <= s.nev; ++j)
        std::copy_n(w0.data() + n * static_cast<std::size_t>(j - 1), n, w.col(j));
      corrcg(s);
      std::vector<double> got(n * 3);
      for (i32 j = 1; j <= s.nev; ++j) {
        std::copy_n(w.col(j), n, got.data() + n * static_cast<std::size_t>(j - 1));
        std::copy_n(w0.data() + n * static_cast<std::size_t>(j - 1), n, w.col(j));
        literal_cg_column(s, j);
      }
      for (i32 j = 1; j <= s.nev; ++j) {
        i32 differ = 0;
        for (i32 k = 1; k <= s.nnode; ++k)
          if (std::memcmp(&got[n * static_cast<std::size_t>(j - 1) + static_cast<std::size_t>(k - 1)],
                          &w(k, j), sizeof(double)) != 0)
            ++differ;
        EXPECT_EQ(differ, 0) << sweeps << " steps, column " << j << (from_r ? ", W = R" : "")
                             << ": rows that differ of " << s.nnode;
      }
    }
  }
}

// The preconditioner of the conjugate-gradient form: a V-cycle started from
// 0 is a symmetric operator on the free nodes; started from its right-hand
// side it is not, and conjugate gradients would lose their optimality.
TEST_F(CorrectionForms, VcycleFromZeroIsSymmetricFromTheRightHandSideNot) {
  ASSERT_EQ(s.nlev, 5);
  const i32 n = s.nnode;
  std::vector<double> u(static_cast<std::size_t>(n)), v(u.size());
  Mat<double> um(u.data(), n), vm(v.data(), n);
  fill_free(s, um, 1, rng);
  fill_free(s, vm, 1, rng);
  auto cycle = [&](const std::vector<double>& b, bool from_b) {
    std::vector<double> x = from_b ? b : std::vector<double>(b.size(), 0.0);
    vcycle(s, b.data(), x.data());
    return x;
  };
  auto asymmetry = [&](bool from_b) {
    const std::vector<double> tu = cycle(u, from_b), tv = cycle(v, from_b);
    const double a = dot(s, u.data(), tv.data()), b = dot(s, v.data(), tu.data());
    return std::fabs(a - b) / std::sqrt(dot(s, u.data(), u.data()) * dot(s, tv.data(), tv.data()));
  };
  const double zero = asymmetry(false), from_rhs = asymmetry(true);
  EXPECT_LT(zero, 1e-13);
  EXPECT_GT(from_rhs, 1e-5);
}

// Fatal stops of the solve: status 1, one line on standard output, no
// ./output.  The child's standard output goes to a file of the run's
// directory.
#define EXPECT_FATAL(run, statement, line)                                                  \
  do {                                                                                      \
    EXPECT_EXIT(                                                                            \
        {                                                                                   \
          std::fflush(stdout);                                                              \
          if (std::freopen("stdout.txt", "w", stdout) == nullptr) std::abort();             \
          statement;                                                                        \
        },                                                                                  \
        ::testing::ExitedWithCode(1), "");                                                  \
    EXPECT_EQ((run).dir().read("stdout.txt"), std::string(line) + "\n");                    \
    EXPECT_FALSE((run).dir().exists("output"));                                             \
  } while (0)

TEST(FatalStops, ZeroColumnOfTheProlongatedBlock) {
  InProcess run(square_solve_params(), square());
  run.start();
  const Mat<double> evec = run.s.evec_m();
  for (i32 n = 1; n <= run.s.nnode; ++n) evec(n, 2) = 0.0;
  // The projected mass has a zero leading minor of order 2: INFO = nev + 2.
  EXPECT_FATAL(run, run.pass(), "evp error type    5");
}

TEST(FatalStops, FailedCoarseSolveOfTheVcycle) {
  InProcess run(square_solve_params(), square());
  run.start();
  for (i32 k = 1; k <= kLdat * kLdat; ++k) run.s.at(k) = 0.0;
  EXPECT_FATAL(run, run.pass(), "les error type    1");
}

// A Rayleigh-Ritz basis that keeps fewer than nev columns.
TEST(FatalStops, BasisOfFewerThanNevColumns) {
  for (const i32 nblock : {1, 2}) {
    InputParams p = square_solve_params();
    p.nblock = nblock;
    InProcess run(p, square());
    run.start();
    run.pass();
    DriverState& s = run.s;
    const Mat<double> u = s.rvec_m(), w = s.cvec_m();
    for (i32 k = 1; k <= s.nfree; ++k) {
      const i32 f = s.freelist(k);
      // U - W, or U of [U, W] with W = 0, has an exactly vanishing column.
      w(f, 1) = w(f, 3) = 0.0;
      w(f, 2) = nblock == 1 ? u(f, 2) : 0.0;
      if (nblock == 2) u(f, 2) = 0.0;
    }
    SCOPED_TRACE("nblock " + std::to_string(nblock));
    EXPECT_FATAL(run, rrstep(s), line_basis_too_small(2, 3));
  }
}

}  // namespace
}  // namespace oxlip::testing
