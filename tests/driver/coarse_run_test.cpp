// Runs that end on the coarse level: the table, the result file and the
// stops, checked against the dense problem solved again here.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "common/arrays.hpp"
#include "driver/io/console.hpp"
#include "estimators/estimators.hpp"
#include "support/files.hpp"
#include "support/final_mesh.hpp"
#include "support/output.hpp"
#include "support/run.hpp"

namespace oxlip::testing {
namespace {

// Parameters of a run that stops on the coarse level.
InputParams coarse_params(int iest = 4, int iout = 4) {
  InputParams p;
  p.nstop = 1;
  p.nmax = 2000;
  p.nev = 3;
  p.nsel = 2;
  p.isel = {1, 3};
  p.iest = iest;
  p.iout = iout;
  return p;
}

struct Example {
  const char* name;
  i32 nnode, nfree;  // of level 1
};
void PrintTo(const Example& e, std::ostream* os) { *os << e.name; }

class CoarseRun : public ::testing::TestWithParam<Example> {};

TEST_P(CoarseRun, TableAndResultFileDescribeLevelOne) {
  const Example ex = GetParam();
  const InputParams p = coarse_params();
  const std::string domain = example_file(ex.name, "domain");
  const RunResult r = run_oxlip(p.text().c_str(), domain.c_str());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(r.has_output);
  Output o;
  ASSERT_TRUE(read_output(r.output, 3, 2, 4, o));

  // Level 1 after the initial uniform refinements.
  EXPECT_EQ(o.nlev, 1);
  EXPECT_EQ(o.nnode, ex.nnode);
  EXPECT_EQ(o.nnode - o.ndir, ex.nfree);
  EXPECT_EQ(o.lvnode, std::vector<i32>{ex.nnode});
  EXPECT_EQ(o.lvfree, std::vector<i32>{ex.nfree});
  EXPECT_EQ(o.lvstep, std::vector<i32>{1});
  for (i32 t = 0; t < o.ntri; ++t) EXPECT_EQ(o.trflag[2 * t + 1], 1);  // generations reset

  // Standard output, line by line.
  const auto lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 7u) << r.out;
  EXPECT_EQ(lines[0], " program started");
  EXPECT_EQ(lines[1], line_header());
  ASSERT_EQ(lines[2].size(), 84u);
  EXPECT_EQ(lines[2].substr(0, 66), line_first_row(1, ex.nnode, ex.nfree, o.ritz[0], 0, 0).substr(0, 66));
  EXPECT_TRUE(blank_led_times(lines[2].substr(66), 2)) << lines[2];
  EXPECT_EQ(lines[3].size(), 26u);
  EXPECT_EQ(lines[3].substr(0, 16), " total cpu time:");
  EXPECT_TRUE(blank_led_times(lines[3].substr(16), 1)) << lines[3];
  EXPECT_EQ(lines[4], " all edges checked");
  EXPECT_EQ(lines[5], " all triangles checked");
  EXPECT_EQ(lines[6], " eigenvalue count checked");

  // Eigenvalues: ascending, those of the dense problem, the history row 1.
  const FinalMesh f(o, 3);
  const auto w = dense_eigenvalues(f);
  ASSERT_EQ(w.size(), static_cast<std::size_t>(f.nfree));
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(o.ritz[i], w[static_cast<std::size_t>(i)], 1e-10 * w[static_cast<std::size_t>(i)]);
    EXPECT_EQ(o.ritzhist[i], std::vector<double>{o.ritz[i]});
    if (i > 0) {
      EXPECT_LE(o.ritz[i - 1], o.ritz[i]);
    }
  }

  // Eigenvectors: mass-orthonormal, zero at the Dirichlet nodes.
  for (int i = 0; i < 3; ++i) {
    for (i32 d : o.dirlist) EXPECT_EQ(o.evec[i][d - 1], 0.0);
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(f.mass(o.evec[i].data(), o.evec[j].data()), i == j ? 1.0 : 0.0, 1e-10);
  }

