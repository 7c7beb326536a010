// Speed of assembly and of the edge-form product on structured meshes of
// the unit square, beside a plain streaming loop over the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "common/arrays.hpp"
#include "operators/operators.hpp"
#include "support/meshes.hpp"

namespace {

using oxlip::Buf;
using oxlip::i32;
using oxlip::testing::Mesh;

// The unit square on m x m cells with Dirichlet boundary, its edges in node
// order as a refinement leaves them on a grid; the assembled matrices and
// two vectors for the product.
struct Grid {
  Mesh mesh;
  std::vector<i32> dirlist;
  i32 ndir;
  Buf<double> adiag, mdiag, aedge, medge, x, y;

  explicit Grid(i32 cells)
      : mesh(oxlip::testing::grid_square((cells + 1) * (cells + 1), cells)),
        dirlist(mesh.dirichlet_nodes()),
        ndir(static_cast<i32>(dirlist.size())),
        adiag(mesh.nmax),
        mdiag(mesh.nmax),
        aedge(mesh.maxedge),
        medge(mesh.maxedge),
        x(mesh.nmax),
        y(mesh.nmax) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (i32 k = 1; k <= mesh.nnode; ++k) x(k) = u(gen);
    for (i32 k : dirlist) x(k) = 0.0;
    assemble();
  }

  i32 assemble() {
    const Mesh& m = mesh;
    i32 degen = 0;
    oxlip::tr2am(m.triedge.data(), m.edgenode.data(), m.xnode.data(), m.ynode.data(), m.nmax,
                 m.maxedge, m.maxtri, m.nnode, m.nedge, m.ntri, adiag.data(), mdiag.data(),
                 aedge.data(), medge.data(), degen);
    return degen;
  }

  // Bytes that one product must move at the least: d, x and y once in the
  // node pass, the edge table and the edge values once, and x and y once
  // more in the edge pass; the Dirichlet list is left out.
  std::int64_t product_bytes() const {
    return std::int64_t{8} * 5 * mesh.nnode + std::int64_t{16} * mesh.nedge;
  }
};

// About 10^5 and 10^6 nodes.
constexpr i32 kSmall = 316;
constexpr i32 kLarge = 1000;

void set_counters(benchmark::State& state, const Grid& g) {
  state.counters["nodes"] = g.mesh.nnode;
  // Seconds per node, printed with its SI prefix (n for nanoseconds).
  state.counters["time_per_node"] = benchmark::Counter(
      g.mesh.nnode, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ap(benchmark::State& state) {
  Grid g(static_cast<i32>(state.range(0)));
  const Mesh& m = g.mesh;
  for (auto _ : state) {
    oxlip::ap(g.x.data(), g.y.data(), g.adiag.data(), g.aedge.data(), m.edgenode.data(), m.nmax,
              m.maxedge, m.nnode, m.nedge, g.dirlist.data(), g.ndir);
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
