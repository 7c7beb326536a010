// Runs whose Rayleigh-Ritz bases come close to dependent (iprev 0, where
// the previous blocks are not made orthogonal to U and W, and meshes with
// the zero eigenvalue of a part without a Dirichlet edge) end normally
// with the eigenvalues of their final mesh: every selected Ritz value is
// the mesh's eigenvalue of its index, checked by eigenvalue counts of the
// final mesh.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/cases.hpp"
#include "support/files.hpp"
#include "support/final_mesh.hpp"
#include "support/output.hpp"
#include "support/run.hpp"
#include "support/sturm.hpp"

namespace oxlip::testing {
namespace {

// Ritz values of a converged selected pair lie less than this above their
// eigenvalue (relative to the larger of the value and ritz(nev)) on the
// meshes here: 8e-6 at most.
constexpr double kIndexTolerance = 1e-4;

// Runs the program and checks every selected pair of its final mesh.
void expect_selected_pairs_of_their_index(const InputParams& p, const std::string& domain) {
  const RunResult r = run_oxlip(p.text().c_str(), domain.c_str());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  Output o;
  ASSERT_TRUE(read_output(r.output, static_cast<int>(p.nev), static_cast<int>(p.nsel),
                          static_cast<int>(p.iout), o));
  const FinalMesh f(o, static_cast<int>(p.nev));
  const EigenvalueCount count(f);
  for (long long v : p.isel)
    EXPECT_EQ(index_problem(count, f, static_cast<int>(v), kIndexTolerance), "") << "pair " << v;
}

// The reported cases: the disk whose arc is natural with four blocks and
// iprev 0 (selected pair 5 was the mesh's 4th behind a value of -0.517),
// and two squares apart, one with natural sides (its zero eigenvalue came
// out as -2.2e-16 and stopped the run).
TEST(NearlyDependentBasis, ReportedCasesEndWithTheEigenvaluesOfTheirMesh) {
  for (const char* name : {"disk3N-nblock4", "twosq"}) {
    SCOPED_TRACE(name);
    InputParams p = case_params(name);
    p.iout = 2;
    expect_selected_pairs_of_their_index(p, case_file(name, "domain"));
  }
}

// The jump square with seven blocks and iprev 0: at level 4 (85 nodes) an
// update's first projection gives a Ritz value of -5.9e5; made again under
// the stricter rule for dependent columns it drops seven columns more, and
// the run ends with the eigenvalues of its mesh.  Without that second
// projection the run stops there with status 1.
TEST(NearlyDependentBasis, StricterRuleMendsAnImpossibleRitzValue) {
  InputParams p = case_params("retry-jump");
  p.nstop = 85;
  p.iout = 2;
  expect_selected_pairs_of_their_index(p, case_file("retry-jump", "domain"));
}

struct Prev0 {
  const char* domain;
  int nblock, nev, iest, isolv;
  std::vector<long long> isel;
};

void PrintTo(const Prev0& c, std::ostream* os) {
  *os << c.domain << " nblock " << c.nblock << " nev " << c.nev;
}

std::string domain_of(const Prev0& c) {
  const std::string d = c.domain;
  if (d == "annulus") return join_records(annulus_records(6));
  if (d == "natural_disk") return case_file("disk3N-nblock4", "domain");
  return example_file(d, "domain");
}

class PreviousBlocksUnorthogonalised : public ::testing::TestWithParam<Prev0> {};

// iprev 0 with three to five blocks.  On the natural disk nev 5 ends
// behind the double eigenvalue 9.35 (a smaller nev would cut a pair that
// the mesh splits by 1e-4); before the relative rule every one of its
// three runs returned a value below the mesh's.
TEST_P(PreviousBlocksUnorthogonalised, SelectedPairsAreTheEigenpairsOfTheirIndex) {
  const Prev0 c = GetParam();
  InputParams p;
  p.nstop = 2000;
  p.nmax = 40000;
  p.maxlev = 60;
  p.nev = c.nev;
  p.nsel = static_cast<long long>(c.isel.size());
  p.isel = c.isel;
  p.theta = 0.3;
  p.iest = c.iest;
  p.isolv = c.isolv;
  p.iout = 2;
  p.nunif = 1;
  p.tolfac = 0.1;
  p.finfac = 0.1;
  p.maxpass = 5;
  p.nsweep0 = 2;
  p.nblock = c.nblock;
  p.iprev = 0;
  expect_selected_pairs_of_their_index(p, domain_of(c));
}

std::vector<Prev0> prev0_cases() {
  std::vector<Prev0> v;
  for (int nblock : {3, 4, 5}) {
    v.push_back({"natural_disk", nblock, 5, 5, 2, {5}});
    v.push_back({"lshape", nblock, 4, 2, 1, {1, 2, 3, 4}});
    v.push_back({"annulus", nblock, 5, 4, 2, {1, 2, 3, 4, 5}});
  }
  return v;
}

INSTANTIATE_TEST_SUITE_P(Runs, PreviousBlocksUnorthogonalised, ::testing::ValuesIn(prev0_cases()),
                         [](const auto& info) {
                           return std::string(info.param.domain) + "_nblock" +
                                  std::to_string(info.param.nblock);
                         });

}  // namespace
}  // namespace oxlip::testing
