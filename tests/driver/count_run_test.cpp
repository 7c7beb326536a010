// The eigenvalue count at the end of a run, through the real program: each
// run's pairs set against a dense solve of its own final mesh.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "common/arrays.hpp"
#include "common/blas_lapack.hpp"
#include "common/format.hpp"
#include "driver/count/evcount.hpp"
#include "driver/count/inertia.hpp"
#include "driver/count/shifted.hpp"
#include "driver/io/console.hpp"
#include "driver/solve/products.hpp"
#include "driver/state.hpp"
#include "support/cases.hpp"
#include "support/dense.hpp"
#include "support/files.hpp"
#include "support/final_mesh.hpp"
#include "support/inprocess.hpp"
#include "support/output.hpp"
#include "support/run.hpp"
#include "support/sturm.hpp"

namespace oxlip::testing {
namespace {

// The last lines of standard output after the mesh checks.
std::vector<std::string> after_checks(const RunResult& r) {
  const auto out = lines_of(r.out);
  std::vector<std::string> tail;
  bool seen = false;
  for (const auto& l : out) {
    if (seen) tail.push_back(l);
    if (l == " all triangles checked") seen = true;
  }
  return tail;
}

InputParams example_params(long long nstop, long long nev, std::vector<long long> isel) {
  InputParams p;
  p.nstop = nstop;
  p.nmax = 20 * nstop;
  p.maxlev = 40;
  p.nev = nev;
  p.nsel = static_cast<long long>(isel.size());
  p.isel = isel;
  p.theta = 0;
  p.iest = 4;
  p.iout = 4;
  p.nunif = 1;
  p.maxpass = 5;
  return p;
}

struct Checked {
  const char* name;
  const char* domain;  // an example
  long long nstop, nev;
  std::vector<long long> isel;
};

void PrintTo(const Checked& c, std::ostream* os) { *os << c.name; }

class CountChecked : public ::testing::TestWithParam<Checked> {};

// No false alarm: status 0, the count line, and every selected pair is the
// eigenvalue of its index of the final mesh (a double eigenvalue that nev
// cuts in two, selected pairs fewer than nev, one selected above others).
TEST_P(CountChecked, RunEndsNormallyWithTheEigenvaluesOfItsIndex) {
  const Checked c = GetParam();
  const InputParams p = example_params(emulated() ? c.nstop / 2 : c.nstop, c.nev, c.isel);
  const RunResult r = run_oxlip(p.text().c_str(), example_file(c.domain, "domain").c_str());
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  // A pair beside a double eigenvalue that nev cuts may converge slowly and
  // be named; nothing else is reported.
  const auto tail = after_checks(r);
  ASSERT_FALSE(tail.empty()) << r.out;
  EXPECT_EQ(tail.back(), " eigenvalue count checked") << r.out;
  EXPECT_EQ(lines_of(r.err).size(), tail.size() - 1) << r.err;
  for (const auto& l : lines_of(r.err))
    EXPECT_EQ(l.rfind("oxlip: pair", 0), 0u) << l;
  Output o;
  ASSERT_TRUE(read_output(r.output, static_cast<int>(c.nev), static_cast<int>(c.isel.size()), 4, o));
  const FinalMesh f(o, static_cast<int>(c.nev));
  const std::vector<double> lh = dense_eigenvalues(f);
  ASSERT_GE(lh.size(), static_cast<std::size_t>(c.nev));
  for (const long long j : c.isel) {
    const double ritz = o.ritz[static_cast<std::size_t>(j - 1)], disc = lh[static_cast<std::size_t>(j - 1)];
    // What the count proves: the eigenvalue of the index lies just below.
    EXPECT_GE(ritz, disc * (1 - 1e-12)) << "pair " << j;
    EXPECT_LE(ritz - disc, kCountGap * ritz) << "pair " << j;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, CountChecked,
    ::testing::Values(Checked{"square_double_cut", "square", 600, 2, {1, 2}},
                      Checked{"square_double_kept", "square", 600, 3, {3}},
                      Checked{"disk_double_cut", "disk", 600, 2, {2}},
                      Checked{"disk_second_double_cut", "disk", 600, 4, {1, 4}},
                      Checked{"lshape_fewer_selected", "lshape", 600, 4, {1}},
                      Checked{"lshape_one_above_others", "lshape", 600, 4, {3}}),
    [](const ::testing::TestParamInfo<Checked>& i) { return std::string(i.param.name); });

enum class Verdict { missed, inexact, open };

struct Failed {
  const char* name;
  const char* case_dir;  // in cases/ beside this source
  long long nstop;       // 0: as the case has it
  long long nev;         // 0: as the case has it
  int m;
  long long below, returned;  // the counts of the line
  Verdict verdict;            // what the second count tells
  bool emulated;              // cheap enough under the emulator
};

void PrintTo(const Failed& c, std::ostream* os) { *os << c.name; }

class CountFailed : public ::testing::TestWithParam<Failed> {};

// A count that fails: status 4, the line with both numbers, on standard
// error the value at or above sigma and the remedies of both causes, then
// what the second count tells, judged against a dense solve of the final
// mesh: for each of its eigenvectors below sigma the part of its squared
// M-norm inside the span of all returned pairs.  A miss leaves one of them
// less than half inside, a run with none missed has every one more than
// half inside, and where the second count cannot tell the mesh has more
// eigenvalues below sigma than the run returned pairs (final meshes of up
// to 2500 free nodes are solved densely).  The test support's
// own count of the final mesh finds the program's number below sigma.
TEST_P(CountFailed, EndsWithStatus4AndTheCauseThatTheDenseSolveShows) {
  const Failed c = GetParam();
  if (emulated() && !c.emulated) GTEST_SKIP() << "five minutes under the emulator";
  InputParams p = case_params(c.case_dir);
  if (c.nstop > 0) p.nstop = c.nstop;
  if (c.nev > 0) p.nev = c.nev;
  p.iout = 4;
  const RunResult r = run_oxlip(p.text().c_str(), case_file(c.case_dir, "domain").c_str());
  ASSERT_EQ(r.status, 4) << r.err << r.out;
  const auto tail = after_checks(r);
  ASSERT_FALSE(tail.empty()) << r.out;
  const std::string head = " eigenvalue count failed: " + std::to_string(c.below) + " eigenvalues below ";
  const std::string end = ", " + counted(c.returned, "returned value", "returned values") + " below it";
  EXPECT_EQ(tail.back().rfind(head, 0), 0u) << tail.back();
  ASSERT_GE(tail.back().size(), end.size());
  EXPECT_EQ(tail.back().substr(tail.back().size() - end.size()), end) << tail.back();
  Output o;
  const int nev = static_cast<int>(p.nev);
  ASSERT_TRUE(read_output(r.output, nev, static_cast<int>(p.nsel), 4, o));
  const double rm = o.ritz[static_cast<std::size_t>(c.m - 1)];
  // The last two lines: what the numbers mean, then the cause.
  const auto err = lines_of(r.err);
  ASSERT_GE(err.size(), 2u) << r.err;
  const std::string& why = err[err.size() - 2];
  const std::string& cause = err.back();
  EXPECT_NE(why.find(str_g(rm, 9) + " (pair " + std::to_string(c.m) + ")"), std::string::npos) << why;
  EXPECT_NE(why.find("ask for a few more pairs than needed (nev) or give the coarse mesh more nodes"),
            std::string::npos) << why;
  EXPECT_NE(why.find("a smaller tolfac or finfac, or a larger maxpass"), std::string::npos) << why;
  const std::string bordered = "on the vectors M-orthogonal to the " +
                               counted(nev, "returned pair", "returned pairs") +
                               " that pass the vector checks";
  EXPECT_NE(cause.find(bordered), std::string::npos) << cause;

  const FinalMesh f(o, nev);
  const double sigma = rm * (1 - kCountGap);
  EXPECT_EQ(EigenvalueCount(f).below(sigma), c.below);
  // The dense solve where it takes seconds (the reference LAPACK takes 18
  // s at 2474 free nodes, 90 s at 3872; the emulator 150 s at 744).
  const bool dense = f.nfree <= (emulated() ? 400 : 2500);
  double least = 0.5;
  if (dense) {
    std::vector<int> all;
    for (int j = 1; j <= nev; ++j) all.push_back(j);
    const std::vector<double> inside = span_fractions(f, sigma, all);
    ASSERT_EQ(inside.size(), static_cast<std::size_t>(c.below));
    least = *std::min_element(inside.begin(), inside.end());
  }
  switch (c.verdict) {
    case Verdict::missed:
      EXPECT_EQ(cause.rfind("oxlip: a second count tells which: ", 0), 0u) << cause;
      EXPECT_NE(cause.find("an eigenvalue was missed"), std::string::npos) << cause;
      if (dense) {
        EXPECT_LT(least, 0.5);
      }
      break;
    case Verdict::inexact:
      EXPECT_EQ(cause.rfind("oxlip: a second count tells which: ", 0), 0u) << cause;
      EXPECT_NE(cause.find("none was missed: " + str_g(rm, 9) + " (pair " + std::to_string(c.m) +
                           ") is inexact"),
                std::string::npos) << cause;
      if (dense) {
        EXPECT_GT(least, 0.5);
      }
      break;
    case Verdict::open:
      EXPECT_EQ(cause.rfind("oxlip: a second count does not tell which: ", 0), 0u) << cause;
      EXPECT_NE(cause.find("both causes remain; with nev of at least " + std::to_string(c.below)),
                std::string::npos) << cause;
      EXPECT_GT(c.below, nev);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CountFailed,
    ::testing::Values(Failed{"lshape_nev12", "lshape-nev12", 0, 0, 12, 12, 11, Verdict::missed, true},
                      Failed{"sector_nev6_missed", "sector-nev6", 600, 0, 6, 6, 5, Verdict::missed, true},
                      Failed{"sector_nev6_inexact", "sector-nev6", 300, 0, 6, 6, 5, Verdict::inexact, true},
                      Failed{"inexact_jump", "count-inexact-jumpN", 0, 0, 3, 3, 2, Verdict::inexact, false},
                      Failed{"inexact_h", "count-inexact-H", 0, 0, 4, 4, 3, Verdict::inexact, true},
                      // Pair 2 inexact beside the other member of the double,
                      // pair 3: bordered by pairs 1 and 2 alone the count had
                      // to find an eigenvalue below sigma outside them.
                      Failed{"disk_double_inexact", "count-verdict-disk", 0, 0, 2, 3, 1, Verdict::inexact, true},
                      // The same with nev 2: three eigenvalues below sigma, two
                      // pairs.
                      Failed{"disk_more_below_than_pairs", "count-verdict-disk", 0, 2, 2, 3, 1, Verdict::open, true}),
    [](const ::testing::TestParamInfo<Failed>& i) { return std::string(i.param.name); });

// A spurious value that stands in for a missing one (the count below it
// can match): the Rayleigh quotient of its vector is far from it, which
// fails the check; ./output stays written.
TEST(CountResidual, SpuriousValueFailsTheCheck) {
  InProcess run(example_params(300, 3, {3}), example_file("square", "domain"));
  run.start();
  while (run.pass()) {
  }
  // Pair 1 replaced by a hat function of one free node with a negative value.
  DriverState& s = run.s;
  const Mat<double> evec = s.evec_m();
  for (i32 i = 1; i <= s.nnode; ++i) evec(i, 1) = 0;
  const i32 f = s.freelist(1);
  evec(f, 1) = 1 / std::sqrt(s.mdiag(f));
  s.ritz(1) = -0.5;
  EXPECT_EXIT(eigencount(run.s), ::testing::ExitedWithCode(4), "pair 1 is no eigenpair of the final mesh");
}

// A converged pair whose residual is large against the inverse mass (3.6
// lambda(m) here, from the high frequencies of its algebraic error) is an
// eigenpair all the same: the disk with a natural arc and estimator 1,
// which ended with status 4 while the check bounded that residual.
TEST(CountRun, ConvergedPairWithALargeResidualPasses) {
  const RunResult r = run_oxlip(case_file("disk-natural-est1", "input").c_str(),
                                case_file("disk-natural-est1", "domain").c_str());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  const auto tail = after_checks(r);
  ASSERT_FALSE(tail.empty()) << r.out;
  EXPECT_EQ(tail.back(), " eigenvalue count checked");
  Output o;
  ASSERT_TRUE(read_output(r.output, 3, 1, 2, o));
  const FinalMesh f(o, 3);
  EXPECT_EQ(index_problem(EigenvalueCount(f), f, 1, 1e-4), "");
}

// A selected pair that ends the final level without passing its test (a
// tolerance of 0): named on both streams, status unchanged.
TEST(CountRun, UnconvergedSelectedPairsAreNamed) {
  InputParams p = example_params(emulated() ? 300 : 600, 4, {1, 2});
  p.finfac = 0;
  const RunResult r = run_oxlip(p.text().c_str(), example_file("lshape", "domain").c_str());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(after_checks(r), (std::vector<std::string>{" pairs not converged on the final level: 1 2",
                                                       " eigenvalue count checked"}));
  const auto err = lines_of(r.err);
  ASSERT_EQ(err.size(), 1u) << r.err;
  EXPECT_NE(err[0].find("less accurate than"), std::string::npos) << err[0];
  EXPECT_NE(err[0].find("a larger maxpass or nsweep0, or a few more pairs where one sits beside a "
                        "multiple eigenvalue, may let the level converge"),
            std::string::npos) << err[0];
}

// A hexagon scaled by 1e4: the absolute tolerances lie far below what its
// eigenvalues (about 1e-7) can be solved to, and more updates or sweeps do
// not help; the advice names the domain's size (the same hexagon of size 1
// converges).  Its nstop of 30000 cut to 3000.
TEST(CountRun, UnconvergedAdviceNamesAFarSize) {
  InputParams p = case_params("hexagon-scaled");
  p.nstop = 3000;
  const RunResult r = run_oxlip(p.text().c_str(), case_file("hexagon-scaled", "domain").c_str());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(after_checks(r), (std::vector<std::string>{" pairs not converged on the final level: 1 2",
                                                       " eigenvalue count checked"}));
  const auto err = lines_of(r.err);
  ASSERT_EQ(err.size(), 1u) << r.err;
  EXPECT_NE(err[0].find("the domain's size, the square root of its area, is 1.61e+04, far from 1, "
                        "and the tolerances are absolute: a larger maxpass or nsweep0 does not help"),
            std::string::npos) << err[0];
  EXPECT_EQ(err[0].find("may let the level converge"), std::string::npos) << err[0];
}

// Two natural triangles joined at one node: the refinement drives into the
// junction until level 51 is numerically degenerated.  The run ends with
// status 0 on level 50 and its last line says that the count was not made
// and why.  2 s natively, minutes under the emulator.
TEST(CountRun, DegenerateExitEndsWithTheCountsLine) {
  if (emulated()) GTEST_SKIP() << "50 levels under the emulator";
  const RunResult r = run_oxlip(case_file("bowtie-junction", "input").c_str(),
                                case_file("bowtie-junction", "domain").c_str());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto out = lines_of(r.out);
  ASSERT_GE(out.size(), 5u);
  EXPECT_EQ(out[out.size() - 5], " some triangles are numerically degenerated");
  EXPECT_EQ(out.back(), " eigenvalue count not made: the refinement after level 50 made "
                        "degenerated triangles, and the mass matrix of level 50, which the pairs "
                        "belong to, is not kept");
  const auto err = lines_of(r.err);
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.back().rfind("oxlip: nothing checked that the run missed no eigenvalue; an nstop "
                             "of at most ", 0), 0u) << r.err;
}

// A final mesh above the limit is counted on the space of its largest
// level within the limit.  The run takes too long under the emulator of
// the 32-bit program.
TEST(CountRun, LargeFinalMeshIsCountedOnALevel) {
  if (emulated()) GTEST_SKIP() << "a run of 2e5 nodes under the emulator";
  InputParams p = example_params(kCountLimit + kCountLimit / 3, 1, {1});
  p.iout = 1;
  const RunResult r = run_oxlip(p.text().c_str(), example_file("lshape", "domain").c_str());
  ASSERT_EQ(r.status, 0) << r.err;
  Output o;
  ASSERT_TRUE(read_output(r.output, 1, 1, 1, o));
  ASSERT_GT(o.lvfree.back(), kCountLimit);
  std::size_t l = o.lvfree.size();
  while (o.lvfree[l - 1] > kCountLimit) --l;
  EXPECT_EQ(after_checks(r), std::vector<std::string>{" eigenvalue count checked on level " +
                                                      std::to_string(l) + " (" +
                                                      std::to_string(o.lvfree[l - 1]) + " free nodes)"});
}

// The matrix counted on a level is P^T (K - sigma M) P, P the prolongation
// of the hierarchy from that level to the final mesh: formed here densely
// by prolongating each unit vector of the level.
TEST(CountLevel, RestrictedMatrixIsTheGalerkinProduct) {
  InputParams p = example_params(400, 2, {2});
  InProcess run(p, example_file("disk", "domain"));
  run.start();
  while (run.pass()) {
  }
  const DriverState& s = run.s;
  ASSERT_GE(s.nlev, 4);
  const double sigma = 20.0;
  const i32 nf = s.nfree;
  std::vector<double> kf = free_block(nf, s.freelist.data(), s.nnode, s.nedge, s.edgenode.data(),
                                      s.maxedge, s.adiag.data(), s.aedge.data());
  const std::vector<double> mf = free_block(nf, s.freelist.data(), s.nnode, s.nedge,
                                            s.edgenode.data(), s.maxedge, s.mdiag.data(),
                                            s.medge.data());
  for (std::size_t k = 0; k < kf.size(); ++k) kf[k] -= sigma * mf[k];
  std::vector<i32> pos(static_cast<std::size_t>(s.nnode) + 1, 0);
  for (i32 q = 1; q <= nf; ++q) pos[static_cast<std::size_t>(s.freelist(q))] = q;
  for (const i32 l : {s.nlev - 1, s.nlev - 3}) {
    SCOPED_TRACE("level " + std::to_string(l));
    const i32 nc = s.lvfree(l);
    // Column c of P: unit vector c of level l carried up level by level.
    std::vector<double> pm(static_cast<std::size_t>(nf) * static_cast<std::size_t>(nc), 0.0);
    for (i32 c = 1; c <= nc; ++c) {
      std::vector<double> u(static_cast<std::size_t>(s.nnode) + 1, 0.0);
      u[static_cast<std::size_t>(s.freelist(c))] = 1.0;
      for (i32 f = l + 1; f <= s.nlev; ++f)
        for (i32 k = s.cumpair(f - 1) + 1; k <= s.cumpair(f); ++k)
          u[static_cast<std::size_t>(s.pairs_m()(k, 1))] += 0.5 * u[static_cast<std::size_t>(s.pairs_m()(k, 2))];
      for (i32 q = 1; q <= nf; ++q)
        pm[static_cast<std::size_t>(q - 1) + static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(nf)] =
            u[static_cast<std::size_t>(s.freelist(q))];
    }
    // The restricted entries, summed into a dense upper triangle.
    const Shifted a = shifted_matrix(s, sigma, l);
    std::vector<double> got(static_cast<std::size_t>(nc) * static_cast<std::size_t>(nc), 0.0);
    for (std::size_t k = 0; k < a.a.size(); ++k) {
      ASSERT_LE(a.irn[k], a.jcn[k]);
      ASSERT_LE(a.jcn[k], nc);
      got[static_cast<std::size_t>(a.irn[k] - 1) + static_cast<std::size_t>(a.jcn[k] - 1) * static_cast<std::size_t>(nc)] += a.a[k];
    }
    double worst = 0, big = 0;
    for (i32 i = 1; i <= nc; ++i)
      for (i32 j = i; j <= nc; ++j) {
        double want = 0;
        for (i32 x = 1; x <= nf; ++x) {
          const double px = pm[static_cast<std::size_t>(x - 1) + static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(nf)];
          if (px == 0) continue;
          for (i32 y = 1; y <= nf; ++y)
            want += px * kf[static_cast<std::size_t>(x - 1) + static_cast<std::size_t>(y - 1) * static_cast<std::size_t>(nf)] *
                    pm[static_cast<std::size_t>(y - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nf)];
        }
        const double g = got[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nc)];
        worst = std::max(worst, std::fabs(g - want));
        big = std::max(big, std::fabs(want));
      }
    EXPECT_LT(worst, 1e-12 * big);
  }
}


// A run driven in-process to its end, ready for the count.
struct Finished {
  InProcess run;
  Finished(const InputParams& p, const std::string& domain) : run(p, domain) {
    run.start();
    while (run.pass()) {
    }
  }
  // What is wrong with the selected pairs as eigenvalues of their index of
  // the final mesh, by the test support's count (./output written with iout
  // 4 and read back); empty when nothing.
  std::string selected_problems() {
    DriverState& s = run.s;
    write_output(s);
    Output o;
    if (!read_output(read_file(run.dir().path() + "/output"), s.nev, s.nsel, 4, o))
      return "unreadable ./output";
    const FinalMesh f(o, s.nev);
    const EigenvalueCount count(f);
    std::string all;
    for (i32 k = 1; k <= s.nsel; ++k) all += index_problem(count, f, s.isel_v()(k), kCountGap);
    return all;
  }
};

// Two returned pairs whose vectors are near copies of one eigenvector both
// pass the quotient test and, below sigma, stand in for the eigenvalue that
// one of them replaced: the count alone matches (3 below sigma, 3 values),
// U^T M U does not.
TEST(CountGram, NearCopiesFailTheCheck) {
  Finished f(example_params(300, 4, {4}), example_file("lshape", "domain"));
  DriverState& s = f.run.s;
  const Mat<double> evec = s.evec_m();
  // u_2 = (u_1 + 1e-6 u_2) / its M-norm, with the value of u_1.
  std::vector<double> mu(static_cast<std::size_t>(s.nmax), 0.0);
  for (i32 i = 1; i <= s.nnode; ++i) evec(i, 2) = evec(i, 1) + 1e-6 * evec(i, 2);
  mprod(s, evec.col(2), mu.data());
  const double norm = std::sqrt(dot(s, evec.col(2), mu.data()));
  for (i32 i = 1; i <= s.nnode; ++i) evec(i, 2) /= norm;
  s.ritz(2) = s.ritz(1);
  EXPECT_EXIT(eigencount(s), ::testing::ExitedWithCode(4),
              "pairs 1 and 2 are not M-orthonormal with the returned pairs");
}

// An orthonormal mix of the mesh's eigenvectors 1, 3, 4 and 5 (the
// L-shape at nstop 300, eigenvector 2 left out), each value its vector's
// exact quotient: the quotients and U^T M U hold, the count matches (3
// eigenvalues below sigma, 3 values), and only U^T K U off the diagonal
// shows that the values are no Ritz values of their span.
TEST(CountGram, RotatedEigenvectorsFailTheCheck) {
  Finished f(example_params(300, 4, {4}), example_file("lshape", "domain"));
  DriverState& s = f.run.s;
  const i32 n = s.nfree;
  std::vector<double> k = free_block(n, s.freelist.data(), s.nnode, s.nedge, s.edgenode.data(),
                                     s.maxedge, s.adiag.data(), s.aedge.data());
  std::vector<double> m = free_block(n, s.freelist.data(), s.nnode, s.nedge, s.edgenode.data(),
                                     s.maxedge, s.mdiag.data(), s.medge.data());
  std::vector<double> lambda(static_cast<std::size_t>(n)), work(static_cast<std::size_t>(64 * n + 64));
  i32 info = 0;
  la::dsygv(1, 'V', 'U', n, k.data(), n, m.data(), n, lambda.data(), work.data(),
            static_cast<i32>(work.size()), info);
  ASSERT_EQ(info, 0);
  // An orthogonal mix of the four: the reflection I - 2 v v^T / v^T v, v
  // = (3, 2, 3, 3), which spreads eigenvector 5 over all four columns.
  const double v[4] = {3, 2, 3, 3};
  double q[4][4];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) q[r][c] = (r == c ? 1.0 : 0.0) - 2.0 * v[r] * v[c] / 31.0;
  const int modes[4] = {1, 3, 4, 5};
  const Mat<double> evec = s.evec_m();
  std::vector<double> ku(static_cast<std::size_t>(s.nmax)), mu(ku);
  std::vector<double> value;
  for (int j = 0; j < 4; ++j) {
    for (i32 i = 1; i <= s.nnode; ++i) evec(i, j + 1) = 0;
    for (i32 p = 1; p <= n; ++p) {
      double v = 0;
      for (int c = 0; c < 4; ++c)
        v += k[static_cast<std::size_t>(p - 1) + static_cast<std::size_t>(modes[c] - 1) * static_cast<std::size_t>(n)] * q[c][j];
      evec(s.freelist(p), j + 1) = v;
    }
    kprod(s, evec.col(j + 1), ku.data());
    mprod(s, evec.col(j + 1), mu.data());
    value.push_back(dot(s, evec.col(j + 1), ku.data()) / dot(s, evec.col(j + 1), mu.data()));
  }
  // Ascending, as the run returns them.
  std::vector<int> order = {0, 1, 2, 3};
  std::sort(order.begin(), order.end(), [&](int a, int b) { return value[static_cast<std::size_t>(a)] < value[static_cast<std::size_t>(b)]; });
  std::vector<double> cols(4 * static_cast<std::size_t>(s.nnode));
  for (int j = 0; j < 4; ++j)
    for (i32 i = 1; i <= s.nnode; ++i) cols[static_cast<std::size_t>(j) * static_cast<std::size_t>(s.nnode) + static_cast<std::size_t>(i - 1)] = evec(i, order[static_cast<std::size_t>(j)] + 1);
  for (int j = 0; j < 4; ++j) {
    for (i32 i = 1; i <= s.nnode; ++i) evec(i, j + 1) = cols[static_cast<std::size_t>(j) * static_cast<std::size_t>(s.nnode) + static_cast<std::size_t>(i - 1)];
    s.ritz(j + 1) = value[static_cast<std::size_t>(order[static_cast<std::size_t>(j)])];
  }
  // The mesh's 4th eigenvalue lies above the 4th value, its 3rd below
  // sigma: no count can see what is wrong.
  ASSERT_GT(lambda[3], s.ritz(4));
  ASSERT_LT(lambda[2], s.ritz(4) * (1 - kCountGap));
  EXPECT_EXIT(eigencount(s), ::testing::ExitedWithCode(4),
              "the final mesh has 3 eigenvalues below sigma = .*, the run returned 0 valid values "
              "there\noxlip: pairs 1, 2, 3 and 4 are no Ritz pairs of the final mesh: U\\^T K U "
              "has off-diagonal entries");
}

// The factorisation that a test puts in place of the count's: the real one
// for K - sigma M (order `plain`), a failure for the bordered matrix.
std::int32_t plain_order = 0;
Inertia bordered_fails(std::int32_t n, std::int64_t nz, std::int32_t* irn, std::int32_t* jcn, double* a) {
  if (n == plain_order) return inertia_ldlt(n, nz, irn, jcn, a);
  Inertia in;
  in.info = kInertiaNoMemory;
  return in;
}
Inertia always_fails(std::int32_t, std::int64_t, std::int32_t*, std::int32_t*, double*) {
  Inertia in;
  in.info = -10;
  return in;
}

// Near copies of one vector fail the run whatever the factorisation does:
// where it fails, the line names the pairs and the count not made, and the
// standard error the check that failed; status 4 all the same.
TEST(CountGram, FailedChecksAreReportedWhereTheCountIsNotMade) {
  Finished f(example_params(300, 4, {4}), example_file("lshape", "domain"));
  DriverState& s = f.run.s;
  const Mat<double> evec = s.evec_m();
  for (i32 i = 1; i <= s.nnode; ++i) evec(i, 2) = evec(i, 1);
  s.ritz(2) = s.ritz(1);
  CountSetup setup;
  setup.factorise = always_fails;
  EXPECT_EXIT(eigencount(s, setup), ::testing::ExitedWithCode(4),
              "pairs 1 and 2 are not M-orthonormal with the returned pairs");
  ::testing::internal::CaptureStdout();
  EXPECT_EXIT(eigencount(s, setup), ::testing::ExitedWithCode(4), "");
  // The child's standard output goes to the same capture.
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" eigenvalue count failed: pairs 1 and 2 fail the vector checks; the count "
                     "not made: the factorisation of K - sigma M on " +
                     std::to_string(s.nfree) + " free nodes stopped with code -10\n"),
            std::string::npos)
      << out;
}

