// Speed of assembly and of the edge-form product on structured meshes of
// the unit square, beside a plain streaming loop over the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "common/arrays.hpp"
#include "operators/operators.hpp"

namespace {

using oxlip::Buf;
using oxlip::extent;
using oxlip::i32;
using oxlip::Mat;

// (m+1)^2 nodes row by row, each cell cut by its rising diagonal; the edges
// of each node (east, north, diagonal) numbered in node order, so that the
// tables are in the order a refinement would leave them on a grid.
struct Grid {
  i32 m, nmax, maxedge, maxtri, nnode = 0, nedge = 0, ntri = 0;
  Buf<double> xnode, ynode, adiag, mdiag, aedge, medge, x, y;
  Buf<i32> edgenode, triedge, dirlist;
  i32 ndir = 0;

  explicit Grid(i32 cells)
      : m(cells),
        nmax((cells + 1) * (cells + 1)),
        maxedge(3 * nmax),
        maxtri(2 * nmax),
        xnode(nmax),
        ynode(nmax),
        adiag(nmax),
        mdiag(nmax),
        aedge(maxedge),
        medge(maxedge),
        x(nmax),
        y(nmax),
        edgenode(extent(maxedge, 2)),
        triedge(extent(maxtri, 3)),
        dirlist(nmax) {
    const i32 w = m + 1;
    auto node = [w](i32 i, i32 j) { return j * w + i + 1; };
    Buf<i32> east(nmax), north(nmax), diag(nmax);
    const Mat<i32> en = edgenode.mat(maxedge), te = triedge.mat(maxtri);
    const double h = 1.0 / m;
    for (i32 j = 0; j <= m; ++j) {
      for (i32 i = 0; i <= m; ++i) {
        const i32 a = node(i, j);
        xnode(a) = i * h;
        ynode(a) = j * h;
        if (i == 0 || j == 0 || i == m || j == m) dirlist(++ndir) = a;
        auto add = [&](i32 b) {
          ++nedge;
          en(nedge, 1) = a;
          en(nedge, 2) = b;
          return nedge;
        };
        if (i < m) east(a) = add(node(i + 1, j));
        if (j < m) north(a) = add(node(i, j + 1));
        if (i < m && j < m) diag(a) = add(node(i + 1, j + 1));
      }
    }
    nnode = nmax;
    for (i32 j = 0; j < m; ++j) {
      for (i32 i = 0; i < m; ++i) {
        const i32 a = node(i, j), b = node(i + 1, j), d = node(i, j + 1);
        // Lower triangle a, b, c: edges ab, bc, ac; upper a, c, d: ac, cd, ad.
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
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (i32 k = 1; k <= nnode; ++k) x(k) = u(gen);
    for (i32 k = 1; k <= ndir; ++k) x(dirlist(k)) = 0.0;
    assemble();
  }

  i32 assemble() {
    i32 degen = 0;
    oxlip::tr2am(triedge.data(), edgenode.data(), xnode.data(), ynode.data(), nmax, maxedge, maxtri,
                 nnode, nedge, ntri, adiag.data(), mdiag.data(), aedge.data(), medge.data(), degen);
    return degen;
  }

  // Bytes that one product must move at the least: d, x and y once in the
  // node pass, the edge table and the edge values once, and x and y once
  // more in the edge pass; the Dirichlet list is left out.
  std::int64_t product_bytes() const {
    return std::int64_t{8} * 5 * nnode + std::int64_t{16} * nedge;
  }
};

// About 10^5 and 10^6 nodes.
constexpr i32 kSmall = 316;
constexpr i32 kLarge = 1000;

void set_counters(benchmark::State& state, const Grid& g) {
  state.counters["nodes"] = g.nnode;
  // Seconds per node, printed with its SI prefix (n for nanoseconds).
  state.counters["time_per_node"] = benchmark::Counter(
      g.nnode, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ap(benchmark::State& state) {
  Grid g(static_cast<i32>(state.range(0)));
  for (auto _ : state) {
    oxlip::ap(g.x.data(), g.y.data(), g.adiag.data(), g.aedge.data(), g.edgenode.data(), g.nmax,
              g.maxedge, g.nnode, g.nedge, g.dirlist.data(), g.ndir);
    benchmark::DoNotOptimize(g.y.data());
    benchmark::ClobberMemory();
  }
  set_counters(state, g);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * g.product_bytes());
}
BENCHMARK(BM_ap)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);

void BM_tr2am(benchmark::State& state) {
  Grid g(static_cast<i32>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(g.assemble());
    benchmark::ClobberMemory();
  }
  set_counters(state, g);
}
BENCHMARK(BM_tr2am)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);

// A triad a = b + s c over three arrays that together hold as many bytes as
// one product moves on the grid of the same size.
void BM_stream(benchmark::State& state) {
  const i32 m = static_cast<i32>(state.range(0));
  const std::int64_t nnode = std::int64_t{m + 1} * (m + 1);
  const std::int64_t nedge = 3 * std::int64_t{m} * m + 2 * m;
  const std::int64_t bytes = 8 * 5 * nnode + 16 * nedge;
  const std::int64_t len = bytes / 24;
  Buf<double> a(len), b(len), c(len);
  for (std::int64_t k = 0; k < len; ++k) {
    b.data()[k] = 1.0;
    c.data()[k] = 2.0;
  }
  const double s = 0.5;
  for (auto _ : state) {
    double* __restrict pa = a.data();
    const double* __restrict pb = b.data();
    const double* __restrict pc = c.data();
    for (std::int64_t k = 0; k < len; ++k) pa[k] = pb[k] + s * pc[k];
    benchmark::DoNotOptimize(a.data());
    benchmark::ClobberMemory();
  }
  state.counters["nodes"] = static_cast<double>(nnode);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 24 * len);
}
BENCHMARK(BM_stream)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
