// Whole adaptive runs of the program, read back from ./output and checked
// against the discrete eigenproblem of the final mesh solved here, and the
// ways a run of the level loop ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "common/arrays.hpp"
#include "operators/operators.hpp"
#include "support/files.hpp"
#include "support/final_mesh.hpp"
#include "support/meshes.hpp"
#include "support/output.hpp"
#include "support/run.hpp"

namespace oxlip::testing {
namespace {

const double kPi2 = M_PI * M_PI;

// A starting domain and the three smallest eigenvalues of its continuous
// problem.
struct Domain {
  std::string text;
  std::vector<double> exact;
};

Domain domain(const std::string& name) {
  if (name == "square") return {example_file("square", "domain"), {2 * kPi2, 5 * kPi2, 5 * kPi2}};
  if (name == "lshape")
    return {example_file("lshape", "domain"), {9.6397238440219, 15.197251926, 2 * kPi2}};
  if (name == "disk")  // squares of the zeros of the Bessel functions J0, J1
    return {example_file("disk", "domain"), {5.783185962946784, 14.681970642123893, 14.681970642123893}};
  // The unit square with its bottom side natural: pi^2 (m^2 + (n - 1/2)^2).
  return {natural_square(100).domain_text(), {1.25 * kPi2, 3.25 * kPi2, 4.25 * kPi2}};
}

struct Case {
  const char* domain;
  int isolv, nblock, iest;
};
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.domain << " isolv " << c.isolv << " nblock " << c.nblock << " iest " << c.iest;
}

InputParams adaptive_params(const Case& c) {
  InputParams p;
  p.nstop = 300;
  p.nmax = 3000;
  p.maxlev = 40;
  p.nev = 3;
  p.nsel = 2;
  p.isel = {1, 3};
  p.theta = 0.5;
  p.iest = c.iest;
  p.isolv = c.isolv;
  p.iout = 4;
  p.nunif = 1;
  p.tolfac = 0.1;
  p.finfac = 0.1;
  p.maxpass = 4;
  p.nsweep0 = 2;
  p.nblock = c.nblock;
  p.iprev = 1;
  return p;
}

// The fields of a refined level's row in the table that the result file
// also holds.
struct Row {
  int nlev, nnode, nfree, nit;
  std::string lambda;
};

Row parse_row(const std::string& l) {
  return {std::stoi(l.substr(1, 5)), std::stoi(l.substr(9, 9)), std::stoi(l.substr(21, 9)),
          std::stoi(l.substr(48, 3)), l.substr(33, 12)};
}

std::string f12_9(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%12.9f", v);
  return b;
}

class AdaptiveRun : public ::testing::TestWithParam<Case> {};

TEST_P(AdaptiveRun, ResultsMatchTheDiscreteProblemOfTheFinalMesh) {
  const Case c = GetParam();
  const Domain d = domain(c.domain);
  const InputParams p = adaptive_params(c);
  const RunResult r = run_oxlip(p.text().c_str(), d.text.c_str());
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(r.err, "");
  Output o;
  ASSERT_TRUE(read_output(r.output, 3, 2, 4, o));
  ASSERT_GE(o.nlev, 3);
  EXPECT_GE(o.nnode, p.nstop);
  EXPECT_LT(o.lvnode[static_cast<std::size_t>(o.nlev) - 2], p.nstop);

  // Eigenpairs against the dense problem of the final mesh.
  const FinalMesh f(o, 3);
  const std::vector<double> lh = dense_eigenvalues(f);
  ASSERT_GE(lh.size(), 3u);
  Buf<double> kx(f.nnode);
  for (int i = 0; i < 3; ++i) {
    const double ritz = o.ritz[static_cast<std::size_t>(i)], disc = lh[static_cast<std::size_t>(i)];
    EXPECT_GE(ritz, disc * (1 - 1e-12)) << "ritz " << i + 1;
    const double* x = f.ev().col(i + 1);
    ap(x, kx.data(), f.adiag.data(), f.aedge.data(), f.edgenode.data(), f.nnode, f.nedge, f.nnode,
       f.nedge, f.dirlist.data(), f.ndir);
    double xkx = 0;
    for (i32 n = 1; n <= f.nnode; ++n) xkx += x[n - 1] * kx(n);
    EXPECT_NEAR(xkx / f.mass(x, x), ritz, 1e-12 * ritz) << "Rayleigh quotient " << i + 1;
    for (i32 k = 1; k <= f.ndir; ++k) EXPECT_EQ(x[f.dirlist(k) - 1], 0.0);
  }
  EXPECT_LT(f.mass_orthonormality_defect(), 1e-10);
  for (long long v : p.isel) {
    const auto i = static_cast<std::size_t>(v - 1);
    const double discretisation = lh[i] - d.exact[i];
    EXPECT_GT(discretisation, 0.0) << "pair " << v;
    EXPECT_LT(o.ritz[i] - lh[i], 0.01 * discretisation) << "pair " << v;
  }

  // History: tolerances from the estimates of the level before, residuals
  // within them where the level's test passed, the dense solves per level.
  const auto lines = lines_of(r.out);
  ASSERT_GE(lines.size(), static_cast<std::size_t>(o.nlev) + 5);
  for (std::size_t k = 1; k <= static_cast<std::size_t>(o.nlev) + 1; ++k)
    EXPECT_EQ(lines[k].size(), 84u) << lines[k];
  for (int l = 2; l <= o.nlev; ++l) {
    const auto L = static_cast<std::size_t>(l - 1);
    const Row row = parse_row(lines[L + 2]);
    EXPECT_TRUE(blank_led_times(lines[L + 2].substr(57), 3)) << lines[L + 2];
    EXPECT_EQ(row.nlev, l);
    EXPECT_EQ(row.nnode, o.lvnode[L]);
    EXPECT_EQ(row.nfree, o.lvfree[L]);
    EXPECT_EQ(o.lvstep[L] - o.lvstep[L - 1] - 1, row.nit) << "level " << l;
    EXPECT_EQ(row.lambda, f12_9(o.ritzhist[0][static_cast<std::size_t>(o.lvstep[L]) - 1]));
    const bool final_level = l == o.nlev && o.lvnode[L] > p.nstop;
    for (int k = 0; k < 2; ++k) {
      const double s = std::sqrt(static_cast<double>(o.lvfree[L - 1]) / o.lvfree[L]) * p.tolfac;
      const double t = std::sqrt(o.lvest[k][L - 1]) * s, cap = 10 / std::sqrt(o.lvnode[L]);
      EXPECT_DOUBLE_EQ(o.lvtol[k][L], std::isnan(t) || t > cap ? cap : t) << "level " << l;
      if (row.nit < 16) {
        EXPECT_FALSE(o.lvres[k][L] > o.lvtol[k][L] * (final_level ? p.finfac : 1.0))
            << "level " << l << " pair " << k + 1;
      }
    }
    if (c.nblock == 2) {
      for (int i = 0; i < 3; ++i)
        for (int s = o.lvstep[L - 1] + 1; s < o.lvstep[L]; ++s) {
          const auto& h = o.ritzhist[static_cast<std::size_t>(i)];
          EXPECT_LE(h[static_cast<std::size_t>(s)], h[static_cast<std::size_t>(s) - 1] * (1 + 1e-13))
              << "level " << l << " solve " << s + 1;
        }
    }
  }
  EXPECT_EQ(o.lvtol[0][0], 0.0);
  EXPECT_EQ(o.lvres[1][0], 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdaptiveRun,
    ::testing::Values(Case{"square", 1, 2, 1}, Case{"square", 2, 1, 4}, Case{"square", 2, 2, 3},
                      Case{"lshape", 1, 1, 2}, Case{"lshape", 2, 2, 5}, Case{"disk", 1, 2, 3},
                      Case{"disk", 2, 1, 5}, Case{"disk", 1, 1, 2}, Case{"natural", 1, 1, 4},
                      Case{"natural", 2, 2, 1}),
    [](const auto& info) {
      const Case& c = info.param;
      return std::string(c.domain) + "_isolv" + std::to_string(c.isolv) + "_nblock" +
             std::to_string(c.nblock) + "_iest" + std::to_string(c.iest);
    });

// A loop whose estimator marks nothing once the uniform levels are done
// ends after the first pass that added no node: a normal end with the
// levels solved so far and one line on standard error.
TEST(LoopEnds, StalledRefinementEndsNormally) {
  struct Case {
    long long iest;
    double theta;
    long long nunif;
    const char* theta_text;
    long long nsel;  // 0: no pair is estimated, so none marks an edge
  };
  for (const Case& c : {Case{0, 0.5, 1, "0.5", 2}, Case{7, 0.5, 0, "0.5", 2},
                        Case{4, 1.0, 0, "1", 2}, Case{4, 0.5, 1, "0.5", 0}}) {
    InputParams p = adaptive_params({"square", 1, 2, 4});
    p.nsel = c.nsel;
    if (c.nsel == 0) p.isel.clear();
    p.iest = c.iest;
    p.theta = c.theta;
    p.nunif = c.nunif;
    p.nstop = 3000;
    p.isolv = 2;  // without an estimate every level makes 16 updates: keep them cheap
    p.maxpass = 1;
    const std::string at = "iest " + std::to_string(c.iest) + " theta " + c.theta_text;
    const RunResult r = run_oxlip(p.text().c_str(), example_file("square", "domain").c_str());
    ASSERT_EQ(r.status, 0) << at << r.err;
    const auto err = lines_of(r.err);
    ASSERT_EQ(err.size(), 1u) << at << r.err;
    for (const std::string& part : {"iest = " + std::to_string(c.iest),
                                    std::string("theta = ") + c.theta_text,
                                    "nunif = " + std::to_string(c.nunif), std::string("nstop")})
      EXPECT_NE(err[0].find(part), std::string::npos) << at << ": " << err[0];
    EXPECT_EQ(err[0].find("nsel = 0") != std::string::npos, c.nsel == 0) << at << ": " << err[0];
    Output o;
    ASSERT_TRUE(read_output(r.output, 3, static_cast<int>(c.nsel), 4, o)) << at;
    const i32 nlev = 2 + static_cast<i32>(c.nunif);
    ASSERT_EQ(o.nlev, nlev) << at;
    EXPECT_EQ(o.lvnode[static_cast<std::size_t>(nlev) - 1], o.lvnode[static_cast<std::size_t>(nlev) - 2]);
    EXPECT_EQ(o.nnode, o.lvnode.back());
    const auto out = lines_of(r.out);
    ASSERT_EQ(out.size(), static_cast<std::size_t>(nlev) + 5 + (c.nsel > 0 ? 1 : 0)) << at << r.out;
    EXPECT_EQ(out[static_cast<std::size_t>(nlev) + 2].substr(0, 16), " total cpu time:");
    EXPECT_EQ(out[static_cast<std::size_t>(nlev) + 4], " all triangles checked");
    if (c.nsel > 0) {
      EXPECT_EQ(out.back(), " eigenvalue count checked") << at;
    }
  }
}

// ./domain of a mesh whose first refinement puts the new node of the arc
// 1-2, (0, -0.5), into the triangle 1-3-2 below it; node 3 = (0, y3) is the
// only free node.  With y3 = -0.5 the new node falls on node 3: children of
// zero area, and the middle child turned over.  With y3 = -1 it falls on
// the middle child's opposite side: that child has zero area, none turns.
// The whole mesh turned by `angle` radians about the origin puts it there
// only to rounding.
std::string degenerate_domain(double y3, double angle = 0) {
  const double c = std::cos(angle), s = std::sin(angle);
  std::vector<std::pair<double, double>> nodes = {{-1.5, 0}, {1.5, 0}, {0, y3}, {-1.5, -3}, {1.5, -3}};
  if (angle != 0)
    for (auto& n : nodes) n = {c * n.first - s * n.second, s * n.first + c * n.second};
  const double cx = angle != 0 ? -s * 2 : 0, cy = angle != 0 ? c * 2 : 2;
  return join_records(domain_records(
      nodes, {{1, 3, 2}, {1, 4, 3}, {3, 4, 5}, {3, 5, 2}},
      [](int a, int b) { return a == 1 && b == 2 ? 2 : (a == 1 && b == 4) || (a == 4 && b == 5) || (a == 2 && b == 5) ? 1 : 0; },
      {{2, cx, cy, 2.5}}));
}

// The degenerate exit on the first level pass: a normal end whose result
// file mixes the refined mesh with the one completed level, also when the
// records of the refined level would not fit, and the count not made.  A
// triangle turned over adds one line on standard error.
TEST(LoopEnds, DegenerateRefinementEndsWithTheLevelBefore) {
  struct Case {
    double y3;
    long long maxlev;
    double angle;
  };
  for (const Case& c : {Case{-0.5, 2, 0}, Case{-0.5, 1, 0}, Case{-1.0, 2, 0}, Case{-1.0, 1, 0},
                        Case{-1.0, 2, 0.3}}) {
    const double y3 = c.y3;
    const long long maxlev = c.maxlev;
    SCOPED_TRACE("y3 " + std::to_string(y3) + " maxlev " + std::to_string(maxlev) + " angle " +
                 std::to_string(c.angle));
    InputParams p = adaptive_params({"square", 1, 2, 4});
    p.nev = 1;
    p.nsel = 1;
    p.isel = {1};
    p.maxlev = maxlev;
    const RunResult r = run_oxlip(p.text().c_str(), degenerate_domain(y3, c.angle).c_str());
    ASSERT_EQ(r.status, 0) << "maxlev " << maxlev << r.err;
    // The count's line ends standard output, and standard error says
    // what would let the run be counted.
    const auto err = lines_of(r.err);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), "oxlip: nothing checked that the run missed no eigenvalue; an nstop of "
                          "at most 5, the nodes of level 1, ends the run on a solved level, which "
                          "is counted");
    if (y3 == -1.0) {
      EXPECT_EQ(err.size(), 1u) << r.err;
    } else {
      ASSERT_EQ(err.size(), 2u) << r.err;
      EXPECT_EQ(err[0].rfind("oxlip: the refinement to level 2 turned a triangle over: ", 0), 0u)
          << err[0];
      EXPECT_NE(err[0].find("next to curve 2 (centre (0, 2), radius 2.5); give curve 2 more "
                            "nodes in ./domain"),
                std::string::npos)
          << err[0];
    }
    const auto out = lines_of(r.out);
    ASSERT_EQ(out.size(), 8u) << r.out;
    EXPECT_EQ(out[3], " some triangles are numerically degenerated");
    EXPECT_EQ(out[4].substr(0, 16), " total cpu time:");
    EXPECT_EQ(out[7], " eigenvalue count not made: the refinement after level 1 made degenerated "
                      "triangles, and the mass matrix of level 1, which the pairs belong to, is "
                      "not kept");
    Output o;
    ASSERT_TRUE(read_output(r.output, 1, 1, 4, o));
    // The completed level ...
    EXPECT_EQ(o.nlev, 1);
    EXPECT_EQ(o.lvnode, std::vector<i32>{5});
    EXPECT_EQ(o.lvstep, std::vector<i32>{1});
    EXPECT_EQ(o.ritzhist[0], std::vector<double>{o.ritz[0]});
    // ... and the refined mesh: every edge bisected in edge order (1-3,
    // 1-2, 2-3, 1-4, 3-4, 3-5, 4-5, 2-5), 4 new Dirichlet and 4 new free
    // nodes, the prolongated block on it, no marks.
    EXPECT_EQ(o.nnode, 5 + 8);
    EXPECT_EQ(o.ntri, 16);
    EXPECT_EQ(o.ndir, 8);
    EXPECT_EQ(o.freelist, (std::vector<i32>{3, 6, 8, 10, 11}));
    const double centre = o.evec[0][2];
    for (i32 n = 6; n <= 13; ++n) {
      const bool free_node = std::count(o.freelist.begin(), o.freelist.end(), n) > 0;
      EXPECT_EQ(o.evec[0][static_cast<std::size_t>(n) - 1], free_node ? 0.5 * centre : 0.0) << "node " << n;
    }
    for (std::size_t e = 1; e < o.edflag.size(); e += 2) EXPECT_EQ(o.edflag[e], 0);
  }
}

