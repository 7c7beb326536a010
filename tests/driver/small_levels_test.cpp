// Rayleigh-Ritz on levels with fewer free nodes than the columns that
// nblock asks for: the reported cases, runs whose early levels are all
// too small, and the fatal stops of a dense solve that cannot give
// eigenvalues of the level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/blas_lapack.hpp"
#include "common/limits.hpp"
#include "driver/io/console.hpp"
#include "driver/solve/previous_blocks.hpp"
#include "driver/solve/products.hpp"
#include "driver/state.hpp"
#include "support/cases.hpp"
#include "support/dense.hpp"
#include "support/files.hpp"
#include "support/final_mesh.hpp"
#include "support/inprocess.hpp"
#include "support/output.hpp"
#include "support/run.hpp"

namespace oxlip::testing {
namespace {

const double kPi2 = M_PI * M_PI;

// The eigenvalues of the current level of a driver state, ascending, from
// a dense solve on its free nodes.
std::vector<double> level_eigenvalues(const DriverState& s) {
  std::vector<double> w = free_eigenvalues(s.nfree, s.freelist.data(), s.nnode, s.nedge,
                                           s.edgenode.data(), s.maxedge, s.adiag.data(),
                                           s.aedge.data(), s.mdiag.data(), s.medge.data());
  EXPECT_EQ(w.size(), static_cast<std::size_t>(s.nfree)) << "dense solve of level " << s.nlev;
  return w;
}

// Runs a driver state to its end, level by level, and checks every Ritz
// value of every refined level (every dense solve of the level) against
// the eigenvalue of the same number of the level's mesh, which no Ritz
// value can lie below.  Returns the eigenvalues of the last level and
// counts the levels whose free nodes are fewer than nev*nblock.
struct LevelByLevel {
  std::vector<double> last;
  int small_levels = 0;
};

LevelByLevel run_checking_every_level(InProcess& run, const std::string& what) {
  DriverState& s = run.s;
  LevelByLevel r;
  run.start();
  r.last = level_eigenvalues(s);
  const Mat<double> hist = s.ritzhist_m();
  for (bool more = true; more;) {
    more = run.pass();
    if (s.nfree < s.nev * s.nblock) ++r.small_levels;
    r.last = level_eigenvalues(s);
    for (i32 st = s.lvstep(s.nlev - 1) + 1; st <= s.lvstep(s.nlev); ++st)
      for (i32 i = 1; i <= s.nev; ++i) {
        const double lh = r.last[static_cast<std::size_t>(i - 1)];
        EXPECT_GE(hist(st, i), lh * (1 - 1e-10))
            << what << ": level " << s.nlev << ", dense solve " << st << ", pair " << i;
      }
  }
  return r;
}

// The three reported runs: the case files as they are, and in-process with
// a lower node target, so that every level can be solved densely here.
struct Reported {
  const char* name;
  std::vector<double> exact;  // the smallest eigenvalues of the domain
  i32 nstop_dense;            // node target of the run checked level by level
  i32 nstop_emulated;         // node target of the whole run under an emulator, or 0
};

void PrintTo(const Reported& c, std::ostream* os) { *os << c.name; }

// The square's eigenvalues pi^2 (m^2 + n^2), the first `count`.
std::vector<double> square_eigenvalues(std::size_t count) {
  std::vector<double> v;
  for (int m = 1; m <= 40; ++m)
    for (int n = 1; n <= 40; ++n) v.push_back(kPi2 * (m * m + n * n));
  std::sort(v.begin(), v.end());
  v.resize(count);
  return v;
}

const Reported kReported[] = {
    // The slit square: the value of an adaptive run with 418190 nodes,
    // a little above the limit.
    {"slit-nblock3", {8.371505133}, 600, 0},
    {"lshape-nblock3", {9.6397238440219}, 600, 0},
    // 137 pairs to 8375 nodes take minutes under an emulator, seconds on x86.
    {"square-nev137", square_eigenvalues(137), 300, 520},
};

class ReportedCase : public ::testing::TestWithParam<Reported> {};

TEST_P(ReportedCase, EndsNormallyWithRitzValuesAboveTheLimit) {
  const Reported c = GetParam();
  InputParams p = case_params(c.name);
  std::string input = case_file(c.name, "input");
  if (emulated() && c.nstop_emulated > 0) {
    p.nstop = c.nstop_emulated;
    input = i10(p.nstop) + input.substr(input.find('\n'));
  }
  const RunResult r = run_oxlip(input.c_str(), case_file(c.name, "domain").c_str());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.find('*'), std::string::npos) << r.out;
  Output o;
  ASSERT_TRUE(read_output(r.output, static_cast<int>(p.nev), static_cast<int>(p.nsel),
                          static_cast<int>(p.iout), o));
  EXPECT_GE(o.nnode, p.nstop);
  // Every Ritz value of the run lies above the eigenvalue of the domain
  // with its number, as the levels' eigenvalues do.
  for (std::size_t i = 0; i < c.exact.size(); ++i)
    for (std::size_t st = 0; st < static_cast<std::size_t>(o.nstep); ++st)
      EXPECT_GE(o.ritzhist[i][st], c.exact[i]) << "pair " << i + 1 << ", dense solve " << st + 1;
  // The selected pair ends close to it: within 0.5 per cent on these meshes.
  for (long long v : p.isel) {
    const auto i = static_cast<std::size_t>(v - 1);
    EXPECT_LT(o.ritz[i], c.exact[i] * 1.005) << "pair " << v;
  }
}

TEST_P(ReportedCase, EveryLevelBoundsItsRitzValuesAndTheLastIsSolved) {
  const Reported c = GetParam();
  InputParams p = case_params(c.name);
  p.nstop = c.nstop_dense;
  InProcess run(p, case_file(c.name, "domain"));
  const LevelByLevel r = run_checking_every_level(run, c.name);
  EXPECT_GE(r.small_levels, 1);
  // The selected pair of the last level: its algebraic error is small
  // beside the discretisation error of the mesh.
  const DriverState& s = run.s;
  for (long long v : p.isel) {
    const auto i = static_cast<std::size_t>(v - 1);
    const double lh = r.last[i];
    EXPECT_GT(lh, c.exact[i]);
    EXPECT_LT(s.ritz(static_cast<i32>(v)) - lh, 0.01 * (lh - c.exact[i])) << "pair " << v;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportedCase, ::testing::ValuesIn(kReported),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

// nev*nblock well above the free nodes of the first levels, on two
// domains and with every treatment of the previous blocks.
struct Small {
  const char* domain;
  int nev, nblock, iprev;
  double exact[2];  // the two smallest eigenvalues of the domain
};

void PrintTo(const Small& c, std::ostream* os) { *os << c.domain << " iprev " << c.iprev; }

class SmallLevels : public ::testing::TestWithParam<Small> {};

TEST_P(SmallLevels, RunEndsNormallyWithTheEigenpairsOfTheFinalMesh) {
  const Small c = GetParam();
  InputParams p;
  // The disk's final level has 539 nodes: with nstop 539 it is solved to
  // tolfac alone.  With finfac on top (nstop 400), iprev 2 needed 14 of the
  // level's 16 updates there, and 16 with nblock 6 or 7, nsweep0 3 or
  // theta 0.6, whichever previous block each update replaced.  iprev 1 is
  // no better there but by chance: with nblock 3 to 8, theta 0.5 or 0.6 and
  // nsweep0 2 or 3 it made all 16 updates on 9 of those 24 levels, iprev 2
  // on 11.  Pair 2 is one of a near-double, and hardly an inner pass runs
  // on that level.
  p.nstop = 539;
  p.nmax = 3000;
  p.maxlev = 40;
  p.nev = c.nev;
  p.nsel = 2;
  p.isel = {1, 2};
  p.theta = 0.5;
  p.iest = 2;
  p.isolv = 2;
  p.iout = 4;
  p.nunif = 0;
  p.tolfac = 0.001;
  p.finfac = 0.1;
  p.maxpass = 5;
  p.nsweep0 = 2;
  p.nblock = c.nblock;
  p.iprev = c.iprev;
  const RunResult r = run_oxlip(p.text().c_str(), example_file(c.domain, "domain").c_str());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  Output o;
  ASSERT_TRUE(read_output(r.output, c.nev, 2, 4, o));
  int small = 0;
  for (i32 nf : o.lvfree) small += nf < c.nev * c.nblock ? 1 : 0;
  EXPECT_GE(small, 3);

  const FinalMesh f(o, c.nev);
  const std::vector<double> lh = dense_eigenvalues(f);
  ASSERT_EQ(lh.size(), static_cast<std::size_t>(f.nfree));
  for (std::size_t i = 0; i < static_cast<std::size_t>(c.nev); ++i)
    EXPECT_GE(o.ritz[i], lh[i] * (1 - 1e-10)) << "pair " << i + 1;
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_LT(o.ritz[i] - lh[i], 0.01 * (lh[i] - c.exact[i])) << "pair " << i + 1;
  EXPECT_LT(f.mass_orthonormality_defect(), 1e-10);
}

std::vector<Small> small_cases() {
  std::vector<Small> v;
  for (int iprev : {0, 1, 2}) {
    // Free nodes of the first levels: 5, 8, 25, 29 (L-shape); 7, 17, 41, 47
    // (disk).  Before the basis was cut to the free nodes the L-shape with
    // iprev 0 printed a lambda(1) of asterisks, the disk stopped with
    // "evp error type".
    v.push_back({"lshape", 4, 8, iprev, {9.6397238440219, 15.197251926}});
    v.push_back({"disk", 6, 8, iprev, {5.783185962946784, 14.681970642123893}});
  }
  return v;
}

INSTANTIATE_TEST_SUITE_P(Runs, SmallLevels, ::testing::ValuesIn(small_cases()),
                         [](const auto& info) {
                           return std::string(info.param.domain) + "_iprev" +
                                  std::to_string(info.param.iprev);
                         });

}  // namespace
}  // namespace oxlip::testing

namespace oxlip::testing {
namespace {

// The dense problem that rrinit forms from evec, formed here in the same
// way, and what the solve gives for it.
struct Projected {
  i32 info = 0;
  std::vector<double> w;
};

Projected project_as_rrinit(const DriverState& s) {
  const i32 n = s.nev, ld = s.ldsub;
  std::vector<double> a(static_cast<std::size_t>(ld) * ld), b(a.size());
  std::vector<double> y(static_cast<std::size_t>(s.nmax));
  const Mat<double> am(a.data(), ld), bm(b.data(), ld), evec = s.evec_m();
  for (i32 j = 1; j <= n; ++j) {
    kprod(s, evec.col(j), y.data());
    for (i32 i = 1; i <= j; ++i) am(i, j) = la::ddot(s.nnode, evec.col(i), 1, y.data(), 1);
    mprod(s, evec.col(j), y.data());
    for (i32 i = 1; i <= j; ++i) bm(i, j) = la::ddot(s.nnode, evec.col(i), 1, y.data(), 1);
  }
  Projected p;
  p.w.assign(kLdat, 0.0);
  std::vector<double> work(kLwork);
  la::dsygv(1, 'V', 'U', n, a.data(), ld, b.data(), ld, p.w.data(), work.data(), kLwork, p.info);
  return p;
}

// Runs `statement` in a child that must end with status 1, its standard
// output and standard error in files of the run's directory; the parent
// compares them with the lines given and finds no ./output.
#define EXPECT_STOP(run, statement, out_line, err_line)                                   \
  do {                                                                                    \
    EXPECT_EXIT(                                                                          \
        {                                                                                 \
          std::fflush(stdout);                                                            \
          std::fflush(stderr);                                                            \
          if (std::freopen("stdout.txt", "w", stdout) == nullptr) std::abort();           \
          if (std::freopen("stderr.txt", "w", stderr) == nullptr) std::abort();           \
          statement;                                                                      \
        },                                                                                \
        ::testing::ExitedWithCode(1), "");                                                \
    EXPECT_EQ((run).dir().read("stdout.txt"), std::string(out_line) + "\n");              \
    EXPECT_EQ((run).dir().read("stderr.txt"), err_line);                                  \
    EXPECT_FALSE((run).dir().exists("output"));                                           \
  } while (0)

// A block made dependent on purpose: its second and third columns the
// first one plus a multiple of a fixed vector, so small that the projected
// mass is singular up to rounding.  The rounding of some multiples lets the
// solve pass and yields a Ritz value below 0 by more than the rounding of
// the solve (100 rounding units of the larger of its largest value and
// the level's largest quotient of the stiffness and mass diagonals), or
// none at all, which stops the run with the level, the pair and the value.
// The dense problem is formed here as rrinit forms it, to find such a
// multiple.
TEST(ImpossibleRitzValue, DependentBlockStopsTheRun) {
  InProcess run(square_solve_params(), example_file("square", "domain"));
  run.start();
  ASSERT_TRUE(run.pass());
  DriverState& s = run.s;
  ASSERT_GT(s.ndir, 0);
  const Mat<double> evec = s.evec_m();
  std::vector<double> first(evec.col(1), evec.col(1) + s.nnode), z(first.size(), 0.0);
  // An oscillating direction: its Rayleigh quotient is far above that of
  // the first column, so the rounding of the projected stiffness outweighs
  // what the direction adds to it.
  for (i32 k = 1; k <= s.nfree; ++k)
    z[static_cast<std::size_t>(s.freelist(k) - 1)] = k % 2 ? 1.0 : -1.0;
  // The level's scale of rounding: its largest quotient of the stiffness
  // and mass diagonals.
  double quotient = 0;
  for (i32 k = 1; k <= s.nfree; ++k)
    quotient = std::max(quotient, s.adiag(s.freelist(k)) / s.mdiag(s.freelist(k)));
  bool planted = false;
  i32 pair = 0;
  double value = 0;
  int tried = 0, failed = 0;
  for (int k = 0; k < 400 && !planted; ++k, ++tried) {
    const double d2 = std::ldexp(1.0 + (k % 16) / 16.0, -26 - k / 16), d3 = -0.75 * d2;
    for (i32 n = 1; n <= s.nnode; ++n) {
      const auto m = static_cast<std::size_t>(n - 1);
      const double x = first[m], y = z[m];
      evec(n, 1) = x;
      evec(n, 2) = x + d2 * y;
      evec(n, 3) = x + d3 * y;
    }
    const Projected p = project_as_rrinit(s);
    if (p.info != 0) {
      ++failed;
      continue;
    }
    for (i32 i = 1; i <= s.nev && !planted; ++i) {
      const double v = p.w[static_cast<std::size_t>(i - 1)];
      const double floor = -100 * std::numeric_limits<double>::epsilon() *
                           std::max(std::fabs(p.w[static_cast<std::size_t>(s.nev - 1)]), quotient);
      if (!std::isfinite(v) || v < floor) planted = true, pair = i, value = v;
    }
  }
  ASSERT_TRUE(planted) << "no multiple gave an impossible Ritz value; " << failed << " of " << tried
                       << " solves failed";
  char v[32];
  std::snprintf(v, sizeof v, "%.9E", value);
  EXPECT_STOP(run, rrinit(s), line_impossible_ritz(s.nlev, pair, value),
              "oxlip: rayleigh-ritz value " + std::to_string(pair) + " of level 2 is " + v +
                  ", below every eigenvalue of the level, from a basis of 3 columns that is "
                  "numerically dependent; iprev 1 or 2 or a smaller nblock in ./input make it "
                  "less likely\n");
}

TEST(ImpossibleRitzValue, LineNamesLevelPairAndValue) {
  EXPECT_EQ(line_impossible_ritz(2, 1, -24.000000057),
            " rayleigh-ritz value 1 of level 2 is -2.400000006E+01, which no eigenvalue of the "
            "level can be");
  EXPECT_NE(line_impossible_ritz(3, 4, std::numeric_limits<double>::quiet_NaN()).find("is NAN,"),
            std::string::npos);
}

// "evp error type" keeps its line; standard error says what the code means.
TEST(FailedDenseSolve, StandardErrorExplainsTheCode) {
  const std::string advice =
      "; a smaller nblock, iprev 1 or 2 or a larger tolfac in ./input make it less likely\n";
  {
    // A zero column of the prolongated block: minor 2 of the projected mass.
    InProcess run(square_solve_params(), example_file("square", "domain"));
    run.start();
    const Mat<double> evec = run.s.evec_m();
    for (i32 n = 1; n <= run.s.nnode; ++n) evec(n, 2) = 0.0;
    EXPECT_STOP(run, run.pass(), "evp error type    5",
                "oxlip: evp error type 5 at level 2, basis of 3 columns: the basis mass matrix is "
                "not positive definite at minor 2, that is, the basis is nearly dependent" +
                    advice);
  }
  {
    // A stiffness entry that is not a number: the projected mass stays
    // positive definite, the eigenvalue iteration cannot converge.
    InProcess run(square_solve_params(), example_file("square", "domain"));
    run.start();
    ASSERT_TRUE(run.pass());
    DriverState& s = run.s;
    s.adiag(s.freelist(1)) = std::numeric_limits<double>::quiet_NaN();
    const Projected p = project_as_rrinit(s);
    ASSERT_GE(p.info, 1);
    ASSERT_LE(p.info, s.nev);
    char out[32];
    std::snprintf(out, sizeof out, "evp error type%5d", p.info);
    EXPECT_STOP(run, rrinit(s), out,
                "oxlip: evp error type " + std::to_string(p.info) +
                    " at level 2, basis of 3 columns: the projected eigenproblem did not converge" +
                    advice);
  }
}

}  // namespace
}  // namespace oxlip::testing

namespace oxlip::testing {
namespace {

// Which previous columns a basis keeps where only some fit: the newest
// blocks by the dense solve that stored them (pstamp), the oldest of them
// in part; with room for less than a block, the first columns of the
// newest one.  The previous columns are random here, of length 3; with
// iprev 1 or 2 the kept ones are orthonormalised in place, and the others
// keep their bits, wherever their block has moved (blocks move with their
// stamps).
TEST(PreviousColumnsOnSmallLevels, TheNewestAreKept) {
  struct Case {
    const char* what;
    bool level2;  // else the coarse level: 5 free nodes, 33 on level 2
    i32 nblock, iprev, nit, nstore;
    std::vector<i32> stamps;  // of blocks 1, 2, ...
    std::vector<i32> kept;    // the columns kept, as numbered before the update
    i32 evicted;              // the stamp of the block that the update replaces
  };
  auto run_of = [](i32 first, i32 last) {
    std::vector<i32> v;
    for (i32 j = first; j <= last; ++j) v.push_back(j);
    return v;
  };
  // With iprev 2, a level that follows one with many updates: block 1
  // from its own first update, blocks 2..18 from the level before, which
  // shifted them (block 18 the newest there).
  std::vector<i32> carried = {19};
  for (i32 b = 2; b <= 18; ++b) carried.push_back(b - 1);
  std::vector<i32> carried_kept = run_of(11, 36);
  carried_kept.insert(carried_kept.begin(), {1, 2, 9});
  const Case cases[] = {
      // The replaced block is the oldest: the free block after the level's
      // own; the oldest carried block, wherever keeping moved it; block 1,
      // not the newest block 2, which stands where the update's place by
      // position would be.
      {"room for 29 of 30, newest block 15 last", true, 20, 1, 15, 0, run_of(1, 15),
       run_of(2, 30), 0},
      {"room for 29 of 36, the newest carried blocks after the first", true, 20, 2, 1, 18,
       carried, carried_kept, 1},
      {"room for 1 of 6: the first column of the newest block", false, 5, 2, 1, 3, {1, 3, 2},
       {3}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputParams p;
    p.nstop = 100000;
    p.nmax = 2000;
    p.nev = 2;
    p.nsel = 0;
    p.isel = {};
    p.isolv = 2;
    p.iout = 0;
    p.nunif = 10;
    p.nblock = c.nblock;
    p.iprev = c.iprev;
    InProcess run(p, example_file("lshape", "domain"));
    run.start();
    DriverState& s = run.s;
    if (c.level2) {
      ASSERT_TRUE(run.pass());
    } else {
      copy_free_rows(s, s.evec_m().col(1), s.rvec_m().col(1));
      copy_free_rows(s, s.evec_m().col(2), s.rvec_m().col(2));
    }
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    const Mat<double> pvec = s.pvec_m(), cvec = s.cvec_m();
    const i32 nb = c.nblock - 2, ncol = nb * s.nev;
    for (i32 j = 1; j <= ncol; ++j) {
      double sum = 0;
      for (i32 k = 1; k <= s.nfree; ++k) sum += std::pow(pvec(s.freelist(k), j) = u(rng), 2);
      for (i32 k = 1; k <= s.nfree; ++k) pvec(s.freelist(k), j) *= 3 / std::sqrt(sum);
    }
    for (i32 j = 1; j <= s.nev; ++j)
      for (i32 k = 1; k <= s.nfree; ++k) cvec(s.freelist(k), j) = u(rng);
    for (i32 b = 1; b <= nb; ++b)
      s.pstamp(b) = b <= static_cast<i32>(c.stamps.size()) ? c.stamps[b - 1] : 0;
    const std::vector<i32> stamps_before(s.pstamp.data(), s.pstamp.data() + nb);
    const std::vector<double> before(pvec.col(1), pvec.col(1) + std::ptrdiff_t{s.nmax} * ncol);
    s.nit = c.nit;
    s.nstore = c.nstore;
    for (i32 i = 1; i <= kLdat; ++i) s.ritz(i) = std::numeric_limits<double>::quiet_NaN();
    rrstep(s);
    i32 nbas = 0;
    while (nbas < kLdat && !std::isnan(s.ritz(nbas + 1))) ++nbas;
    EXPECT_EQ(nbas, s.nfree);
    // The stored block's stamp is its dense solve; it takes the place of the
    // block of stamp c.evicted, and every other block keeps its stamp.
    std::vector<i32> stamps_after(s.pstamp.data(), s.pstamp.data() + nb), want = stamps_before;
    *std::find(want.begin(), want.end(), c.evicted) = s.nstep;
    std::sort(stamps_after.begin(), stamps_after.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(stamps_after, want);
    for (i32 b = 1; b <= nb; ++b) {
      if (s.pstamp(b) == s.nstep) continue;
      // The block that stood here before the update, found by its stamp
      // (a block never stored is not in use and does not move).
      const i32 was = s.pstamp(b) == 0
                          ? b
                          : static_cast<i32>(std::find(stamps_before.begin(), stamps_before.end(),
                                                       s.pstamp(b)) -
                                             stamps_before.begin() + 1);
      ASSERT_LE(was, nb) << "block " << b << " has a stamp that no block had";
      for (i32 i = 1; i <= s.nev; ++i) {
        const i32 j = (b - 1) * s.nev + i, jwas = (was - 1) * s.nev + i;
        const double norm = std::sqrt(dot(s, pvec.col(j), pvec.col(j)));
        if (std::find(c.kept.begin(), c.kept.end(), jwas) != c.kept.end()) {
          EXPECT_NEAR(norm, 1.0, 1e-12) << "column " << jwas << ", now " << j;
        } else {
          for (i32 n = 1; n <= s.nnode; ++n)
            ASSERT_EQ(pvec(n, j), before[static_cast<std::size_t>(jwas - 1) * s.nmax + (n - 1)])
                << "column " << jwas << ", now " << j << ", row " << n;
        }
      }
    }
  }
}

// The slit square with eight pairs and eight blocks, iprev 2, on a level
// whose first update has room for 37 of its 48 previous columns: level 3
// made six updates (blocks 1..6 in order), level 4 four (blocks 1..4), so
// the newest blocks are 4, 3, 2, 1 and then 6, not 5.  The basis keeps
// blocks 1..4 and the first five columns of block 6, which moves into
// block 5's place; block 5, the oldest, moves out of the run whole.
TEST(PreviousColumnsOnSmallLevels, SlitKeepsTheNewestCarriedBlocks) {
  InputParams p = case_params("slit-nblock3");
  p.nstop = 200;
  p.nev = 8;
  p.nsel = 1;
  p.isel = {1};
  p.nblock = 8;
  p.iprev = 2;
  p.theta = 0.8;
  p.maxpass = 1;
  p.nsweep0 = 1;
  p.tolfac = 0.001;
  InProcess run(p, case_file("slit-nblock3", "domain"));
  run.start();
  DriverState& s = run.s;
  ASSERT_TRUE(run.pass());
  const i32 nb = s.nblock - 2, np0 = nb * s.nev, np = 37;
  const i32 stamps[] = {9, 10, 11, 12, 7, 8};  // dense solves of the run that stored them
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1, 1);
  const Mat<double> pvec = s.pvec_m();
  for (i32 j = 1; j <= np0; ++j)
    for (i32 k = 1; k <= s.nfree; ++k) pvec(s.freelist(k), j) = u(rng);
  for (i32 b = 1; b <= nb; ++b) s.pstamp(b) = stamps[b - 1];
  auto block_of = [&](i32 b) {
    return std::vector<double>(pvec.col((b - 1) * s.nev + 1), pvec.col(b * s.nev + 1));
  };
  std::vector<std::vector<double>> content;
  for (i32 b = 1; b <= nb; ++b) content.push_back(block_of(b));
  EXPECT_EQ(keep_newest_previous(s, np0, np), 1);
  // Each block now and the one that stood there before.
  const i32 was[] = {1, 2, 3, 4, 6, 5};
  for (i32 b = 1; b <= nb; ++b) {
    EXPECT_EQ(s.pstamp(b), stamps[was[b - 1] - 1]) << "block " << b;
    EXPECT_EQ(block_of(b), content[static_cast<std::size_t>(was[b - 1] - 1)]) << "block " << b;
  }
}

}  // namespace
}  // namespace oxlip::testing
