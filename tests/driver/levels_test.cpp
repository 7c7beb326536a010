// The level loop run in-process: the level records and stacks that the
// multigrid reads, the prolongation, the marking modes and the ends of the
// loop, checked level by level against the meshes that the loop made.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "common/arrays.hpp"
#include "driver/state.hpp"
#include "mesh/mesh.hpp"
#include "operators/operators.hpp"
#include "support/files.hpp"
#include "support/inprocess.hpp"
#include "support/meshes.hpp"
#include "support/run.hpp"

namespace oxlip::testing {
namespace {

InputParams loop_params(long long nstop, long long nunif) {
  InputParams p;
  p.nstop = nstop;
  p.nmax = 3000;
  p.maxlev = 20;
  p.nev = 3;
  p.nsel = 2;
  p.isel = {1, 2};
  p.iest = 4;
  p.nunif = nunif;
  p.nblock = 2;
  return p;
}

// Refinements that bisect every edge keep the spaces nested: the first
// projection of a level sees the space of the level before and repeats its
// last Ritz values.
TEST(UniformLevels, FirstProjectionRepeatsTheLastRitzValuesOfTheLevelBefore) {
  for (const char* name : {"square", "lshape"}) {
    InProcess run(loop_params(800, 10), example_file(name, "domain"));
    run.start();
    while (run.pass()) {
    }
    const DriverState& s = run.s;
    ASSERT_EQ(s.nlev, 4) << name;
    const Mat<double> hist = s.ritzhist_m();
    for (i32 l = 2; l <= s.nlev; ++l) {
      const i32 last = s.lvstep(l - 1);
      for (i32 i = 1; i <= s.nev; ++i)
        EXPECT_NEAR(hist(last + 1, i), hist(last, i), 1e-12 * hist(last, i))
            << name << " level " << l << " eigenvalue " << i;
    }
  }
}

// What a level leaves for later checks: its mesh (marks as the estimator
// left them), its own matrices assembled again, and its refinement's pairs.
struct Level {
  Mesh mesh;
  Buf<double> adiag, aedge, mdiag, medge;
  explicit Level(const DriverState& s)
      : mesh(mesh_of(s)), adiag(s.nmax), aedge(s.maxedge), mdiag(s.nmax), medge(s.maxedge) {
    i32 degen = 0;
    tr2am(mesh.triedge.data(), mesh.edgenode.data(), mesh.xnode.data(), mesh.ynode.data(),
          mesh.nmax, mesh.maxedge, mesh.maxtri, mesh.nnode, mesh.nedge, mesh.ntri, adiag.data(),
          mdiag.data(), aedge.data(), medge.data(), degen);
  }
};

double linear(double x, double y) { return 0.75 + 2.0 * x - 3.0 * y; }

// Prolongs a linear function given at the old nodes, in evec and in one
// stored previous block, and checks the new nodes: the interpolant at new
// free nodes on straight edges, 0 at new Dirichlet nodes, old nodes kept.
// The state's vectors are restored afterwards.
void check_prolong(DriverState& s, i32 nold, const std::string& where) {
  const Mat<double> evec = s.evec_m(), pvec = s.pvec_m();
  std::vector<double> saved(static_cast<std::size_t>(s.nnode) * static_cast<std::size_t>(s.nev));
  for (i32 j = 1; j <= s.nev; ++j)
    for (i32 n = 1; n <= s.nnode; ++n) {
      saved[static_cast<std::size_t>((j - 1) * s.nnode + n - 1)] = evec(n, j);
      const double v = n <= nold ? linear(s.xnode(n), s.ynode(n)) * j : 0.0;
      evec(n, j) = v;
      pvec(n, j) = v;
    }
  const i32 iprev = s.iprev, nstore = s.nstore;
  s.iprev = 2;
  s.nstore = 1;
  prolong(s);
  s.iprev = iprev;
  s.nstore = nstore;

  const Mesh m = mesh_of(s);
  std::vector<char> curved(static_cast<std::size_t>(s.nnode) + 1, 0), free_node(curved);
  for (i32 e = 1; e <= m.nedge; ++e)
    if (m.ef()(e, 1) <= -2 || m.ef()(e, 1) >= 2)
      curved[static_cast<std::size_t>(m.en()(e, 1))] = curved[static_cast<std::size_t>(m.en()(e, 2))] = 1;
  for (i32 k = 1; k <= s.nfree; ++k) free_node[static_cast<std::size_t>(s.freelist(k))] = 1;
  for (i32 j = 1; j <= s.nev; ++j)
    for (i32 n = 1; n <= s.nnode; ++n) {
      const double f = linear(s.xnode(n), s.ynode(n)) * j;
      double want = f;
      if (n > nold && !free_node[static_cast<std::size_t>(n)]) want = 0.0;
      if (n > nold && free_node[static_cast<std::size_t>(n)] && curved[static_cast<std::size_t>(n)])
        continue;  // on an arc: the interpolant of the chord
      EXPECT_NEAR(evec(n, j), want, 1e-14 * (1 + std::fabs(f))) << where << " node " << n;
      EXPECT_EQ(pvec(n, j), evec(n, j)) << where << " node " << n;
    }
  for (i32 j = 1; j <= s.nev; ++j)
    for (i32 n = 1; n <= s.nnode; ++n) {
      evec(n, j) = saved[static_cast<std::size_t>((j - 1) * s.nnode + n - 1)];
      pvec(n, j) = 0.0;
    }
}

// Starting domains of the hierarchies, by name.
std::string start_domain(const std::string& name) {
  if (name == "mixed_disk") return mixed_disk(100).domain_text();
  if (name == "natural_square") return natural_square(100).domain_text();
  return example_file(name, "domain");
}

class LevelHierarchy : public ::testing::TestWithParam<const char*> {};

// Every level of a hierarchy made by the real loop (adaptive, with closure
// pairs, arcs and natural edges): its records, its stack blocks against its
// own mesh and matrices, its Dirichlet nodes, its pairs, and the
// prolongation of its refinement.
TEST_P(LevelHierarchy, EveryLevelIsStackedAsItsMeshSays) {
  const std::string name = GetParam();
  InProcess run(loop_params(350, 1), start_domain(name));
  run.start();
  DriverState& s = run.s;
  std::vector<Level> levels;
  levels.emplace_back(s);
  for (bool more = true; more;) {
    const i32 nold = s.nnode;
    more = run.pass();
    levels.emplace_back(s);
    check_prolong(s, nold, name + " level " + std::to_string(s.nlev));
  }
  ASSERT_GE(s.nlev, 4) << name;

  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  const Mat<i32> stke = s.stkedge_m(), pairs = s.pairs_m();
  for (i32 l = 1; l <= s.nlev; ++l) {
    const Level& lv = levels[static_cast<std::size_t>(l - 1)];
    const Mesh& m = lv.mesh;
    const std::string at = name + " level " + std::to_string(l);
    const i32 n0 = l > 1 ? s.cumnode(l - 1) : 0, e0 = l > 1 ? s.cumedge(l - 1) : 0;
    const i32 p0 = l > 1 ? s.cumpair(l - 1) : 0;
    ASSERT_EQ(s.lvnode(l), m.nnode) << at;
    ASSERT_EQ(s.lvfree(l), m.nfree) << at;
    ASSERT_EQ(s.cumnode(l) - n0, m.nnode) << at;
    ASSERT_EQ(s.cumedge(l) - e0, m.nedge) << at;
    ASSERT_EQ(s.cumpair(l) - p0, m.npair) << at;

    // Dirichlet and free nodes of the level, as its edges say.
    const std::vector<i32> dir = dirichlet_by_edges(m);
    ASSERT_EQ(s.lvdir(l), static_cast<i32>(dir.size())) << at;
    for (i32 k = 1; k <= s.lvdir(l); ++k)
      EXPECT_EQ(s.dirlist(k), dir[static_cast<std::size_t>(k - 1)]) << at << " entry " << k;
    for (i32 k = 1; k <= s.lvfree(l); ++k) EXPECT_EQ(s.freelist(k), m.freelist(k)) << at;

    // Edge table and pairs of the level.
    for (i32 e = 1; e <= m.nedge; ++e)
      for (i32 c = 1; c <= 2; ++c) ASSERT_EQ(stke(e0 + e, c), m.en()(e, c)) << at << " edge " << e;
    for (i32 k = 1; k <= m.npair; ++k)
      for (i32 c = 1; c <= 2; ++c) ASSERT_EQ(pairs(p0 + k, c), m.pairs()(k, c)) << at << " pair " << k;

    // The stacked matrix acts as the level's own.
    Buf<double> x(m.nnode), y1(m.nnode), y2(m.nnode);
    for (i32 n = 1; n <= m.nnode; ++n) x(n) = u(rng);
    ap1(x.data(), y1.data(), s.stkdiag.data(), s.stkoff.data(), s.stkedge.data(), s.nmax,
        s.maxedge, s.lvnode(l), m.nedge, s.stknmax, s.stkemax, n0, e0, s.dirlist.data(), s.lvdir(l));
    const std::vector<i32> dl = dir;
    const i32 ndir = static_cast<i32>(dl.size());
    ap(x.data(), y2.data(), lv.adiag.data(), lv.aedge.data(), m.edgenode.data(), m.nmax, m.maxedge,
       m.nnode, m.nedge, dl.data(), ndir);
    for (i32 n = 1; n <= m.nnode; ++n) EXPECT_EQ(y1(n), y2(n)) << at << " row " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Starts, LevelHierarchy,
                         ::testing::Values("lshape", "disk", "mixed_disk", "natural_square"),
                         [](const auto& info) { return std::string(info.param); });

// Two meshes with the same nodes, edges and triangles.
::testing::AssertionResult same_mesh(const Mesh& a, const Mesh& b) {
  if (a.nnode != b.nnode || a.nedge != b.nedge || a.ntri != b.ntri || a.nfree != b.nfree)
    return ::testing::AssertionFailure() << "counts " << a.nnode << "/" << b.nnode << " nodes, "
                                         << a.nedge << "/" << b.nedge << " edges";
  for (i32 n = 1; n <= a.nnode; ++n)
    if (a.xnode(n) != b.xnode(n) || a.ynode(n) != b.ynode(n))
      return ::testing::AssertionFailure() << "node " << n;
  for (i32 e = 1; e <= a.nedge; ++e)
    if (a.en()(e, 1) != b.en()(e, 1) || a.en()(e, 2) != b.en()(e, 2))
      return ::testing::AssertionFailure() << "edge " << e;
  for (i32 t = 1; t <= a.ntri; ++t)
    for (i32 c = 1; c <= 3; ++c)
      if (a.te()(t, c) != b.te()(t, c)) return ::testing::AssertionFailure() << "triangle " << t;
  return ::testing::AssertionSuccess();
}

struct ModeCase {
  long long nunif;
  const char* start;  // "square" (25 nodes after 4 -> 9 -> 25) or "fan" (5 nodes, none added)
  i32 coarse_growth;  // nodes added by the last initial refinement, or all of them
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << "nunif " << c.nunif << " on " << c.start; }

class Modes : public ::testing::TestWithParam<ModeCase> {};

// The mode of every refinement of the loop: 2 while nunif covers the level,
// 1 on the first pass after that, then the growth rule; each pass's mesh is
// the one that ugs makes from the mesh before with that mode.
TEST_P(Modes, EachRefinementUsesTheModeOfNunifAndTheGrowthRule) {
  const ModeCase mc = GetParam();
  InputParams p = loop_params(mc.nunif == 3 ? 400 : 300, mc.nunif);
  std::string domain = example_file("square", "domain");
  if (std::string(mc.start) == "fan") {
    p.nev = 1;
    p.nsel = 1;
    p.isel = {1};
    domain = join_records(fan_square_records());
  }
  InProcess run(p, domain);
  run.start();
  DriverState& s = run.s;
  std::vector<i32> added = {mc.coarse_growth};
  bool told[2] = {false, false};  // passes whose mesh tells mode 0 from mode 1
  for (bool more = true; more;) {
    const i32 k = s.nlev;
    const int mode = mc.nunif >= k ? 2 : k == 1 ? 1 : added[added.size() - 1] > added[added.size() - 2];
    Mesh want = mesh_of(s), other = mesh_of(s);
    want.refine(mode, k);
    if (mode < 2) other.refine(1 - mode, k);
    const i32 nold = s.nnode;
    more = run.pass();
    added.push_back(s.nnode - nold);
    ASSERT_TRUE(same_mesh(mesh_of(s), want)) << "pass " << k << " mode " << mode;
    if (mode < 2 && !same_mesh(want, other)) told[mode] = true;
  }
  EXPECT_GE(s.nlev, mc.nunif + 3);
  EXPECT_TRUE(told[0] && told[1]);
}

INSTANTIATE_TEST_SUITE_P(Nunif, Modes,
                         ::testing::Values(ModeCase{0, "square", 16}, ModeCase{1, "square", 16},
                                           ModeCase{3, "fan", 5}),
                         [](const auto& info) { return "nunif" + std::to_string(info.param.nunif); });

// A pass that adds exactly as many nodes as the one before leaves mode 0
// for the next, one more node mode 1.
TEST(GrowthRule, StrictComparisonWithThePassBefore) {
  const InputParams p = loop_params(2000, 0);
  i32 growth = 0;
  {
    InProcess dry(p, example_file("square", "domain"));
    dry.start();
    dry.pass();
    Mesh m = mesh_of(dry.s);
    m.refine(dry.s.irefm, dry.s.nlev);
    growth = m.nnode - dry.s.nnode;
  }
  ASSERT_GT(growth, 0);
  for (const auto& [before, mode] : {std::pair<i32, i32>{growth, 0}, {growth - 1, 1}}) {
    InProcess run(p, example_file("square", "domain"));
    run.start();
    run.pass();
    run.s.nprev = run.s.nnode - before;
    const i32 nold = run.s.nnode;
    run.pass();
    ASSERT_EQ(run.s.nnode - nold, growth);
    EXPECT_EQ(run.s.irefm, mode) << "pass before added " << before << ", this one " << growth;
  }
}

// A pass in mode 1 drops the marks of temporary edges and can add no node;
// the closure pairs are left for the mode-0 pass that follows, so the loop
// goes on.  Without pairs or marks it ends.
TEST(NoNodePass, LoopGoesOnWhileClosurePairsAreLeft) {
  InProcess run(loop_params(3000, 0), example_file("square", "domain"));
  run.start();
  DriverState& s = run.s;
  auto has_pairs = [&] {
    for (i32 t = 1; t <= s.ntri; ++t)
      if (s.trflag_m()(t, 1) == 1 || s.trflag_m()(t, 1) == 2) return true;
    return false;
  };
  while (!has_pairs()) ASSERT_TRUE(run.pass());
  s.iest = 0;  // no marks from here on
  for (i32 e = 1; e <= s.nedge; ++e) s.edflag_m()(e, 2) = s.edflag_m()(e, 1) == -1 ? 1 : 0;
  s.irefm = 1;
  i32 nold = s.nnode;
  EXPECT_TRUE(run.pass());
  EXPECT_EQ(s.nnode, nold);
  nold = s.nnode;
  run.pass();
  EXPECT_GT(s.nnode, nold);

  InProcess bare(loop_params(3000, 0), example_file("square", "domain"));
  bare.s.iest = 0;
  bare.start();
  EXPECT_FALSE(bare.pass());
  EXPECT_EQ(bare.s.nlev, 2);
  EXPECT_EQ(bare.s.lvnode(2), bare.s.lvnode(1));
}

// Capacity stops of the stacks, checked before anything is written.
TEST(StackCapacity, StopsBeforeTheWriteThatWouldOverflow) {
  InProcess run(loop_params(3000, 1), example_file("square", "domain"));
  run.start();
  run.pass();
  DriverState& s = run.s;
  const i32 l = s.nlev;
  struct Cap {
    i32* field;
    i32 value;
    const char* text;
  };
  const Cap caps[] = {{&s.maxlev, l, "capacity maxlev = "},
                      {&s.stknmax, s.cumnode(l) + s.nnode - 1, "capacity stknmax = 6.nmax = "},
                      {&s.stkemax, s.cumedge(l) + s.nedge - 1, "capacity stkemax = 18.nmax = "},
                      {&s.maxedge, s.cumpair(l) + s.npair - 1, "capacity maxedge = 3.nmax = "}};
  for (const Cap& c : caps) {
    const i32 keep = *c.field;
    *c.field = c.value;
    EXPECT_EXIT(stack_level(s), ::testing::ExitedWithCode(3), c.text);
    *c.field = keep;
  }
  // A level of the degenerate exit is never read: it is simply not stacked.
  s.maxlev = l;
  s.degen = 1;
  stack_level(s);
  EXPECT_EQ(s.lvnode(l), s.nnode);
}

}  // namespace
}  // namespace oxlip::testing
