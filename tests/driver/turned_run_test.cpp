// Meshes that fold over a circle: a refinement that turns a triangle over
// stops the run on the coarse level and ends the level loop later, with a
// line on standard error; meshes fine enough on their circles run on, in
// either turn of the coarse triangles.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/arrays.hpp"
#include "common/vertices.hpp"
#include "support/files.hpp"
#include "support/final_mesh.hpp"
#include "support/output.hpp"
#include "support/run.hpp"

namespace oxlip::testing {
namespace {

// lambda(1) of the annulus 0.5 < r < 1 with Dirichlet conditions: k^2 for
// the first root k of J0(k/2) Y0(k) - J0(k) Y0(k/2).
const double kAnnulus = 39.013288499002854;

// ./input of the annulus as it was reported, with its nev selected pairs.
InputParams reported_params(long long nev = 6) {
  InputParams p;
  p.nstop = 5000;
  p.nmax = 25000;
  p.maxlev = 400;
  p.nev = nev;
  p.nsel = nev;
  p.isel.clear();
  for (long long k = 1; k <= nev; ++k) p.isel.push_back(k);
  p.theta = 0.5;
  p.iest = 4;
  p.isolv = 1;
  p.iout = 4;
  p.nunif = 1;
  p.tolfac = 0.1;
  p.finfac = 0.1;
  p.maxpass = 5;
  p.nsweep0 = 2;
  p.nblock = 2;
  p.iprev = 1;
  return p;
}

// Turns of the triangles of a final mesh (P, Q, R as the tables give
// them): how many turn counterclockwise and how many clockwise.
struct Turns {
  int ccw = 0, cw = 0;
};

Turns turns(const FinalMesh& f) {
  Turns n;
  for (i32 t = 1; t <= f.ntri; ++t) {
    const TriangleVertices v = triangle_vertices(f.en(), f.te()(t, 1), f.te()(t, 2), f.te()(t, 3));
    const i32 p = v.end1, q = v.shared, r = v.end2;
    const double d = (f.xnode(q) - f.xnode(p)) * (f.ynode(r) - f.ynode(p)) -
                     (f.ynode(q) - f.ynode(p)) * (f.xnode(r) - f.xnode(p));
    (d > 0 ? n.ccw : n.cw) += 1;
  }
  return n;
}

bool starts_with(const std::string& s, const std::string& head) { return s.rfind(head, 0) == 0; }

const std::string kInnerCurve =
    "next to curve 3 (centre (0, 0), radius 0.5); give curve 3 more nodes in ./domain";

// The annulus as reported, 3 nodes on each circle: its initial uniform
// refinement moves the new node of each inner chord a quarter of the
// radius onto the circle, beyond the opposite side of its child, before
// any eigenproblem is solved.
TEST(TurnedTriangles, ReportedAnnulusStopsOnTheCoarseLevel) {
  const RunResult r = run_oxlip(reported_params().text().c_str(),
                                join_records(annulus_records(3)).c_str());
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, " program started\n some triangles are degenerated\n");
  const auto err = lines_of(r.err);
  ASSERT_EQ(err.size(), 1u) << r.err;
  EXPECT_TRUE(starts_with(err[0], "oxlip: the refinement to level 1 (uniform refinement 1 of "
                                  "./domain) turned a triangle over: triangles "))
      << err[0];
  EXPECT_NE(err[0].find(kInnerCurve), std::string::npos) << err[0];
  EXPECT_FALSE(r.has_output);
}

// ./domain with its coordinates and circles multiplied by `factor`.
std::string scaled(const std::string& domain, double factor) {
  std::vector<std::string> recs = lines_of(domain);
  const auto count = [&](std::size_t k) { return std::stoi(recs[k]); };
  const auto nnode = static_cast<std::size_t>(count(0)), nfree = static_cast<std::size_t>(count(3)),
             ncurve = static_cast<std::size_t>(count(4));
  for (std::size_t k = 5; k < 5 + 2 * nnode; ++k) recs[k] = e25(factor * std::stod(recs[k]));
  const std::size_t circles = 5 + 2 * nnode + nfree + ncurve;
  for (std::size_t k = circles; k < circles + ncurve; ++k) {
    std::string rec;
    for (std::size_t f = 0; f < 3; ++f) rec += e25(factor * std::stod(recs[k].substr(25 * f, 25)));
    recs[k] = rec;
  }
  return join_records(recs);
}

// The reported annulus scaled by 1e-100 and 1e100, where a product of two
// squared lengths underflows and overflows: the same triangles turn over on
// the coarse level, at the same edge.
TEST(TurnedTriangles, ScaledAnnulusStopsOnTheCoarseLevelAsAtScale1) {
  InputParams p = reported_params();
  // Beyond level 1 the tolerances, which are absolute, do not suit these
  // lengths: a run that got there would be long.
  p.nstop = 50;
  const std::string domain = join_records(annulus_records(3));
  const RunResult one = run_oxlip(p.text().c_str(), domain.c_str());
  ASSERT_EQ(one.status, 1) << one.err;
  // The line up to the curve's circle, whose figures scale.
  const std::string head = one.err.substr(0, one.err.find(", next to curve 3"));
  ASSERT_NE(head.find("turned a triangle over"), std::string::npos) << one.err;
  for (const double factor : {1e-100, 1e100}) {
    SCOPED_TRACE("scale " + std::to_string(std::log10(factor)));
    const RunResult r = run_oxlip(p.text().c_str(), scaled(domain, factor).c_str());
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out, one.out);
    EXPECT_EQ(r.err.substr(0, head.size() + 17), head + ", next to curve 3") << r.err;
    EXPECT_FALSE(r.has_output);
  }
}

