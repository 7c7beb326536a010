// One Rayleigh-Ritz update with previous blocks (nblock 5, nev 10) on an
// adaptive level of the L-shape with about 2*10^4 nodes, for iprev 0, 1
// and 2, beside the update on [U, W] (nblock 2).  The pool holds the U
// blocks of the level's own updates, made before the timing as a run makes
// them, so that with iprev 0, where the previous blocks enter as stored,
// columns close to the Ritz vectors leave the basis as they do in a run.
//
// Counters: products (products with K and M of the update's projection: 2
// per column of the basis as it entered, however many columns leave it),
// time_per_product (the update's time over those products; the n (n + 1)
// inner products of the projection of n columns are the larger part of
// it).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "common/arrays.hpp"
#include "driver/solve/products.hpp"
#include "driver/state.hpp"
#include "support/files.hpp"
#include "support/inprocess.hpp"
#include "support/run.hpp"

namespace {

using oxlip::DriverState;
using oxlip::i32;
using oxlip::Mat;

constexpr i32 kNev = 10;
constexpr i32 kNodes = 20000;

// W = K u_j - ritz(j) M u_j on the free rows, the corrections of a step
// without inner passes.
void residual_corrections(DriverState& s) {
  const Mat<double> rvec = s.rvec_m(), cvec = s.cvec_m();
  for (i32 j = 1; j <= s.nev; ++j) {
    oxlip::kprod(s, rvec.col(j), cvec.col(j));
    oxlip::mprod(s, rvec.col(j), s.wvec.data());
    for (i32 p = 1; p <= s.nfree; ++p) {
      const i32 f = s.freelist(p);
      cvec(f, j) = cvec(f, j) - s.ritz(j) * s.wvec(f);
    }
  }
}

// What an update reads and changes, to start every timed update alike.
struct Snapshot {
  std::vector<double> rvec, cvec, pvec;
  std::vector<i32> pstamp;
  i32 nit = 0, nstep = 0, nstore = 0;
  void take(const DriverState& s) {
    rvec.assign(s.rvec.data(), s.rvec.data() + static_cast<std::size_t>(s.nmax) * s.nev);
    cvec.assign(s.cvec.data(), s.cvec.data() + rvec.size());
    const i32 np = s.nev * (s.nblock > 3 ? s.nblock - 2 : 1);
    pvec.assign(s.pvec.data(), s.pvec.data() + static_cast<std::size_t>(s.nmax) * np);
    pstamp.assign(s.pstamp.data(), s.pstamp.data() + (s.nblock > 3 ? s.nblock - 2 : 1));
    nit = s.nit, nstep = s.nstep, nstore = s.nstore;
  }
  void give(DriverState& s) const {
    std::copy(rvec.begin(), rvec.end(), s.rvec.data());
    std::copy(cvec.begin(), cvec.end(), s.cvec.data());
    std::copy(pvec.begin(), pvec.end(), s.pvec.data());
    std::copy(pstamp.begin(), pstamp.end(), s.pstamp.data());
    s.nit = nit, s.nstep = nstep, s.nstore = nstore;
  }
};

// A driver state on the level, its pool filled by nblock - 1 updates, and
// the state before the next update.  The level passes print their table
// rows; standard output is closed meanwhile.
struct Level {
  std::unique_ptr<oxlip::testing::InProcess> run;
  Snapshot before;
};

Level& level(i32 nblock, i32 iprev) {
  static std::map<std::pair<i32, i32>, Level> made;
  Level& l = made[{nblock, iprev}];
  if (l.run) return l;
  oxlip::testing::InputParams p;
  p.nstop = 1000000;
  p.nmax = 4 * kNodes;
  p.maxlev = 40;
  p.nev = kNev;
  p.nsel = 1;
  p.isel = {1};
  p.iest = 2;
  p.iout = 0;
  p.nblock = nblock;
  p.iprev = iprev;
  std::fflush(stdout);
  const int out = dup(1), null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  l.run = std::make_unique<oxlip::testing::InProcess>(
      p, oxlip::testing::example_file("lshape", "domain"));
  l.run->start();
  DriverState& s = l.run->s;
  while (s.nnode < kNodes) l.run->pass();
  std::fflush(stdout);
  dup2(out, 1);
  close(out);
  close(null);
  s.nit = 0;
  for (i32 k = 0; k < nblock - 1; ++k) {
    residual_corrections(s);
    oxlip::rrstep(s);
  }
  residual_corrections(s);
  l.before.take(s);
  return l;
}

void BM_update(benchmark::State& state) {
  const i32 nblock = static_cast<i32>(state.range(0)), iprev = static_cast<i32>(state.range(1));
  Level& l = level(nblock, iprev);
  DriverState& s = l.run->s;
  for (auto _ : state) {
    state.PauseTiming();
    l.before.give(s);
    state.ResumeTiming();
    oxlip::rrstep(s);
  }
  state.counters["nodes"] = s.nnode;
  state.counters["products"] = s.nrrprod;
  state.counters["time_per_product"] = benchmark::Counter(
      static_cast<double>(s.nrrprod), benchmark::Counter::kIsIterationInvariantRate |
                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_update)
    ->ArgNames({"nblock", "iprev"})
    ->Args({2, 1})
    ->Args({5, 0})
    ->Args({5, 1})
    ->Args({5, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
