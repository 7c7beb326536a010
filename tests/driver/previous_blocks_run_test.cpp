// Whole runs with previous blocks in the Rayleigh-Ritz space, checked
// against the dense problem of the final mesh solved again here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/final_mesh.hpp"
#include "support/output.hpp"
#include "support/run.hpp"

namespace oxlip::testing {
namespace {

constexpr int kNev = 4, kNsel = 2;

// The L-shape and disk examples, stopped early, with a tolerance that
// makes most levels take two or three updates.
InputParams params(int nblock, int iprev, int isolv) {
  InputParams p;
  p.nstop = 300;
  p.nmax = 2000;
  p.maxlev = 30;
  p.nev = kNev;
  p.nsel = kNsel;
  p.isel = {1, 2};
  p.theta = 0.5;
  p.iest = 4;
  p.isolv = isolv;
  p.iout = 2;
  p.nunif = 1;
  p.tolfac = 0.01;
  p.finfac = 0.1;
  p.maxpass = 5;
  p.nsweep0 = 2;
  p.nblock = nblock;
  p.iprev = iprev;
  return p;
}

// Updates of level l (0-based), from the dense solves counted per level.
int updates(const Output& o, std::size_t l) { return o.lvstep[l] - o.lvstep[l - 1] - 1; }

struct Case {
  const char* domain;
  int nblock, iprev, isolv;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.domain << " nblock " << c.nblock << " iprev " << c.iprev << " isolv " << c.isolv;
}

class PreviousBlocksRun : public ::testing::TestWithParam<Case> {};

TEST_P(PreviousBlocksRun, RitzValuesBoundTheFinalMeshAndVectorsAreOrthonormal) {
  const Case c = GetParam();
  const RunResult r = run_oxlip(params(c.nblock, c.iprev, c.isolv).text().c_str(),
                                example_file(c.domain, "domain").c_str());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  Output o;
  ASSERT_TRUE(read_output(r.output, kNev, kNsel, 2, o));
  ASSERT_GE(o.nlev, 3);

  // Some level updated more than once, so that previous blocks entered.
  int most = 0;
  for (std::size_t l = 1; l < o.lvstep.size(); ++l) most = std::max(most, updates(o, l));
  EXPECT_GE(most, 2);

  // Within a level every Ritz value is non-increasing: each basis holds
  // the Ritz vectors of the solve before it.
  for (int i = 0; i < kNev; ++i) {
    const auto& h = o.ritzhist[static_cast<std::size_t>(i)];
    for (std::size_t l = 1; l < o.lvstep.size(); ++l)
      for (auto st = static_cast<std::size_t>(o.lvstep[l - 1]) + 1;
           st < static_cast<std::size_t>(o.lvstep[l]); ++st)
        EXPECT_LE(h[st], h[st - 1] * (1 + 1e-12))
            << "pair " << i + 1 << " level " << l + 1 << " solve " << st + 1;
  }

  // The Ritz values lie at or above the eigenvalues of the final mesh: a
  // value below would come from a nearly dependent basis.
  const FinalMesh f(o, kNev);
  const std::vector<double> w = dense_eigenvalues(f);
  ASSERT_EQ(w.size(), static_cast<std::size_t>(f.nfree));
  for (int i = 0; i < kNev; ++i)
    EXPECT_GE(o.ritz[static_cast<std::size_t>(i)], w[static_cast<std::size_t>(i)] * (1 - 1e-10))
        << "pair " << i + 1;

  // evec is mass-orthonormal and 0 at the Dirichlet nodes.
  EXPECT_LT(f.mass_orthonormality_defect(), 1e-12);
  for (const auto& v : o.evec)
    for (i32 d : o.dirlist) EXPECT_EQ(v[static_cast<std::size_t>(d - 1)], 0.0);
}

std::vector<Case> all_cases() {
  std::vector<Case> v;
  for (const char* d : {"lshape", "disk"})
    for (int nblock : {3, 4})
      for (int iprev : {0, 1, 2})
        for (int isolv : {1, 2}) v.push_back({d, nblock, iprev, isolv});
  return v;
}

INSTANTIATE_TEST_SUITE_P(Runs, PreviousBlocksRun, ::testing::ValuesIn(all_cases()),
                         [](const auto& info) {
                           const Case& c = info.param;
                           return std::string(c.domain) + "_nblock" + std::to_string(c.nblock) +
                                  "_iprev" + std::to_string(c.iprev) +
                                  (c.isolv == 1 ? "_cg" : "_mg");
                         });

// Any iprev other than 0 and 2 is the same form as 1: the same file, byte
// for byte, apart from the CPU times of the levels.
TEST(PreviousBlocksRun, IprevSevenWritesTheFileOfIprevOne) {
  const std::string domain = example_file("lshape", "domain");
  const RunResult one = run_oxlip(params(4, 1, 1).text().c_str(), domain.c_str());
  const RunResult seven = run_oxlip(params(4, 7, 1).text().c_str(), domain.c_str());
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(seven.status, 0) << seven.err;
  Output o;
  ASSERT_TRUE(read_output(one.output, kNev, kNsel, 2, o));
  std::vector<Record> a, b;
  ASSERT_TRUE(split_records(one.output, a));
  ASSERT_TRUE(split_records(seven.output, b));
  ASSERT_EQ(a.size(), b.size());
  // Group 4, one CPU time per level, follows the counts, ritz and group 3.
  const std::size_t times = 1 + kNev + static_cast<std::size_t>(o.nlev);
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (k >= times && k < times + static_cast<std::size_t>(o.nlev)) continue;
    ASSERT_EQ(a[k].bytes, b[k].bytes) << "record " << k + 1;
  }
}

}  // namespace
}  // namespace oxlip::testing