// A second count that cannot be made says so, and that both causes
// remain: the sector's miss with the bordered factorisation failing.
TEST(CountSecond, NotMadeSaysBothCausesRemain) {
  InputParams p = case_params("sector-nev6");
  p.nstop = 600;
  Finished f(p, case_file("sector-nev6", "domain"));
  plain_order = f.run.s.nfree;
  CountSetup setup;
  setup.factorise = bordered_fails;
  EXPECT_EXIT(eigencount(f.run.s, setup), ::testing::ExitedWithCode(4),
              "the second count, which tells which, was not made: not enough memory to factorise "
              "the matrix of order " +
                  std::to_string(f.run.s.nfree + 6) +
                  " that borders K - sigma M with M U of 6 pairs, so both causes remain");
}

// The count on a level's space with a limit below the final mesh: the
// L-shape's pairs hold there, and the count checks.
TEST(CountLevel, LevelWithinALimitChecks) {
  Finished f(example_params(600, 4, {4}), example_file("lshape", "domain"));
  const DriverState& s = f.run.s;
  ASSERT_GE(s.nlev, 3);
  CountSetup setup;
  setup.limit = s.lvfree(s.nlev - 1);
  ::testing::internal::CaptureStdout();
  eigencount(f.run.s, setup);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            " eigenvalue count checked on level " + std::to_string(s.nlev - 1) + " (" +
                std::to_string(s.lvfree(s.nlev - 1)) + " free nodes)\n");
  EXPECT_EQ(f.selected_problems(), "");
}

