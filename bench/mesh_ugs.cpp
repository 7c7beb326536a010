// One refinement of large meshes by ugs: every edge (mode 2), and random
// marks completed by the closure pass (mode 1), alone and followed by the
// test for triangles turned over (trturn) that the driver runs after every
// refinement.  The counter time_per_triangle is the time per triangle of the
// mesh on entry; it should not grow with the mesh.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "mesh/mesh.hpp"
#include "support/meshes.hpp"

namespace {

using oxlip::i32;
using oxlip::Mat;
using oxlip::testing::Mesh;

struct Rng {
  std::uint64_t s = 88172645463325252ULL;
  bool chance(std::uint32_t k) {  // probability k / 1000
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return (s >> 11) % 1000 < k;
  }
};

void mark(Mesh& m, std::uint32_t k, Rng& rng) {
  const Mat<i32> ef = m.ef();
  for (i32 e = 1; e <= m.nedge; ++e) ef(e, 2) = rng.chance(k) ? 1 : 0;
}

// Triangles on entry: about 1e5 and 1e6.
i32 cells(std::int64_t tris) {
  i32 n = 1;
  while (2LL * n * n < tris) ++n;
  return n;
}

void run(benchmark::State& state, i32 mode, bool turned = false) {
  const i32 n = cells(state.range(0));
  // One capacity for both sizes, as in a run whose mesh grows within a
  // fixed nmax: room for a mode-2 refinement of the larger mesh.
  const i32 nmax = 2700000;
  // The unit square with its bottom side natural, the rest Dirichlet.
  Mesh start = oxlip::testing::grid_square(nmax, n, {0, 1, 1, 1});
  Mesh work(nmax);
  Rng rng;
  i32 nlev = 1;
  if (mode == 1) {
    // An adaptive mesh with closure pairs: one sparse refinement first.
    mark(start, 60, rng);
    start.refine(1, nlev++);
  }
  const std::int64_t tris = start.ntri;
  for (auto _ : state) {
    state.PauseTiming();
    work.copy_from(start);
    if (mode == 1) mark(work, 100, rng);
    state.ResumeTiming();
    work.refine(mode, nlev);
    benchmark::DoNotOptimize(work.ntri);
    if (turned) {
      i32 fold = 0, tri1 = 0, tri2 = 0;
      oxlip::trturn(work.triedge.data(), work.edgenode.data(), work.xnode.data(),
                    work.ynode.data(), work.maxedge, work.maxtri, work.nedge, work.ntri, fold,
                    tri1, tri2);
      if (fold != 0) state.SkipWithError("a triangle turned over");
    }
  }
  state.counters["tris_in"] = static_cast<double>(tris);
  state.counters["tris_out"] = static_cast<double>(work.ntri);
  state.counters["time_per_triangle"] = benchmark::Counter(
      static_cast<double>(tris),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The test alone, on the mesh that one mode-2 refinement makes of the grid:
// time_per_triangle is per triangle tested.
void BM_trturn(benchmark::State& state) {
  const i32 n = cells(state.range(0) / 4);
  Mesh m = oxlip::testing::grid_square(2700000, n, {0, 1, 1, 1});
  m.refine(2, 1);
  for (auto _ : state) {
    i32 fold = 0, tri1 = 0, tri2 = 0;
    oxlip::trturn(m.triedge.data(), m.edgenode.data(), m.xnode.data(), m.ynode.data(),
                  m.maxedge, m.maxtri, m.nedge, m.ntri, fold, tri1, tri2);
    benchmark::DoNotOptimize(fold);
  }
  state.counters["tris"] = static_cast<double>(m.ntri);
  state.counters["time_per_triangle"] = benchmark::Counter(
      static_cast<double>(m.ntri),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ugs_mode2(benchmark::State& state) { run(state, 2); }
void BM_ugs_mode1(benchmark::State& state) { run(state, 1); }
void BM_ugs_trturn_mode2(benchmark::State& state) { run(state, 2, true); }
void BM_ugs_trturn_mode1(benchmark::State& state) { run(state, 1, true); }

BENCHMARK(BM_ugs_mode2)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ugs_mode1)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ugs_trturn_mode2)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_trturn)->Arg(400000)->Arg(4000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ugs_trturn_mode1)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