// Counts beyond a capacity of ./input: status 3, one line on standard
// error naming the capacity and the parameter, no ./output.
TEST(LoopEnds, CapacityStops) {
  struct Case {
    const char* capacity;
    long long nmax, maxlev;
    double theta, tolfac;
    long long maxpass;
    const char* param;
  };
  const Case cases[] = {
      {"capacity maxlev = 3 levels", 3000, 3, 0.5, 0.1, 4, "raise maxlev in ./input"},
      // Slow growth: the stacked levels outgrow 6 nmax before a mesh outgrows nmax.
      {"capacity stknmax = 6*nmax = 2400 stacked nodes", 400, 40, 0.95, 0.1, 4, "raise nmax in ./input"},
      // 17 dense solves on every refined level: level 9 needs solve 136 of 135.
      {"capacity of the Ritz-value history, 15*maxlev = 135 dense solves, exceeded (level 9 "
       "needs dense solve 136 of the run: the history holds 15 per level, while a level with "
       "many updates uses up to 17)",
       3000, 9, 0.95, 0.0, 0, "raise maxlev in ./input"},
  };
  for (const Case& c : cases) {
    InputParams p = adaptive_params({"square", 1, 2, 4});
    p.nev = 2;
    p.nsel = 1;
    p.isel = {1};
    p.nstop = 100000;
    p.nunif = 0;
    p.nmax = c.nmax;
    p.maxlev = c.maxlev;
    p.theta = c.theta;
    p.tolfac = c.tolfac;
    p.maxpass = c.maxpass;
    const RunResult r = run_oxlip(p.text().c_str(), example_file("square", "domain").c_str());
    EXPECT_EQ(r.status, 3) << c.capacity << r.err;
    const auto err = lines_of(r.err);
    ASSERT_EQ(err.size(), 1u) << c.capacity << r.err;
    EXPECT_NE(err[0].find(c.capacity), std::string::npos) << err[0];
    EXPECT_NE(err[0].find(c.param), std::string::npos) << err[0];
    EXPECT_FALSE(r.has_output) << c.capacity;
    EXPECT_EQ(r.out.find("total cpu time"), std::string::npos) << c.capacity;
  }
}