// On a coarser level's space the eigenvalues lie above the final mesh's,
// so fewer of them below sigma than the returned values there is no fault:
// the L-shape's third eigenvalue, 19.7 on the final mesh, lies above sigma
// on a coarse level, and the count there checks.
TEST(CountLevel, FewerBelowSigmaOnALevelChecks) {
  Finished f(example_params(600, 3, {3}), example_file("lshape", "domain"));
  DriverState& s = f.run.s;
  const double sigma = s.ritz(3) * (1 - kCountGap);
  i32 level = 0;
  for (i32 l = s.nlev - 1; l >= 1 && level == 0; --l) {
    Shifted a = shifted_matrix(s, sigma, l);
    const Inertia in = inertia_ldlt(s.lvfree(l), static_cast<std::int64_t>(a.a.size()),
                                    a.irn.data(), a.jcn.data(), a.a.data());
    ASSERT_EQ(in.info, 0);
    if (in.negative < 2) level = l;
  }
  ASSERT_GT(level, 0) << "no level with fewer than 2 eigenvalues below sigma";
  ASSERT_LT(s.ritz(2), sigma);
  CountSetup setup;
  setup.limit = s.lvfree(level);
  ::testing::internal::CaptureStdout();
  eigencount(s, setup);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            " eigenvalue count checked on level " + std::to_string(level) + " (" +
                std::to_string(s.lvfree(level)) + " free nodes)\n");
}

