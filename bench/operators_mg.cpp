// One multigrid V-cycle on hierarchies of about 10^4, 10^5 and 10^6 finest
// nodes, uniform and adaptive, beside one product with the finest matrix;
// and the dense coarse solve with kept LU factors beside a fresh dgesv.
//
// BM_vcycle_pair: two cycles side by side, as the correction passes run
// them, beside two single cycles.
//
// Counters of BM_vcycle: time_per_node (per finest node), ratio_to_ap (one
// V-cycle over one ap on the finest level; with levels growing
// geometrically it should not grow with the mesh) and faults_per_cycle
// (minor page faults of the process per V-cycle).  The program keeps freed
// memory for reuse, as oxlip does; with --default_malloc it leaves the C
// library's defaults, to show what fresh scratch pages cost.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "common/arrays.hpp"
#include "common/blas_lapack.hpp"
#include "common/memory.hpp"
#include "operators/operators.hpp"
#include "support/hierarchy.hpp"
#include "support/meshes.hpp"

namespace {

using oxlip::Buf;
using oxlip::extent;
using oxlip::i32;
using oxlip::Mat;
using oxlip::testing::Hierarchy;

constexpr i32 kMaxlev = 40;
constexpr i32 kSweeps = 2;

// Uniform: the unit square on c x c cells refined once to level 1, then
// uniformly; 9409, 103041 and 1050625 finest nodes.
struct UniformSize {
  i32 cells, levels;
};
constexpr UniformSize kUniform[] = {{6, 4}, {5, 6}, {8, 7}};

// Adaptive: the L-shape refined three times to level 1, then level by level
// the edges within `radius` of the reentrant corner, in the driver's modes,
// until the mesh has at least `target` nodes (9115, 121991 and 1152081);
// nmax is four times the target, as in a run still far from its capacity.
struct AdaptiveSize {
  double radius;
  i32 target;
};
constexpr AdaptiveSize kAdaptive[] = {{0.5, 9000}, {0.9, 100000}, {0.7, 1000000}};

std::unique_ptr<Hierarchy> build(bool adaptive, int size) {
  std::unique_ptr<Hierarchy> h;
  if (adaptive) {
    const AdaptiveSize a = kAdaptive[size];
    h = std::make_unique<Hierarchy>(oxlip::testing::l_shape(4 * a.target), kMaxlev);
    h->nsweep = kSweeps;
    h->coarse(3);
    while (h->mesh.nnode < a.target) {
      oxlip::testing::mark_within(h->mesh, 0.0, 0.0, a.radius);
      h->refine(h->irefm);
    }
  } else {
    const UniformSize u = kUniform[size];
    const i32 side = u.cells << u.levels;
    h = std::make_unique<Hierarchy>(
        oxlip::testing::grid_square((side + 1) * (side + 1), u.cells), kMaxlev);
    h->nsweep = kSweeps;
    h->coarse(1);
    while (h->nlev < u.levels) h->refine(2);
  }
  return h;
}

// Each hierarchy is built once, on first use.
Hierarchy& hierarchy(bool adaptive, int size) {
  static std::unique_ptr<Hierarchy> cache[2][3];
  std::unique_ptr<Hierarchy>& h = cache[adaptive ? 1 : 0][size];
  if (!h) h = build(adaptive, size);
  return *h;
}

// Random values at the free nodes of the finest level, 0 elsewhere.
Buf<double> free_vector(const Hierarchy& h, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Buf<double> v(h.nmax);
  for (i32 k = 1; k <= h.mesh.nfree; ++k) v(h.mesh.freelist(k)) = u(gen);
  return v;
}

double ap_seconds(const Hierarchy& h, const Buf<double>& x, Buf<double>& y) {
  const oxlip::testing::Mesh& m = h.mesh;
  const i32 ndir = h.lvdir(h.nlev);
  auto once = [&] {
    oxlip::ap(x.data(), y.data(), h.adiag.data(), h.aedge.data(), m.edgenode.data(), m.nmax,
              m.maxedge, m.nnode, m.nedge, h.dirlist.data(), ndir);
  };
  once();
  double best = 1e30;
  for (int rep = 0; rep < 5; ++rep) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < 10; ++k) once();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count() / 10);
  }
  return best;
}

long minor_faults() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_minflt;
}