  // Level 1 reports no tolerance and no residual.
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(o.lvtol[k][0], 0.0);
    EXPECT_EQ(o.lvres[k][0], 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, CoarseRun,
                         ::testing::Values(Example{"square", 25, 9}, Example{"lshape", 21, 5},
                                           Example{"disk", 19, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

// The check of the time columns above and in the adaptive runs.
TEST(CoarseRun, TimeColumnsCheckTakesOnlyBlankLedTwoDecimalNumbers) {
  EXPECT_TRUE(blank_led_times("     0.25     0.05", 2));
  EXPECT_TRUE(blank_led_times(" 1234567.89", 1));
  for (const char* bad : {"     0.25", "0.25", "     .25", "     0.2", "     0.250", "     0.25 ",
                          "     0,25", "     0.2x"})
    EXPECT_FALSE(blank_led_times(bad, bad == std::string("     0.25") ? 2 : 1)) << bad;
}

// est and the marks are what the chosen estimator computes on level 1.
TEST(CoarseRun, EstimatesAndMarksComeFromTheChosenEstimator) {
  const std::string domain = example_file("disk", "domain");
  for (int iest = 0; iest <= 6; ++iest) {
    const RunResult r = run_oxlip(coarse_params(iest).text().c_str(), domain.c_str());
    ASSERT_EQ(r.status, 0) << r.err;
    Output o;
    ASSERT_TRUE(read_output(r.output, 3, 2, 4, o));
    const FinalMesh f(o, 3);
    Buf<i32> marks(extent(f.nedge, 2));
    for (i32 e = 1; e <= f.nedge; ++e) marks.mat(f.nedge)(e, 1) = f.edflag.mat(f.nedge)(e, 1);
    const i32 isel[2] = {1, 3}, nsel = 2, nev = 3;
    const double theta = 0.5;
    double est[3] = {0, 0, 0};
    using Est18 = decltype(&triest1);
    const Est18 bubble[] = {triest1, triest2, triest3};
    if (iest >= 1 && iest <= 3)
      bubble[iest - 1](f.triedge.data(), f.edgenode.data(), marks.data(), f.xnode.data(),
                       f.ynode.data(), f.nnode, f.nedge, f.ntri, f.nnode, f.nedge, f.ntri,
                       f.ritz.data(), f.evec.data(), nev, isel, nsel, theta, est);
    else if (iest == 4 || iest == 5)
      (iest == 4 ? triest4 : triest5)(f.triedge.data(), f.edgenode.data(), marks.data(),
                                      f.xnode.data(), f.ynode.data(), f.nnode, f.nedge, f.ntri,
                                      f.nnode, f.nedge, f.ntri, f.ritz.data(), f.evec.data(),
                                      nev, isel, nsel, theta, est, f.dirlist.data(), f.ndir);
    for (int k = 0; k < 2; ++k) EXPECT_DOUBLE_EQ(o.lvest[k][0], est[k]) << "iest " << iest;
    if (iest >= 1 && iest <= 5) {
      EXPECT_GT(est[0], 0.0);
    }
    for (i32 e = 1; e <= f.nedge; ++e)
      EXPECT_EQ(f.edflag.mat(f.nedge)(e, 2), marks.mat(f.nedge)(e, 2)) << "iest " << iest;
  }
}

// The generations that ./domain lists are replaced by 1, also before the
// uniform refinements, whose red splits would count up from them.
TEST(CoarseRun, GenerationsOfTheDomainAreNotUsed) {
  auto recs = lines_of(example_file("square", "domain"));
  recs[recs.size() - 2] = i10(0) + i10(2147483647);
  recs[recs.size() - 1] = i10(0) + i10(-5);
  const RunResult r = run_oxlip(coarse_params().text().c_str(), join_records(recs).c_str());
  ASSERT_EQ(r.status, 0) << r.err;
  Output o;
  ASSERT_TRUE(read_output(r.output, 3, 2, 4, o));
  for (i32 t = 0; t < o.ntri; ++t) EXPECT_EQ(o.trflag[2 * t + 1], 1);
}

// Record counts follow iout; a later, shorter file leaves nothing of an
// earlier, longer one.
TEST(ResultFile, RecordsFollowIoutAndReplaceTheOldFile) {
  TempDir dir;
  dir.write("domain", example_file("square", "domain"));
  std::size_t prev_size = 0;
  for (int iout : {4, 3, 2, 1, 0}) {
    dir.write("input", coarse_params(4, iout).text());
    const RunResult r = run_oxlip(dir);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_GE(r.output.size(), 28u);
    EXPECT_EQ(r.output.substr(0, 4), std::string("\x14\0\0\0", 4));
    EXPECT_EQ(r.output.substr(24, 4), std::string("\x14\0\0\0", 4));
    Output o;
    ASSERT_TRUE(read_output(r.output, 3, 2, iout, o)) << "iout " << iout;
    const std::size_t nfree = static_cast<std::size_t>(o.nnode - o.ndir);
    std::size_t want = 1 + 3 + 2 * 1 + 3 * 1 + 2 * 1;
    if (iout >= 2) want += o.ntri + o.nedge + o.nnode + 3 * o.nnode + o.ndir;
    if (iout >= 3) want += o.ntri;
    if (iout >= 4) want += nfree + o.nedge;
    EXPECT_EQ(o.records, want) << "iout " << iout;
    if (prev_size != 0) {
      EXPECT_LE(r.output.size(), prev_size);
    }
    prev_size = r.output.size();
  }
}

TEST(ResultFile, NoSelectedPairLeavesGroupSixEmpty) {
  InputParams p = coarse_params(4, 0);
  p.nsel = 0;
  p.isel = {};
  const RunResult r = run_oxlip(p.text().c_str(), example_file("disk", "domain").c_str());
  ASSERT_EQ(r.status, 0) << r.err;
  Output o;
  ASSERT_TRUE(read_output(r.output, 3, 0, 0, o));
  EXPECT_EQ(o.records, 1u + 3 + 2 + 3);
}

TEST(ResultFile, UnwritableOutputEndsWithStatusTwo) {
  TempDir dir;
  dir.write("input", coarse_params().text());
  dir.write("domain", example_file("square", "domain"));
  ASSERT_EQ(::system(("mkdir '" + dir.path() + "/output'").c_str()), 0);
  const RunResult r = run_oxlip(dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.compare(0, 17, "oxlip: ./output: "), 0) << r.err;
}

// A zero-area triangle in the coarse mesh stops the run before anything is
// written, even when it has no free node.
TEST(CoarseStops, DegenerateCoarseMeshExitsOne) {
  // Four triangles around node 5, which lies on the side 1-2.
  const auto recs = domain_records({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 0}, {0.5, 0.5}},
                                   {{6, 1, 5}, {6, 5, 2}, {6, 2, 3}, {6, 3, 4}, {6, 4, 1}, {5, 1, 2}},
                                   [](int a, int b) { return (a == 3 && b == 4) ? 1 : 0; });
  InputParams p = coarse_params();
  p.nev = 2;
  p.isel = {1, 2};
  const RunResult r = run_oxlip(p.text().c_str(), join_records(recs).c_str());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, " program started\n some triangles are degenerated\n");
  EXPECT_FALSE(r.has_output);
}

// The disk with one coordinate left blank, read as 0: a corner lands on the
// segment between two others up to the rounded cosine of ./domain, and the
// first uniform refinement makes a child of zero area to rounding.
TEST(CoarseStops, CoarseTriangleFlatToRoundingExitsOne) {
  TempDir dir;
  dir.write("input", case_file("coarse-flat-triangle", "input"));
  dir.write("domain", case_file("coarse-flat-triangle", "domain"));
  const RunResult r = run_oxlip(dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, " program started\n some triangles are degenerated\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"domain", "input"}));
}

TEST(CoarseStops, MoreThan350FreeNodesIsACapacityStop) {
  InputParams p = coarse_params();
  const RunResult r = run_oxlip(p.text().c_str(), join_records(grid_square_records(20)).c_str());
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, " program started\n");
  EXPECT_NE(r.err.find("350 free nodes of level 1"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("361 free nodes"), std::string::npos) << r.err;
  EXPECT_FALSE(r.has_output);
}

TEST(CoarseStops, InitialRefinementBeyondNmaxIsACapacityStop) {
  InputParams p = coarse_params();
  p.nmax = 20;  // the square needs 25 nodes for three free ones
  const RunResult r = run_oxlip(p.text().c_str(), example_file("square", "domain").c_str());
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("raise nmax in ./input"), std::string::npos) << r.err;
  EXPECT_FALSE(r.has_output);
}

}  // namespace
}  // namespace oxlip::testing