// The same annulus with a ring of 3 free nodes at r = 0.75 carries the
// nev = 3 free nodes without an initial refinement; the adaptive levels
// then come closer to the inner circle until one of them turns a triangle.
// The run ends there as after a triangle of zero area, with the levels
// before it; run to the last of those, it ends normally on a mesh whose
// triangles all keep the turn of ./domain.
TEST(TurnedTriangles, LevelLoopEndsAtTheFirstTurnedLevel) {
  InputParams p = reported_params(3);
  p.nunif = 0;
  const std::string domain = join_records(annulus_records(3, 0.75));
  const RunResult r = run_oxlip(p.text().c_str(), domain.c_str());
  ASSERT_EQ(r.status, 0) << r.err;
  Output o;
  ASSERT_TRUE(read_output(r.output, 3, 3, 4, o));
  ASSERT_GE(o.nlev, 3) << "the levels before the turned one";
  const auto out = lines_of(r.out);
  ASSERT_EQ(out.size(), static_cast<std::size_t>(o.nlev) + 7) << r.out;
  EXPECT_EQ(out[static_cast<std::size_t>(o.nlev) + 2],
            " some triangles are numerically degenerated");
  EXPECT_EQ(out[static_cast<std::size_t>(o.nlev) + 5], " all triangles checked");
  EXPECT_TRUE(starts_with(out.back(), " eigenvalue count not made: the refinement after level "))
      << out.back();
  const auto err = lines_of(r.err);
  ASSERT_EQ(err.size(), 2u) << r.err;
  EXPECT_TRUE(starts_with(err[0], "oxlip: the refinement to level " + std::to_string(o.nlev + 1) +
                                      " turned a triangle over: triangles "))
      << err[0];
  EXPECT_NE(err[0].find(kInnerCurve), std::string::npos) << err[0];
  // ./output holds the refined mesh: some of its triangles turned over.
  const Turns folded = turns(FinalMesh(o, 3));
  EXPECT_GT(folded.cw, 0);
  EXPECT_GT(folded.ccw, 0);

  p.nstop = o.lvnode.back();
  const RunResult before = run_oxlip(p.text().c_str(), domain.c_str());
  ASSERT_EQ(before.status, 0) << before.err;
  EXPECT_EQ(before.err, "");
  Output b;
  ASSERT_TRUE(read_output(before.output, 3, 3, 4, b));
  EXPECT_EQ(b.lvnode, o.lvnode);
  EXPECT_EQ(b.ritz, o.ritz);
  const Turns sound = turns(FinalMesh(b, 3));
  EXPECT_EQ(sound.ccw, 0);
  EXPECT_EQ(sound.cw, b.ntri);
}

