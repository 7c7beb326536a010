// Whole runs on meshes with a part that has no Dirichlet node: the
// stiffness on the free nodes is singular there, the smallest eigenvalue is
// 0 with the part's constant as eigenfunction.  That pair converges and
// passes its test like any other, the rest match the discrete problem of
// the final mesh, and the levels cost about what they cost with Dirichlet
// sides.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/cases.hpp"
#include "support/files.hpp"
#include "support/final_mesh.hpp"
#include "support/meshes.hpp"
#include "support/output.hpp"
#include "support/run.hpp"
#include "support/sturm.hpp"

namespace oxlip::testing {
namespace {

const double kPi2 = M_PI * M_PI;

// The unit square on 4 x 4 cells with every side natural: pi^2 (m^2 + n^2).
std::string natural_square_domain() { return grid_square(50, 4, {0, 0, 0, 0}).domain_text(); }

// The unit disk from a centre node and six nodes on its circle, all of it
// natural (curve -2): the squares of the zeros of J1', J1', J2', J2'.  The
// next, of J0', lies close to those of J3', which would slow down the last
// pair of a block of six on any such disk, Dirichlet or natural.
std::string natural_disk_domain() {
  std::vector<std::pair<double, double>> nodes = {{0.0, 0.0}};
  std::vector<std::array<int, 3>> tris;
  for (int k = 0; k < 6; ++k) {
    nodes.emplace_back(std::cos(M_PI * k / 3), std::sin(M_PI * k / 3));
    tris.push_back({1, 2 + k, 2 + (k + 1) % 6});
  }
  auto marker = [](int a, int b) { return a > 1 && b > 1 ? -2 : 0; };
  return join_records(domain_records(nodes, tris, marker, {{-2, 0, 0, 1}}));
}

const std::vector<double> kSquare = {0, kPi2, kPi2, 2 * kPi2, 4 * kPi2, 4 * kPi2};
const double kJ1 = 1.8411837813406593, kJ2 = 3.0542369282271403;
const std::vector<double> kDisk = {0, kJ1 * kJ1, kJ1 * kJ1, kJ2 * kJ2, kJ2 * kJ2};

// Every pair selected, so that every pair is tested; iout 2, nblock 2 and
// iprev 1 as InputParams has them.
InputParams natural_params(int nev, long long nstop) {
  InputParams p;
  p.nstop = nstop;
  p.nmax = 40 * nstop;
  p.maxlev = 60;
  p.nev = nev;
  p.nsel = nev;
  p.isel.clear();
  for (int i = 1; i <= nev; ++i) p.isel.push_back(i);
  p.nunif = 1;
  p.maxpass = 5;
  return p;
}

// Runs oxlip and checks what every such run must show: status 0; lambda(1)
// 0 to rounding, in ./output and as 0.000000000 in every row of the
// table; every other value that of its index of the final mesh (a dense
// solve here) to 1 % of the mesh's discretisation error, which is
// positive; at most 8 Rayleigh-Ritz updates per refined level on average.
// A Ritz value lies above the mesh's eigenvalue of its index; the dense
// solve finds that eigenvalue only to the rounding unit times the largest
// eigenvalue of the mesh, about 1e-12 of the smallest nonzero ones here.
void check_run(const InputParams& p, const std::string& domain, const std::vector<double>& exact,
               bool all_natural) {
  const int nev = static_cast<int>(p.nev);
  const RunResult r = run_oxlip(p.text().c_str(), domain.c_str());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  Output o;
  ASSERT_TRUE(read_output(r.output, nev, nev, 2, o));
  ASSERT_GE(o.nlev, 3);
  if (all_natural) {
    EXPECT_EQ(o.ndir, 0);
  }

  const auto n = static_cast<std::size_t>(nev);
  EXPECT_LE(std::fabs(o.ritz[0]), 1e-10 * o.ritz[n - 1]);
  const FinalMesh f(o, nev);
  const std::vector<double> lh = dense_eigenvalues(f);
  ASSERT_GE(lh.size(), n);
  for (std::size_t i = 1; i < n; ++i) {
    const double discretisation = lh[i] - exact[i];
    EXPECT_GT(discretisation, 0.0) << "pair " << i + 1;
    EXPECT_GE(o.ritz[i], lh[i] - 1e-11 * lh[n - 1]) << "pair " << i + 1;
    EXPECT_LT(o.ritz[i] - lh[i], 0.01 * discretisation) << "pair " << i + 1;
  }

  int updates = 0;
  for (std::size_t l = 1; l < static_cast<std::size_t>(o.nlev); ++l)
    updates += o.lvstep[l] - o.lvstep[l - 1] - 1;
  EXPECT_LE(updates, 8 * (o.nlev - 1)) << o.nlev << " levels";

  const auto lines = lines_of(r.out);
  ASSERT_GE(lines.size(), static_cast<std::size_t>(o.nlev) + 2);
  for (std::size_t k = 2; k < static_cast<std::size_t>(o.nlev) + 2; ++k)
    EXPECT_EQ(lines[k].substr(33, 12), " 0.000000000") << lines[k];
}

struct Case {
  const char* domain;
  int iest, isolv;
  double theta;
};
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.domain << ", iest " << c.iest << ", isolv " << c.isolv << ", theta " << c.theta;
}

class NaturalRun : public ::testing::TestWithParam<Case> {};

TEST_P(NaturalRun, ZeroPairConvergesAndTheRestMatchTheFinalMesh) {
  const Case c = GetParam();
  const bool square = std::string(c.domain) == "square";
  // Under the emulator the dense solves of the final meshes set the time.
  InputParams p = natural_params(square ? 6 : 5, emulated() ? (square ? 150 : 100) : 400);
  p.iest = c.iest;
  p.isolv = c.isolv;
  p.theta = c.theta;
  check_run(p, square ? natural_square_domain() : natural_disk_domain(), square ? kSquare : kDisk,
            true);
}

std::vector<Case> natural_cases() {
  std::vector<Case> v;
  for (int iest = 1; iest <= 5; ++iest)
    for (int isolv : {1, 2})
      for (double theta : {0.0, 0.5}) v.push_back({"square", iest, isolv, theta});
  for (int iest = 1; iest <= 5; ++iest)
    for (int isolv : {1, 2}) v.push_back({"disk", iest, isolv, 0.0});
  return v;
}

INSTANTIATE_TEST_SUITE_P(Cases, NaturalRun, ::testing::ValuesIn(natural_cases()),
                         [](const auto& info) {
                           const Case& c = info.param;
                           return std::string(c.domain) + "_iest" + std::to_string(c.iest) +
                                  "_isolv" + std::to_string(c.isolv) + "_theta" +
                                  (c.theta == 0.0 ? "0" : "05");
                         });

// The zero pair's tolerance on the final level is the rounding level of
// the measure that tests it, c eps (u^T D u)^1/2 for the energy measure and
// c eps |D u| for the residual measure, c = 64, u the pair's Ritz vector
// (the constant of the natural square, to rounding) and D the stiffness
// diagonal: the estimate of the level before is rounding and lies far
// below either.  On the square D is about 4 at the interior nodes, so the
// two levels differ by about 2.
TEST(NaturalPart, ZeroPairToleranceIsTheRoundingLevelOfItsMeasure) {
  struct Case {
    int iest, isolv;
    bool energy;
  };
  for (const Case c : {Case{2, 2, true}, Case{5, 1, true}, Case{4, 2, false}}) {
    SCOPED_TRACE("iest " + std::to_string(c.iest) + ", isolv " + std::to_string(c.isolv));
    InputParams p = natural_params(3, 300);
    p.iest = c.iest;
    p.isolv = c.isolv;
    const RunResult r = run_oxlip(p.text().c_str(), natural_square_domain().c_str());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    Output o;
    ASSERT_TRUE(read_output(r.output, 3, 3, 2, o));
    const FinalMesh f(o, 3);
    double udu = 0, dudu = 0;
    for (i32 k = 1; k <= f.nfree; ++k) {
      const i32 n = f.freelist(k);
      const double u = f.ev()(n, 1), du = f.adiag(n) * u;
      udu += du * u;
      dudu += du * du;
    }
    const double eps = std::numeric_limits<double>::epsilon();
    const double energy = 64 * eps * std::sqrt(udu), residual = 64 * eps * std::sqrt(dudu);
    ASSERT_GT(residual, 1.5 * energy);
    const double tol = o.lvtol[0].back();
    EXPECT_NEAR(tol, c.energy ? energy : residual, 1e-6 * tol)
        << "energy form " << energy << ", residual form " << residual;
  }
}

// Two unit squares apart, one with Dirichlet sides (2 pi^2, 5 pi^2, ...)
// and one natural (0, pi^2, pi^2, 2 pi^2, 4 pi^2, ...): the eigenvalue 0
// belongs to the natural part alone, on a mesh that has Dirichlet nodes.
TEST(NaturalPart, TwoSquaresBesideADirichletOne) {
  const std::vector<double> exact = {0, kPi2, kPi2, 2 * kPi2, 2 * kPi2, 4 * kPi2};
  for (int nev : {3, 6}) {
    SCOPED_TRACE("nev " + std::to_string(nev));
    // The reported parameters, with every pair selected.
    InputParams p = natural_params(nev, emulated() ? 200 : 500);
    p.theta = 0.0;
    p.iest = 2;
    p.isolv = 2;
    p.nunif = 0;
    p.maxpass = 10;
    check_run(p, case_file("twosq", "domain"), exact, false);
  }
}


// The reported lens with both arcs natural (iest 2, isolv 2, iprev 0,
// nblock 4: the previous blocks enter the basis as stored, whose Ritz
// vectors are formed less exactly): the zero pair passes its test, so no
// pair is reported and the final level takes a few updates where it took
// all 16, at the case's nstop and at 1000 (16 then too).  Every selected
// pair is the eigenvalue of its index of the final mesh.
TEST(NaturalPart, LensZeroPairPassesItsTest) {
  for (const long long nstop : {0LL, 1000LL}) {
    if (nstop == 0 && emulated()) continue;
    SCOPED_TRACE("nstop " + std::to_string(nstop));
    InputParams p = case_params("lens-zero-pair");
    if (nstop > 0) p.nstop = nstop;
    p.iout = 4;
    const RunResult r = run_oxlip(p.text().c_str(), case_file("lens-zero-pair", "domain").c_str());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    const auto lines = lines_of(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), " eigenvalue count checked");
    const int nev = static_cast<int>(p.nev);
    Output o;
    ASSERT_TRUE(read_output(r.output, nev, nev, 4, o));
    const std::size_t last = static_cast<std::size_t>(o.nlev) - 1;
    EXPECT_LE(o.lvstep[last] - o.lvstep[last - 1] - 1, 4) << "updates on the final level";
    const FinalMesh f(o, nev);
    const EigenvalueCount count(f);
    EXPECT_LE(std::fabs(o.ritz[0]), 1e-10 * o.ritz[static_cast<std::size_t>(nev) - 1]);
    for (int i = 1; i <= nev; ++i) EXPECT_EQ(index_problem(count, f, i, 1e-3), "") << "pair " << i;
  }
}

}  // namespace
}  // namespace oxlip::testing
