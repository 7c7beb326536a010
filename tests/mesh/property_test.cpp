// Long random sequences of refinements on several starting meshes: after
// every call the refined mesh keeps every invariant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "mesh/mesh.hpp"
#include "mesh/tight.hpp"
#include "support/meshes.hpp"

namespace oxlip::testing {
namespace {

// A small deterministic generator, the same on every platform.
struct Rng {
  std::uint64_t s;
  std::uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<std::uint32_t>(s >> 11);
  }
  // True with probability k / 1000.
  bool chance(std::uint32_t k) { return next() % 1000 < k; }
};

struct Start {
  const char* name;
  std::function<Mesh(i32)> make;
  double area;  // 0 for a domain with arcs
  std::uint64_t seed;
};
void PrintTo(const Start& r, std::ostream* os) { *os << r.name; }

constexpr i32 kCalls = 300;
constexpr i32 kMaxTri = 1500;  // start again from the coarse mesh beyond this

using EdgeList = std::vector<std::pair<i32, i32>>;

EdgeList edges_of(const Mesh& m) {
  EdgeList v;
  v.reserve(static_cast<std::size_t>(m.nedge));
  for (i32 e = 1; e <= m.nedge; ++e) v.push_back({m.en()(e, 1), m.en()(e, 2)});
  std::sort(v.begin(), v.end());
  return v;
}

bool has(const EdgeList& v, i32 a, i32 b) {
  return std::binary_search(v.begin(), v.end(), std::make_pair(a, b));
}

// The hierarchy pairs of the last call: two rows per new free node, its
// parents the ends of an old edge that the call bisected.
std::string pair_problems(const Mesh& m, const EdgeList& old_edges, i32 nold, i32 nfold) {
  if (m.npair != 2 * (m.nfree - nfold)) return "npair is not twice the new free nodes";
  const EdgeList now = edges_of(m);
  for (i32 k = 1; k <= m.nfree - nfold; ++k) {
    const i32 node = m.freelist(nfold + k);
    if (node <= nold || node > m.nnode) return "new free node out of the new range";
    const i32 r = 2 * k - 1;
    const i32 a = m.pairs()(r, 2), b = m.pairs()(r + 1, 2);
    if (m.pairs()(r, 1) != node || m.pairs()(r + 1, 1) != node) return "pair rows out of order";
    if (!(a < b) || !has(old_edges, a, b)) return "parents are not an old edge, smaller first";
    if (!has(now, a, node) || !has(now, b, node)) return "halves of the bisected edge missing";
  }
  return "";
}

std::string checks_output(const Mesh& m) {
  ::testing::internal::CaptureStdout();
  ept(m.edgenode.data(), m.maxedge, m.nedge);
  trt(m.triedge.data(), m.edgenode.data(), m.maxedge, m.maxtri, m.nedge, m.ntri);
  return ::testing::internal::GetCapturedStdout();
}

class RandomRefinement : public ::testing::TestWithParam<Start> {};

TEST_P(RandomRefinement, KeepsEveryInvariantAfterEveryCall) {
  const Start& run = GetParam();
  const i32 nmax = 8 * kMaxTri;
  Rng rng{run.seed};
  Mesh m = run.make(nmax);
  i32 since = 0;  // calls since the coarse mesh
  i32 modes[3] = {0, 0, 0};
  for (i32 call = 1; call <= kCalls; ++call) {
    if (m.ntri > kMaxTri) {
      m = run.make(nmax);
      since = 0;
    }
    // Sparse random marks, temporary edges included.
    const std::uint32_t density = 10 + rng.next() % 150;
    for (i32 e = 1; e <= m.nedge; ++e) m.ef()(e, 2) = rng.chance(density) ? 1 : 0;
    const std::uint32_t pick = rng.next() % 20;
    const i32 mode = pick == 0 ? 0 : (pick == 1 && m.ntri < kMaxTri / 4) ? 2 : 1;
    ++modes[mode];

    const i32 nold = m.nnode, nfold = m.nfree;
    const EdgeList old_edges = edges_of(m);
    // Now and then the call is repeated on a copy in arrays exactly as
    // large as the refined mesh: it must fit and give the same mesh.
    const bool tight = call % 7 == 0;
    const Mesh before = tight ? m.clone(m.nmax) : Mesh(0);

    m.refine(mode, since + 1);
    ++since;
    SCOPED_TRACE("call " + std::to_string(call) + ", mode " + std::to_string(mode));

    ASSERT_EQ(mesh_problems(m), "");
    ASSERT_EQ(pair_problems(m, old_edges, nold, nfold), "");
    i32 fold = -1, tri1 = -1, tri2 = -1;
    trturn(m.triedge.data(), m.edgenode.data(), m.xnode.data(), m.ynode.data(), m.maxedge,
           m.maxtri, m.nedge, m.ntri, fold, tri1, tri2);
    ASSERT_EQ(fold, 0) << "triangles " << tri1 << " and " << tri2;
    for (i32 t = 1; t <= m.ntri; ++t) {
      ASSERT_GE(m.tf()(t, 2), 1);
      ASSERT_LE(m.tf()(t, 2), since + 1);
    }
    if (run.area > 0) {
      ASSERT_NEAR(m.area(), run.area, 1e-12);
    }
    ASSERT_EQ(checks_output(m), " all edges checked\n all triangles checked\n");

    if (tight) {
      Tight exact(before, m.nnode, m.nedge, m.ntri);
      exact.refine(before, mode, since);
      ASSERT_EQ(exact.differs(m), "");
    }
  }
  // Every mode was exercised.
  EXPECT_GT(modes[0], 0);
  EXPECT_GT(modes[1], 0);
  EXPECT_GT(modes[2], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, RandomRefinement,
    ::testing::Values(Start{"UnitSquare", unit_square, 1.0, 11}, Start{"LShape", l_shape, 3.0, 23},
                      Start{"Disk", disk, 0.0, 37}, Start{"NaturalSquare", natural_square, 1.0, 41},
                      Start{"MixedDisk", mixed_disk, 0.0, 53}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace oxlip::testing