// Natural conditions all round: no Dirichlet node, so the stiffness matrix
// of level 1, and with it the coarse solve of every V-cycle, is singular,
// and the smallest eigenvalue is 0 (the constants).  The run still ends
// normally with the eigenpairs of the final mesh.
TEST(NaturalOnly, SingularStiffnessStillGivesTheEigenpairs) {
  InputParams p = adaptive_params({"natural", 1, 2, 4});
  p.isel = {1, 2};
  const RunResult r = run_oxlip(p.text().c_str(), grid_square(100, 2, {0, 0, 0, 0}).domain_text().c_str());
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(r.err, "");
  Output o;
  ASSERT_TRUE(read_output(r.output, 3, 2, 4, o));
  EXPECT_GE(o.nnode, p.nstop);
  EXPECT_EQ(o.ndir, 0);
  const FinalMesh f(o, 3);
  const std::vector<double> lh = dense_eigenvalues(f);
  ASSERT_GE(lh.size(), 3u);
  EXPECT_NEAR(lh[0], 0.0, 1e-10);
  EXPECT_NEAR(o.ritz[0], 0.0, 1e-10);
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_GE(o.ritz[i], lh[i] * (1 - 1e-12));
    EXPECT_LT(o.ritz[i] - lh[i], 0.01 * (lh[i] - kPi2)) << "eigenvalue " << i + 1;
  }
  EXPECT_LT(f.mass_orthonormality_defect(), 1e-10);
}

}  // namespace
}  // namespace oxlip::testing