// With 6 nodes on each circle the annulus runs to nstop, and lambda(1)
// lies within the discretisation error of its final mesh.
TEST(TurnedTriangles, SixNodesPerCircleRunToNstop) {
  InputParams p = reported_params();
  p.nstop = 600;
  p.nmax = 5000;
  const RunResult r =
      run_oxlip(p.text().c_str(), join_records(annulus_records(6)).c_str());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  Output o;
  ASSERT_TRUE(read_output(r.output, 6, 6, 4, o));
  EXPECT_GE(o.nnode, p.nstop);
  const FinalMesh f(o, 6);
  EXPECT_EQ(turns(f).ccw, 0);
  const std::vector<double> lh = dense_eigenvalues(f);
  ASSERT_GE(lh.size(), 1u);
  const double discretisation = std::fabs(lh[0] - kAnnulus);
  EXPECT_GT(discretisation, 0.0);
  EXPECT_GE(o.ritz[0], lh[0] * (1 - 1e-12));
  EXPECT_LT(o.ritz[0] - lh[0], 0.01 * discretisation);
}

// ./domain with the triangle records of `domain` given the other way
// round: edges 1 and 2 of every regular triangle swapped, which swaps P
// and R and so reverses the turn of P, Q, R.
std::string reversed(const std::string& domain) {
  std::vector<std::string> recs = lines_of(domain);
  const auto count = [&](std::size_t k) { return std::stoi(recs[k]); };
  const int nnode = count(0), nedge = count(1), ntri = count(2), nfree = count(3),
            ncurve = count(4);
  const std::size_t tri0 =
      5 + 2 * static_cast<std::size_t>(nnode) + static_cast<std::size_t>(nfree) +
      2 * static_cast<std::size_t>(ncurve) + 2 * static_cast<std::size_t>(nedge);
  for (std::size_t t = 0; t < static_cast<std::size_t>(ntri); ++t) {
    EXPECT_EQ(std::stoi(recs[tri0 + static_cast<std::size_t>(ntri) + t].substr(0, 10)), 0);
    std::string& rec = recs[tri0 + t];
    rec = rec.substr(10, 10) + rec.substr(0, 10) + rec.substr(20);
  }
  return join_records(recs);
}

// A coarse mesh given in either turn passes the test and gives the same
// eigenvalues on the same meshes: two uniform levels after the coarse one,
// the level loop ending after the second.
TEST(TurnedTriangles, EitherTurnOfTheCoarseMeshGivesTheSameEigenvalues) {
  struct Case {
    const char* name;
    std::string domain;
  };
  const Case cases[] = {{"annulus 6", join_records(annulus_records(6))},
                        {"disk", example_file("disk", "domain")},
                        {"lshape", example_file("lshape", "domain")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputParams p = reported_params(4);
    p.nmax = 20000;
    // Level 1 alone first: its counts give the nodes of level 3.
    p.nstop = 1;
    const RunResult coarse = run_oxlip(p.text().c_str(), c.domain.c_str());
    ASSERT_EQ(coarse.status, 0) << coarse.err;
    Output o1;
    ASSERT_TRUE(read_output(coarse.output, 4, 4, 4, o1));
    const i32 nodes2 = o1.nnode + o1.nedge, edges2 = 2 * o1.nedge + 3 * o1.ntri;
    p.nstop = nodes2 + edges2;
    p.nunif = 2;
    std::vector<Output> runs;
    for (const std::string& domain : {c.domain, reversed(c.domain)}) {
      const RunResult r = run_oxlip(p.text().c_str(), domain.c_str());
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      runs.emplace_back();
      ASSERT_TRUE(read_output(r.output, 4, 4, 4, runs.back()));
    }
    const Output &a = runs[0], &b = runs[1];
    ASSERT_EQ(a.nlev, 3);
    EXPECT_EQ(a.lvnode, b.lvnode);
    EXPECT_EQ(a.nnode, p.nstop);
    // Opposite turns, each the same for every triangle.
    const Turns ta = turns(FinalMesh(a, 4)), tb = turns(FinalMesh(b, 4));
    EXPECT_EQ(ta.ccw, tb.cw);
    EXPECT_EQ(ta.cw, tb.ccw);
    EXPECT_EQ(ta.ccw * ta.cw, 0);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(a.ritzhist[i][0], b.ritzhist[i][0], 1e-12 * a.ritzhist[i][0]) << "level 1";
      EXPECT_NEAR(a.ritz[i], b.ritz[i], 1e-9 * a.ritz[i]) << "level 3, eigenvalue " << i + 1;
    }
  }
}

}  // namespace
}  // namespace oxlip::testing
