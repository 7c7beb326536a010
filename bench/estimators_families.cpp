// Speed of the five estimators with two selected pairs on structured
// triangulations of the unit square of about 10^5 and 10^6 triangles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "common/arrays.hpp"
#include "estimators/estimators.hpp"

namespace {

using oxlip::Buf;
using oxlip::extent;
using oxlip::i32;
using oxlip::Mat;

// (m+1)^2 nodes row by row, each cell cut by its rising diagonal; Dirichlet
// boundary.  Two columns of u with their eigenvalues.
struct Grid {
  i32 m, nmax, maxedge, maxtri, nnode = 0, nedge = 0, ntri = 0, ndir = 0, nev = 2;
  Buf<double> xnode, ynode, evec, ritz, est;
  Buf<i32> edgenode, edflag, triedge, dirlist;

  explicit Grid(i32 cells)
      : m(cells),
        nmax((cells + 1) * (cells + 1)),
        maxedge(3 * nmax),
        maxtri(2 * nmax),
        xnode(nmax),
        ynode(nmax),
        evec(extent(nmax, 2)),
        ritz(350),
        est(2),
        edgenode(extent(maxedge, 2)),
        edflag(extent(maxedge, 2)),
        triedge(extent(maxtri, 3)),
        dirlist(nmax) {
    const i32 w = m + 1;
    auto node = [w](i32 i, i32 j) { return j * w + i + 1; };
    Buf<i32> east(nmax), north(nmax), diag(nmax);
    const Mat<i32> en = edgenode.mat(maxedge), ef = edflag.mat(maxedge);
    const Mat<i32> te = triedge.mat(maxtri);
    const Mat<double> u = evec.mat(nmax);
    const double h = 1.0 / m, pi = std::acos(-1.0);
    for (i32 j = 0; j <= m; ++j) {
      for (i32 i = 0; i <= m; ++i) {
        const i32 a = node(i, j);
        const double x = i * h, y = j * h;
        xnode(a) = x;
        ynode(a) = y;
        u(a, 1) = std::sin(pi * x) * std::sin(pi * y);
        u(a, 2) = std::sin(2 * pi * x) * std::sin(pi * y);
        if (i == 0 || j == 0 || i == m || j == m) dirlist(++ndir) = a;
        auto add = [&](i32 b, bool boundary) {
          ++nedge;
          en(nedge, 1) = a;
          en(nedge, 2) = b;
          ef(nedge, 1) = boundary ? 1 : 0;
          return nedge;
        };
        if (i < m) east(a) = add(node(i + 1, j), j == 0 || j == m);
        if (j < m) north(a) = add(node(i, j + 1), i == 0 || i == m);
        if (i < m && j < m) diag(a) = add(node(i + 1, j + 1), false);
      }
    }
    nnode = nmax;
    for (i32 j = 0; j < m; ++j) {
      for (i32 i = 0; i < m; ++i) {
        const i32 a = node(i, j), b = node(i + 1, j), d = node(i, j + 1);
        ++ntri;
        te(ntri, 1) = east(a);
        te(ntri, 2) = north(b);
        te(ntri, 3) = diag(a);
        ++ntri;
        te(ntri, 1) = diag(a);
        te(ntri, 2) = east(d);
        te(ntri, 3) = north(a);
      }
    }
    ritz(1) = 2 * pi * pi;
    ritz(2) = 5 * pi * pi;
  }
};

// 2 m^2 triangles: 100352 and 1002528.
constexpr i32 kSmall = 224;
constexpr i32 kLarge = 708;
constexpr i32 kIsel[2] = {1, 2};
constexpr i32 kNsel = 2;
constexpr double kTheta = 0.5;

void set_counters(benchmark::State& state, const Grid& g) {
  state.counters["triangles"] = g.ntri;
  // Seconds per triangle, printed with its SI prefix (n for nanoseconds).
  state.counters["time_per_triangle"] = benchmark::Counter(
      g.ntri, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

using Bubble = void (*)(const i32*, const i32*, i32*, const double*, const double*, const i32&,
                        const i32&, const i32&, const i32&, const i32&, const i32&, const double*,
                        const double*, const i32&, const i32*, const i32&, const double&, double*);
using Residual = void (*)(const i32*, const i32*, i32*, const double*, const double*, const i32&,
                          const i32&, const i32&, const i32&, const i32&, const i32&, const double*,
                          const double*, const i32&, const i32*, const i32&, const double&, double*,
                          const i32*, const i32&);

template <Bubble f>
void BM_bubble(benchmark::State& state) {
  Grid g(static_cast<i32>(state.range(0)));
  for (auto _ : state) {
    f(g.triedge.data(), g.edgenode.data(), g.edflag.data(), g.xnode.data(), g.ynode.data(), g.nmax,
      g.maxedge, g.maxtri, g.nnode, g.nedge, g.ntri, g.ritz.data(), g.evec.data(), g.nev, kIsel,
      kNsel, kTheta, g.est.data());
    benchmark::DoNotOptimize(g.est.data());
    benchmark::ClobberMemory();
  }
  set_counters(state, g);
}

template <Residual f>
void BM_residual(benchmark::State& state) {
  Grid g(static_cast<i32>(state.range(0)));
  for (auto _ : state) {
    f(g.triedge.data(), g.edgenode.data(), g.edflag.data(), g.xnode.data(), g.ynode.data(), g.nmax,
      g.maxedge, g.maxtri, g.nnode, g.nedge, g.ntri, g.ritz.data(), g.evec.data(), g.nev, kIsel,
      kNsel, kTheta, g.est.data(), g.dirlist.data(), g.ndir);
    benchmark::DoNotOptimize(g.est.data());
    benchmark::ClobberMemory();
  }
  set_counters(state, g);
}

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