void BM_vcycle(benchmark::State& state) {
  const bool adaptive = state.range(0) != 0;
  Hierarchy& h = hierarchy(adaptive, static_cast<int>(state.range(1)));
  const Buf<double> b = free_vector(h, 3);
  Buf<double> x = free_vector(h, 4), y(h.nmax);
  const double ap = ap_seconds(h, x, y);
  h.mg(b.data(), x.data(), h.nlev);
  const long faults0 = minor_faults();
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    h.mg(b.data(), x.data(), h.nlev);
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
  const auto t1 = std::chrono::steady_clock::now();
  const double cycles = static_cast<double>(state.iterations());
  const double cycle = std::chrono::duration<double>(t1 - t0).count() / cycles;
  state.counters["nodes"] = h.mesh.nnode;
  state.counters["levels"] = h.nlev;
  state.counters["coarse_free"] = h.lvfree(1);
  state.counters["time_per_node"] = benchmark::Counter(
      h.mesh.nnode, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["ratio_to_ap"] = cycle / ap;
  state.counters["faults_per_cycle"] = static_cast<double>(minor_faults() - faults0) / cycles;
}
BENCHMARK(BM_vcycle)
    ->ArgNames({"adaptive", "size"})
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

// Two V-cycles side by side (mg_pair, as the correction passes run their
// columns) beside two single cycles: time_per_column is per finest node
// and column, pair_over_two_single the time of one pair over two cycles.
// The start is 0, as in every preconditioning cycle of corrcg.
void BM_vcycle_pair(benchmark::State& state) {
  const bool adaptive = state.range(0) != 0;
  Hierarchy& h = hierarchy(adaptive, static_cast<int>(state.range(1)));
  const Buf<double> b1 = free_vector(h, 5), b2 = free_vector(h, 6);
  Buf<double> x1(h.nmax), x2(h.nmax);
  auto zero = [&] {
    for (i32 i = 1; i <= h.mesh.nnode; ++i) x1(i) = x2(i) = 0.0;
  };
  auto two_single = [&] {
    zero();
    h.mg(b1.data(), x1.data(), h.nlev);
    h.mg(b2.data(), x2.data(), h.nlev);
  };
  two_single();
  double single = 1e30;
  for (int rep = 0; rep < 3; ++rep) {
    const auto t0 = std::chrono::steady_clock::now();
    two_single();
    const auto t1 = std::chrono::steady_clock::now();
    single = std::min(single, std::chrono::duration<double>(t1 - t0).count());
  }
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    zero();
    h.mg_pair(b1.data(), x1.data(), b2.data(), x2.data(), h.nlev);
    benchmark::DoNotOptimize(x1.data());
    benchmark::ClobberMemory();
  }
  const auto t1 = std::chrono::steady_clock::now();
  const double pair =
      std::chrono::duration<double>(t1 - t0).count() / static_cast<double>(state.iterations());
  state.counters["nodes"] = h.mesh.nnode;
  state.counters["levels"] = h.nlev;
  const auto per_item = benchmark::Counter::kIsIterationInvariantRate |
                        benchmark::Counter::kInvert;
  state.counters["time_per_column"] = benchmark::Counter(2.0 * h.mesh.nnode, per_item);
  state.counters["pair_over_two_single"] = pair / single;
}
BENCHMARK(BM_vcycle_pair)
    ->ArgNames({"adaptive", "size"})
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

// The coarse solve on a symmetric positive definite matrix of order n, laid
// out like at (350 x 350): mg on level 1, which keeps its factors from call
// to call, beside a copy of the block and dgesv on every call.
struct Coarse {
  static constexpr i32 ldat = 350;
  i32 n;
  Buf<double> at, b, x;
  Buf<i32> freelist, lvfree;
  explicit Coarse(i32 order)
      : n(order), at(extent(ldat, ldat)), b(order), x(order), freelist(order), lvfree(1) {
    std::mt19937 gen(8);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const Mat<double> a = at.mat(ldat);
    for (i32 j = 1; j <= n; ++j) {
      for (i32 i = 1; i < j; ++i) a(i, j) = a(j, i) = u(gen);
      a(j, j) = n;
      b(j) = u(gen);
      freelist(j) = j;
    }
    lvfree(1) = n;
  }
};

void BM_coarse_kept(benchmark::State& state) {
  Coarse c(static_cast<i32>(state.range(0)));
  const i32 one = 1, zero = 0;
  // Level 1 reads b, x, freelist, lvfree, at and ldat only.
  auto solve = [&] {
    oxlip::mg(c.b.data(), c.x.data(), c.freelist.data(), c.freelist.data(), c.lvfree.data(),
              c.lvfree.data(), c.n, c.n, one, c.lvfree.data(), c.lvfree.data(), c.lvfree.data(),
              c.lvfree.data(), c.freelist.data(), c.freelist.data(), c.b.data(), c.b.data(), c.n,
              c.n, c.at.data(), one, one, zero, c.lvfree.data(), Coarse::ldat, c.n, c.n);
  };
  solve();
  for (auto _ : state) {
    solve();
    benchmark::DoNotOptimize(c.x.data());
  }
}

void BM_coarse_dgesv(benchmark::State& state) {
  Coarse c(static_cast<i32>(state.range(0)));
  constexpr i32 ld = Coarse::ldat;
  for (auto _ : state) {
    Buf<double> copy(extent(ld, c.n)), rhs(ld);
    Buf<i32> ipiv(ld);
    const Mat<double> a = c.at.mat(ld), cp = copy.mat(ld);
    for (i32 j = 1; j <= c.n; ++j)
      for (i32 i = 1; i <= c.n; ++i) cp(i, j) = a(i, j);
    for (i32 i = 1; i <= c.n; ++i) rhs(i) = c.b(i);
    i32 info = 0;
    oxlip::la::dgesv(c.n, 1, copy.data(), ld, ipiv.data(), rhs.data(), ld, info);
    benchmark::DoNotOptimize(rhs.data());
  }
}

BENCHMARK(BM_coarse_kept)->Arg(100)->Arg(225)->Arg(350)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_coarse_dgesv)->Arg(100)->Arg(225)->Arg(350)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  bool keep = true;
  int out = 1;
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--default_malloc") == 0) {
      keep = false;
    } else {
      argv[out++] = argv[k];
    }
  }
  argc = out;
  if (keep) oxlip::keep_freed_memory();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
