// One refinement of large meshes by ugs: every edge (mode 2), and random
// marks completed by the closure pass (mode 1).  The counter ns_per_tri is
// the time per triangle of the mesh on entry; it should not grow with the
// mesh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "common/arrays.hpp"
#include "mesh/mesh.hpp"

namespace {

using oxlip::Buf;
using oxlip::extent;
using oxlip::i32;
using oxlip::Mat;

struct Tables {
  i32 nmax = 0, maxedge = 0, maxtri = 0;
  i32 nnode = 0, nedge = 0, ntri = 0, nfree = 0, npair = 0;
  i32 curve0 = 1, nslot = 1;
  Buf<double> x, y, curve{3};
  Buf<i32> fl, en, ef, te, tf, np;

  explicit Tables(i32 n)
      : nmax(n), maxedge(3 * n), maxtri(2 * n), x(n), y(n), fl(n), en(extent(3 * n, 2)),
        ef(extent(3 * n, 2)), te(extent(2 * n, 3)), tf(extent(2 * n, 2)), np(extent(3 * n, 2)) {}

  Mat<i32> E() const { return en.mat(maxedge); }
  Mat<i32> F() const { return ef.mat(maxedge); }
  Mat<i32> T() const { return te.mat(maxtri); }
  Mat<i32> K() const { return tf.mat(maxtri); }

  void refine(i32 irefm, i32 nlev) {
    oxlip::ugs(x.data(), y.data(), fl.data(), en.data(), ef.data(), te.data(), tf.data(),
               np.data(), nmax, maxedge, maxtri, nnode, nedge, ntri, nfree, irefm, npair, nlev,
               curve0, nslot, curve.data());
  }

  // The used rows of o, into tables of the same capacities.
  void copy_from(const Tables& o) {
    nnode = o.nnode, nedge = o.nedge, ntri = o.ntri, nfree = o.nfree, npair = 0;
    std::copy(o.x.data(), o.x.data() + nnode, x.data());
    std::copy(o.y.data(), o.y.data() + nnode, y.data());
    std::copy(o.fl.data(), o.fl.data() + nfree, fl.data());
    for (i32 c = 1; c <= 2; ++c) {
      std::copy(o.E().col(c), o.E().col(c) + nedge, E().col(c));
      std::copy(o.F().col(c), o.F().col(c) + nedge, F().col(c));
      std::copy(o.K().col(c), o.K().col(c) + ntri, K().col(c));
    }
    for (i32 c = 1; c <= 3; ++c) std::copy(o.T().col(c), o.T().col(c) + ntri, T().col(c));
  }
};

// The unit square on n x n cells, two triangles per cell; the bottom side
// natural (marker 0), the other sides Dirichlet.
void grid(Tables& m, i32 n) {
  auto id = [n](i32 i, i32 j) { return j * (n + 1) + i + 1; };
  const i32 nh = n * (n + 1), nv = (n + 1) * n;
  auto h = [n](i32 i, i32 j) { return j * n + i + 1; };
  auto v = [n, nh](i32 i, i32 j) { return nh + j * (n + 1) + i + 1; };
  auto d = [n, nh, nv](i32 i, i32 j) { return nh + nv + j * n + i + 1; };
  m.nnode = (n + 1) * (n + 1);
  for (i32 j = 0; j <= n; ++j)
    for (i32 i = 0; i <= n; ++i) {
      m.x(id(i, j)) = static_cast<double>(i) / n;
      m.y(id(i, j)) = static_cast<double>(j) / n;
    }
  const Mat<i32> en = m.E(), ef = m.F(), te = m.T(), tf = m.K();
  auto set = [&](i32 e, i32 a, i32 b, i32 marker) {
    en(e, 1) = a;
    en(e, 2) = b;
    ef(e, 1) = marker;
  };
  for (i32 j = 0; j <= n; ++j)
    for (i32 i = 0; i < n; ++i) set(h(i, j), id(i, j), id(i + 1, j), j == n ? 1 : 0);
  for (i32 j = 0; j < n; ++j)
    for (i32 i = 0; i <= n; ++i) set(v(i, j), id(i, j), id(i, j + 1), i == 0 || i == n ? 1 : 0);
  for (i32 j = 0; j < n; ++j)
    for (i32 i = 0; i < n; ++i) set(d(i, j), id(i, j), id(i + 1, j + 1), 0);
  m.nedge = nh + nv + n * n;
  for (i32 j = 0; j < n; ++j)
    for (i32 i = 0; i < n; ++i) {
      // (ll, lr, ur) and (ur, ul, ll): edge 1 = P-Q, edge 2 = Q-R, edge 3 = R-P.
      ++m.ntri;
      te(m.ntri, 1) = h(i, j), te(m.ntri, 2) = v(i + 1, j), te(m.ntri, 3) = d(i, j);
      tf(m.ntri, 1) = 0, tf(m.ntri, 2) = 1;
      ++m.ntri;
      te(m.ntri, 1) = h(i, j + 1), te(m.ntri, 2) = v(i, j), te(m.ntri, 3) = d(i, j);
      tf(m.ntri, 1) = 0, tf(m.ntri, 2) = 1;
    }
  // Free: every node off the top, left and right sides.
  for (i32 j = 0; j < n; ++j)
    for (i32 i = 1; i < n; ++i) m.fl(++m.nfree) = id(i, j);
  std::sort(m.fl.data(), m.fl.data() + m.nfree);
}

struct Rng {
  std::uint64_t s = 88172645463325252ULL;
  bool chance(std::uint32_t k) {  // probability k / 1000
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return (s >> 11) % 1000 < k;
  }
};

void mark(Tables& m, std::uint32_t k, Rng& rng) {
  const Mat<i32> ef = m.F();
  for (i32 e = 1; e <= m.nedge; ++e) ef(e, 2) = rng.chance(k) ? 1 : 0;
}

// Triangles on entry: about 1e5 and 1e6.
i32 cells(std::int64_t tris) {
  i32 n = 1;
  while (2LL * n * n < tris) ++n;
  return n;
}

void run(benchmark::State& state, i32 mode) {
  const i32 n = cells(state.range(0));
  // One capacity for both sizes, as in a run whose mesh grows within a
  // fixed nmax: room for a mode-2 refinement of the larger mesh.
  const i32 nmax = 2700000;
  Tables start(nmax), work(nmax);
  grid(start, n);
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
  }
  state.counters["tris_in"] = static_cast<double>(tris);
  state.counters["tris_out"] = static_cast<double>(work.ntri);
  state.counters["ns_per_tri"] = benchmark::Counter(
      static_cast<double>(tris) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ugs_mode2(benchmark::State& state) { run(state, 2); }
void BM_ugs_mode1(benchmark::State& state) { run(state, 1); }

BENCHMARK(BM_ugs_mode2)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ugs_mode1)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