struct LevelMiss {
  const char* name;
  const char* case_dir;
  long long nstop;
  i32 m;
  bool emulated;  // cheap enough under the emulator
};

void PrintTo(const LevelMiss& c, std::ostream* os) { *os << c.name; }

class CountLevelMiss : public ::testing::TestWithParam<LevelMiss> {};

// A reported miss seen on the level below the final mesh, and the test
// support's count of the final mesh has the m eigenvalues below sigma that
// the level showed.  The level of lshape-nev12 must have 8727 free nodes to
// see its miss (2474 do not), which takes two minutes under the emulator;
// the sector's of 744 does.
TEST_P(CountLevelMiss, LevelSeesTheMiss) {
  const LevelMiss c = GetParam();
  if (emulated() && !c.emulated) GTEST_SKIP() << "a final mesh of 26000 nodes under the emulator";
  InputParams p = case_params(c.case_dir);
  p.nstop = c.nstop;
  p.iout = 4;
  Finished f(p, case_file(c.case_dir, "domain"));
  DriverState& s = f.run.s;
  const i32 l = s.nlev - 1;
  CountSetup setup;
  setup.limit = s.lvfree(l);
  EXPECT_EXIT(eigencount(s, setup), ::testing::ExitedWithCode(4),
              "the space of level " + std::to_string(l) + " in the final mesh has " +
                  std::to_string(c.m) + " eigenvalues below sigma");
  write_output(s);
  Output o;
  ASSERT_TRUE(read_output(read_file(f.run.dir().path() + "/output"), s.nev, s.nsel, 4, o));
  const FinalMesh fm(o, s.nev);
  EXPECT_EQ(EigenvalueCount(fm).below(s.ritz(c.m) * (1 - kCountGap)), c.m);
}

