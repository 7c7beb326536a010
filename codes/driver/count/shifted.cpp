#include "driver/count/shifted.hpp"

#include <algorithm>
#include <utility>

#include "common/arrays.hpp"

namespace oxlip {

namespace {

// Position of every free node in freelist, 0 for a Dirichlet node: the
// list is appended level by level, so a free node keeps its position and
// the free nodes of level l are positions 1..lvfree(l).
std::vector<i32> positions(const DriverState& s) {
  std::vector<i32> pos(static_cast<std::size_t>(s.nnode) + 1, 0);
  for (i32 p = 1; p <= s.nfree; ++p) pos[static_cast<std::size_t>(s.freelist(p))] = p;
  return pos;
}

// The upper triangle of level c's edges between free nodes, row by row
// (compressed rows over positions 1..nfc), with one accumulator per entry.
struct Pattern {
  std::vector<i32> start, col;
  std::vector<double> val;
  // Accumulator of (i, j), i < j, or null outside the pattern.
  double* find(i32 i, i32 j) {
    for (i32 k = start[static_cast<std::size_t>(i)]; k < start[static_cast<std::size_t>(i) + 1]; ++k)
      if (col[static_cast<std::size_t>(k)] == j) return &val[static_cast<std::size_t>(k)];
    return nullptr;
  }
};

Pattern level_pattern(const DriverState& s, const std::vector<i32>& pos, i32 c, i32 nfc) {
  const i32 e0 = c > 1 ? s.cumedge(c - 1) : 0;
  const Mat<i32> se = s.stkedge_m();
  Pattern pt;
  pt.start.assign(static_cast<std::size_t>(nfc) + 2, 0);
  auto ends = [&](i32 e) {
    const i32 a = pos[static_cast<std::size_t>(se(e, 1))], b = pos[static_cast<std::size_t>(se(e, 2))];
    return std::make_pair(std::min(a, b), std::max(a, b));
  };
  for (i32 e = e0 + 1; e <= s.cumedge(c); ++e) {
    const auto [a, b] = ends(e);
    if (a > 0) ++pt.start[static_cast<std::size_t>(a) + 1];
  }
  for (std::size_t i = 1; i < pt.start.size(); ++i) pt.start[i] += pt.start[i - 1];
  pt.col.resize(static_cast<std::size_t>(pt.start.back()));
  pt.val.assign(pt.col.size(), 0.0);
  std::vector<i32> fill(pt.start.begin(), pt.start.end() - 1);
  for (i32 e = e0 + 1; e <= s.cumedge(c); ++e) {
    const auto [a, b] = ends(e);
    if (a > 0) pt.col[static_cast<std::size_t>(fill[static_cast<std::size_t>(a)]++)] = b;
  }
  return pt;
}

// One step, level f to level f - 1: a new free node of level f takes half
// of each of its two parents (a Dirichlet parent adds nothing); the other
// free nodes are those of level f - 1.
// `each(fn)` calls fn(i, j, v) for every entry of the fine matrix.
template <class Each>
Shifted restrict_once(const DriverState& s, const std::vector<i32>& pos, const Each& each, i32 f) {
  const i32 c = f - 1, nfc = s.lvfree(c), nff = s.lvfree(f);
  std::vector<i32> par(2 * static_cast<std::size_t>(nff - nfc), 0);
  const Mat<i32> pr = s.pairs_m();
  for (i32 k = s.cumpair(c) + 1; k <= s.cumpair(f); ++k) {
    const std::size_t slot = 2 * static_cast<std::size_t>(pos[static_cast<std::size_t>(pr(k, 1))] - nfc - 1);
    par[par[slot] == 0 ? slot : slot + 1] = pos[static_cast<std::size_t>(pr(k, 2))];
  }
  struct Term {
    i32 p;
    double w;
  };
  auto terms = [&](i32 i, Term* t) {
    if (i <= nfc) {
      t[0] = {i, 1.0};
      return 1;
    }
    int n = 0;
    for (int h = 0; h < 2; ++h) {
      const i32 p = par[2 * static_cast<std::size_t>(i - nfc - 1) + static_cast<std::size_t>(h)];
      if (p > 0) t[n++] = {p, 0.5};
    }
    return n;
  };
  Pattern pt = level_pattern(s, pos, c, nfc);
  std::vector<double> diag(static_cast<std::size_t>(nfc) + 1, 0.0);
  Shifted coarse;  // the contributions outside the pattern, then the rest
  auto add = [&](i32 a, i32 b, double v) {
    if (a == b) {
      diag[static_cast<std::size_t>(a)] += v;
    } else if (double* x = pt.find(std::min(a, b), std::max(a, b))) {
      *x += v;
    } else {
      coarse.put(a, b, v);
    }
  };
  each([&](i32 i, i32 j, double v) {
    Term ti[2], tj[2];
    const int ni = terms(i, ti), nj = terms(j, tj);
    if (i == j) {
      // Each unordered pair of the row's terms once.
      for (int x = 0; x < ni; ++x)
        for (int y = x; y < ni; ++y) add(ti[x].p, ti[y].p, v * ti[x].w * ti[y].w);
    } else {
      // The entry stands for (i, j) and (j, i): both land on a shared term.
      for (int x = 0; x < ni; ++x)
        for (int y = 0; y < nj; ++y)
          add(ti[x].p, tj[y].p, (ti[x].p == tj[y].p ? 2.0 : 1.0) * v * ti[x].w * tj[y].w);
    }
  });
  coarse.reserve(coarse.a.size() + static_cast<std::size_t>(nfc) + pt.val.size());
  for (i32 p = 1; p <= nfc; ++p) coarse.put(p, p, diag[static_cast<std::size_t>(p)]);
  for (i32 p = 1; p <= nfc; ++p)
    for (i32 k = pt.start[static_cast<std::size_t>(p)]; k < pt.start[static_cast<std::size_t>(p) + 1]; ++k)
      coarse.put(p, pt.col[static_cast<std::size_t>(k)], pt.val[static_cast<std::size_t>(k)]);
  return coarse;
}

// Calls fn(i, j, v) for every entry of K - sigma M of the current mesh on
// its free nodes, read from the edge form.
template <class Fn>
void each_final(const DriverState& s, const std::vector<i32>& pos, double sigma, Fn&& fn) {
  for (i32 p = 1; p <= s.nfree; ++p) {
    const i32 f = s.freelist(p);
    fn(p, p, s.adiag(f) - sigma * s.mdiag(f));
  }
  const Mat<i32> en = s.edgenode_m();
  for (i32 e = 1; e <= s.nedge; ++e) {
    const i32 a = pos[static_cast<std::size_t>(en(e, 1))], b = pos[static_cast<std::size_t>(en(e, 2))];
    if (a > 0 && b > 0) fn(a, b, s.aedge(e) - sigma * s.medge(e));
  }
}

}  // namespace

Shifted shifted_matrix(const DriverState& s, double sigma, i32 l) {
  const std::vector<i32> pos = positions(s);
  auto final_entries = [&](auto&& fn) { each_final(s, pos, sigma, fn); };
  if (l >= s.nlev) {
    Shifted m;
    std::size_t nz = 0;
    final_entries([&](i32, i32, double) { ++nz; });
    m.reserve(nz);
    final_entries([&](i32 i, i32 j, double v) { m.put(i, j, v); });
    return m;
  }
  // The final mesh's matrix is read where it lies; only the coarser ones
  // are formed.
  Shifted m = restrict_once(s, pos, final_entries, s.nlev);
  for (i32 f = s.nlev - 1; f > l; --f) {
    const Shifted& fine = m;
    auto entries = [&](auto&& fn) {
      for (std::size_t k = 0; k < fine.a.size(); ++k) fn(fine.irn[k], fine.jcn[k], fine.a[k]);
    };
    m = restrict_once(s, pos, entries, f);
  }
  return m;
}

}  // namespace oxlip
