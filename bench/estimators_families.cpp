// Speed of the five estimators with two selected pairs on structured
// triangulations of the unit square of about 10^5 and 10^6 triangles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/arrays.hpp"
#include "estimators/estimators.hpp"
#include "support/meshes.hpp"

namespace {

using oxlip::Buf;
using oxlip::extent;
using oxlip::i32;
using oxlip::Mat;
using oxlip::testing::Mesh;

// The unit square on m x m cells with Dirichlet boundary, and two columns
// of u (sin pi x sin pi y, sin 2 pi x sin pi y) with their eigenvalues.
struct Grid {
  Mesh mesh;
  std::vector<i32> dirlist;
  i32 ndir, nev = 2;
  Buf<double> evec, ritz, est;

  explicit Grid(i32 cells)
      : mesh(oxlip::testing::grid_square((cells + 1) * (cells + 1), cells)),
        dirlist(mesh.dirichlet_nodes()),
        ndir(static_cast<i32>(dirlist.size())),
        evec(extent(mesh.nmax, 2)),
        ritz(350),
        est(2) {
    const Mat<double> u = evec.mat(mesh.nmax);
    const double pi = std::acos(-1.0);
    for (i32 a = 1; a <= mesh.nnode; ++a) {
      const double x = mesh.xnode(a), y = mesh.ynode(a);
      u(a, 1) = std::sin(pi * x) * std::sin(pi * y);
      // Both modes vanish where x or y is 0 or 1, so the Dirichlet boundary holds; they are mode
      // (1,1) and mode (2,1) of the square.
      u(a, 2) = std::sin(2 * pi * x) * std::sin(pi * y);
    }
    // These are the exact eigenvalues of the negative Laplacian for the two modes: (1^2 + 1^2)
    // pi^2 ≈ 19.74 and (2^2 + 1^2) pi^2 ≈ 49.35.
    ritz(1) = 2 * pi * pi;
    ritz(2) = 5 * pi * pi;
  }
};

// 2 m^2 triangles: 100352 and 1002528.
constexpr i32 kSmall = 224;
constexpr i32 kLarge = 708;
// Column numbers of evec to estimate, 1-based; kNsel must equal the length of this array.
constexpr i32 kIsel[2] = {1, 2};
constexpr i32 kNsel = 2;
constexpr double kTheta = 0.5;

// Called after the loop. kIsIterationInvariantRate multiplies ntri by the iteration count and
// divides by elapsed time, and kInvert turns that into seconds per triangle: 100352 triangles in
// 10 ms per iteration give about 100 ns.
void set_counters(benchmark::State& state, const Grid& g) {
  state.counters["triangles"] = g.mesh.ntri;
  // Seconds per triangle, printed with its SI prefix (n for nanoseconds).
  state.counters["time_per_triangle"] = benchmark::Counter(
      g.mesh.ntri, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

using Bubble = void (*)(const i32*, const i32*, i32*, const double*, const double*, const i32&,
                        const i32&, const i32&, const i32&, const i32&, const i32&, const double*,
                        const double*, const i32&, const i32*, const i32&, const double&, double*);
using Residual = void (*)(const i32*, const i32*, i32*, const double*, const double*, const i32&,
                          const i32&, const i32&, const i32&, const i32&, const i32&, const double*,
                          const double*, const i32&, const i32*, const i32&, const double&, double*,
                          const i32*, const i32&);

// The estimator is a template argument, so each instantiation calls one function directly; it must
// match Bubble exactly.
template <Bubble f>
void BM_bubble(benchmark::State& state) {
  // Grid is built before the loop, so mesh generation and the sine fill are not timed;
  // state.range(0) is kSmall or kLarge.
  Grid g(static_cast<i32>(state.range(0)));
  Mesh& m = g.mesh;
  for (auto _ : state) {
    // Every iteration gets the same inputs; edflag is passed writable, so an estimator may change
    // it between iterations.
    f(m.triedge.data(), m.edgenode.data(), m.edflag.data(), m.xnode.data(), m.ynode.data(), m.nmax,
      m.maxedge, m.maxtri, m.nnode, m.nedge, m.ntri, g.ritz.data(), g.evec.data(), g.nev, kIsel,
      kNsel, kTheta, g.est.data());
    // Reading est's address keeps the call from being discarded as dead code, and ClobberMemory
    // forces its stores to finish inside the timed region.
    benchmark::DoNotOptimize(g.est.data());
    benchmark::ClobberMemory();
  }
  set_counters(state, g);
}

template <Residual f>
void BM_residual(benchmark::State& state) {
  Grid g(static_cast<i32>(state.range(0)));
  Mesh& m = g.mesh;
  for (auto _ : state) {
    // The same call as in BM_bubble, plus the Dirichlet node list and its count that the Residual
    // signature appends.
    f(m.triedge.data(), m.edgenode.data(), m.edflag.data(), m.xnode.data(), m.ynode.data(), m.nmax,
      m.maxedge, m.maxtri, m.nnode, m.nedge, m.ntri, g.ritz.data(), g.evec.data(), g.nev, kIsel,
      kNsel, kTheta, g.est.data(), g.dirlist.data(), g.ndir);
    benchmark::DoNotOptimize(g.est.data());
    benchmark::ClobberMemory();
  }
  set_counters(state, g);
}

// Each registration times one estimator at both sizes: triest1 to triest3 match Bubble, and
// triest4 and triest5 match Residual.
BENCHMARK_TEMPLATE(BM_bubble, oxlip::triest1)
    ->Arg(kSmall)
    ->Arg(kLarge)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_bubble, oxlip::triest2)
    ->Arg(kSmall)
    ->Arg(kLarge)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_bubble, oxlip::triest3)
    ->Arg(kSmall)
    ->Arg(kLarge)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_residual, oxlip::triest4)
    ->Arg(kSmall)
    ->Arg(kLarge)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_residual, oxlip::triest5)
    ->Arg(kSmall)
    ->Arg(kLarge)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