INSTANTIATE_TEST_SUITE_P(Cases, CountLevelMiss,
                         ::testing::Values(LevelMiss{"lshape_nev12", "lshape-nev12", 9000, 12, false},
                                           LevelMiss{"sector_nev6", "sector-nev6", 1200, 6, true}),
                         [](const ::testing::TestParamInfo<LevelMiss>& i) {
                           return std::string(i.param.name);
                         });

struct Failure {
  const char* name;
  Factorisation factorise;
  const char* cause;  // the end of the line
};

void PrintTo(const Failure& c, std::ostream* os) { *os << c.name; }

class CountNotMade : public ::testing::TestWithParam<Failure> {};

// A factorisation that fails leaves the run unchecked and says so: the
// line with its cause, one line of advice, and the run goes on to status 0.
TEST_P(CountNotMade, SaysSoAndTheRunGoesOn) {
  const Failure c = GetParam();
  Finished f(example_params(300, 2, {2}), example_file("square", "domain"));
  CountSetup setup;
  setup.factorise = c.factorise;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  eigencount(f.run.s, setup);
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, " eigenvalue count not made: " + std::string(c.cause) + " K - sigma M on " +
                     std::to_string(f.run.s.nfree) + " free nodes" +
                     (std::string(c.name) == "singular" ? " stopped with code -10" : "") + "\n");
  EXPECT_EQ(lines_of(err).size(), 1u) << err;
  EXPECT_EQ(err.rfind("oxlip: nothing checked that the run missed no eigenvalue below lambda(2) (the returned pairs pass the vector checks); ", 0), 0u) << err;
  EXPECT_EQ(f.selected_problems(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Seams, CountNotMade,
    ::testing::Values(
        Failure{"no_memory", [](std::int32_t, std::int64_t, std::int32_t*, std::int32_t*, double*) {
                  Inertia in;
                  in.info = kInertiaNoMemory;
                  return in;
                }, "not enough memory to factorise"},
        Failure{"bad_alloc", [](std::int32_t, std::int64_t, std::int32_t*, std::int32_t*, double*) -> Inertia {
                  throw std::bad_alloc();
                }, "not enough memory to factorise"},
        Failure{"singular", [](std::int32_t, std::int64_t, std::int32_t*, std::int32_t*, double*) {
                  Inertia in;
                  in.info = -10;
                  return in;
                }, "the factorisation of"}),
    [](const ::testing::TestParamInfo<Failure>& i) { return std::string(i.param.name); });

// A factorisation that counts fewer eigenvalues below sigma than the run
// returned valid values there (the square's 2 below its third): no input
// can cause that, and the line says it is a computational fault.
TEST(CountFault, FewerThanReturnedIsAComputationalFault) {
  Finished f(example_params(300, 3, {3}), example_file("square", "domain"));
  CountSetup setup;
  setup.factorise = [](std::int32_t, std::int64_t, std::int32_t*, std::int32_t*, double*) {
    Inertia in;
    in.negative = 0;
    return in;
  };
  EXPECT_EXIT(eigencount(f.run.s, setup), ::testing::ExitedWithCode(4),
              "the final mesh has 0 eigenvalues below sigma = .*, the run returned 1 valid value "
              "there: fewer eigenvalues than values returned.*a computational fault");
}

// The real program with too little memory for the factorisation: the
// address space limited to 150000 KiB, within which the run itself needs
// 130000 and the count 175000 (count-memory, 113553 free nodes).  Run from
// a child of the test, whose exit status tells whether the run ended with
// status 0, the line that the count was not made, one line of advice and
// ./output.  Only the plain 64-bit program: the emulator and the sanitizer
// reserve far more address space of their own.
#if !defined(__SANITIZE_ADDRESS__)
int not_made_under_memory_limit() {
  const struct rlimit space = {150000ull << 10, 150000ull << 10};
  if (setrlimit(RLIMIT_AS, &space) != 0) return 3;
  const RunResult r = run_oxlip(case_file("count-memory", "input").c_str(),
                                case_file("count-memory", "domain").c_str());
  const auto tail = after_checks(r);
  const bool shown =
      !tail.empty() &&
      tail.back().rfind(" eigenvalue count not made: not enough memory to factorise K - sigma M on ",
                        0) == 0 &&
      lines_of(r.err).size() == 1 && r.has_output;
  std::fprintf(stderr, "status %d\n%s%s", r.status, r.out.c_str(), r.err.c_str());
  return r.status == 0 && shown ? 0 : 1;
}
#endif

TEST(CountRun, CountNotMadeUnderAMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
#else
  if (emulated()) GTEST_SKIP() << "the emulator reserves more address space than the limit";
  EXPECT_EXIT(std::exit(not_made_under_memory_limit()), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace oxlip::testing
