/*
 * Counts the discrete eigenvalues of a final mesh below a shift. The constructor builds the graph
 * of free nodes from the edge table, orders it by reverse Cuthill-McKee and fixes the envelope
 * profile once: first_ gives each row's first column and start_ each row's offset. Each call to
 * below refills that envelope with K - sigma M for its shift and runs a row-oriented LDL^T,
 * counting negative pivots. row_of_ maps node numbers to freelist positions, and order_ maps those
 * positions to envelope rows. The FinalMesh is held by reference, so it must outlive the count.
 */
#include "support/sturm.hpp"

#include <algorithm>
#include <cmath>
#include <queue>
#include <sstream>
#include <string>

namespace oxlip::testing {

EigenvalueCount::EigenvalueCount(const FinalMesh& f) : f_(f) {
  const int n = f.nfree;
  row_of_.assign(static_cast<std::size_t>(f.nnode) + 1, -1);
  // row_of_ is indexed by node number 1..nnode (slot 0 unused); nodes not in freelist keep -1.
  for (int k = 1; k <= n; ++k) row_of_[static_cast<std::size_t>(f.freelist(k))] = k - 1;
  std::vector<std::vector<int>> adj(static_cast<std::size_t>(n));
  for (i32 e = 1; e <= f.nedge; ++e) {
    const int a = row_of_[static_cast<std::size_t>(f.en()(e, 1))];
    const int b = row_of_[static_cast<std::size_t>(f.en()(e, 2))];
    // An edge with a Dirichlet end has no entry among the free unknowns.
    if (a < 0 || b < 0) continue;
    adj[static_cast<std::size_t>(a)].push_back(b);
    adj[static_cast<std::size_t>(b)].push_back(a);
  }
  // Cuthill-McKee by components, each from a node of least degree, then
  // reversed.
  std::vector<int> seq;
  std::vector<char> seen(static_cast<std::size_t>(n), 0);
  std::vector<int> by_degree(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) by_degree[static_cast<std::size_t>(k)] = k;
  auto degree = [&](int k) { return adj[static_cast<std::size_t>(k)].size(); };
  // The sort is stable, so nodes of equal degree keep freelist order and the ordering is
  // deterministic.
  std::stable_sort(by_degree.begin(), by_degree.end(),
                   [&](int a, int b) { return degree(a) < degree(b); });
  // Each node not yet reached, taken in order of least degree, roots the breadth-first pass of a
  // new component; an isolated free node forms a component of its own.
  for (int root : by_degree) {
    if (seen[static_cast<std::size_t>(root)]) continue;
    std::queue<int> q;
    q.push(root);
    seen[static_cast<std::size_t>(root)] = 1;
    while (!q.empty()) {
      const int v = q.front();
      q.pop();
      seq.push_back(v);
      std::vector<int> next;
      for (int w : adj[static_cast<std::size_t>(v)])
        if (!seen[static_cast<std::size_t>(w)]) seen[static_cast<std::size_t>(w)] = 1, next.push_back(w);
      std::stable_sort(next.begin(), next.end(),
                       [&](int a, int b) { return degree(a) < degree(b); });
      for (int w : next) q.push(w);
    }
  }
  std::reverse(seq.begin(), seq.end());
  order_.assign(static_cast<std::size_t>(n), 0);
  // seq[p] is the node at position p after reversal, and order_ inverts it: seq {2,0,1} gives
  // order_[2]=0, order_[0]=1, order_[1]=2.
  for (int p = 0; p < n; ++p) order_[static_cast<std::size_t>(seq[static_cast<std::size_t>(p)])] = p;
  first_.assign(static_cast<std::size_t>(n), 0);
  // Each row starts at its diagonal and is widened down to its lowest neighbouring column.
  for (int p = 0; p < n; ++p) first_[static_cast<std::size_t>(p)] = p;
  for (int k = 0; k < n; ++k)
    for (int w : adj[static_cast<std::size_t>(k)]) {
      const int r = std::max(order_[static_cast<std::size_t>(k)], order_[static_cast<std::size_t>(w)]);
      const int c = std::min(order_[static_cast<std::size_t>(k)], order_[static_cast<std::size_t>(w)]);
      first_[static_cast<std::size_t>(r)] = std::min(first_[static_cast<std::size_t>(r)], c);
    }
  // start_ holds prefix sums of the row lengths r - first + 1: with first {0,0,1} the lengths are
  // 1,2,2 and start_ is {0,1,3,5}.
  start_.assign(static_cast<std::size_t>(n) + 1, 0);
  for (int p = 0; p < n; ++p)
    start_[static_cast<std::size_t>(p) + 1] =
        start_[static_cast<std::size_t>(p)] + (p - first_[static_cast<std::size_t>(p)] + 1);
}

int EigenvalueCount::below(double sigma) const {
  const int n = f_.nfree;
  // The envelope is zeroed on each call; positions without an edge start at zero and may fill in
  // during the factorisation.
  std::vector<double> env(static_cast<std::size_t>(start_[static_cast<std::size_t>(n)]), 0.0);
  auto at = [&](int r, int c) -> double& {
    return env[static_cast<std::size_t>(start_[static_cast<std::size_t>(r)] +
                                        (c - first_[static_cast<std::size_t>(r)]))];
  };
  for (int k = 1; k <= n; ++k) {
    // order_ is indexed by 0-based freelist index, hence k - 1.
    const int p = order_[static_cast<std::size_t>(k - 1)];
    const i32 node = f_.freelist(k);
    at(p, p) = f_.adiag(node) - sigma * f_.mdiag(node);
  }
  for (i32 e = 1; e <= f_.nedge; ++e) {
    const int a = row_of_[static_cast<std::size_t>(f_.en()(e, 1))];
    const int b = row_of_[static_cast<std::size_t>(f_.en()(e, 2))];
    if (a < 0 || b < 0) continue;
    const int pa = order_[static_cast<std::size_t>(a)], pb = order_[static_cast<std::size_t>(b)];
    // Only the lower triangle is stored, since the matrix is symmetric.
    at(std::max(pa, pb), std::min(pa, pb)) = f_.aedge(e) - sigma * f_.medge(e);
  }
  // Row by row: g(r, c) = a(r, c) - sum g(r, k) l(c, k), then l = g / d.
  std::vector<double> d(static_cast<std::size_t>(n));
  int negative = 0;
  for (int r = 0; r < n; ++r) {
    const int fr = first_[static_cast<std::size_t>(r)];
    for (int c = fr; c < r; ++c) {
      // g(r,k) is nonzero only from first_[r] and l(c,k) only from first_[c], so the sum starts at
      // the larger of the two.
      const int k0 = std::max(fr, first_[static_cast<std::size_t>(c)]);
      double s = at(r, c);
      // Columns before c of row r still hold g, and the finished row c already holds l, matching
      // the formula above.
      for (int k = k0; k < c; ++k) s -= at(r, k) * at(c, k);
      at(r, c) = s;
    }
    double dr = at(r, r);
    for (int c = fr; c < r; ++c) {
      const double g = at(r, c);
      const double l = g / d[static_cast<std::size_t>(c)];
      // g * l equals g^2 / d(c), the update of this row's pivot.
      dr -= g * l;
      at(r, c) = l;
    }
    d[static_cast<std::size_t>(r)] = dr;
    // By the law of inertia, each negative pivot is one eigenvalue below sigma.
    if (dr < 0) ++negative;
  }
  return negative;
}

std::string index_problem(const EigenvalueCount& count, const FinalMesh& f, int i, double rel) {
  const double v = f.ritz(i);
  // The tolerances scale with the larger of |ritz(i)| and ritz(nev).
  const double scale = std::max(std::fabs(v), f.ritz(f.nev));
  // A Ritz value lies above its eigenvalue; this much below it is rounding.
  const double up = 1e-9 * scale, down = rel * scale;
  // Example with i = 3: the check passes when at most 2 eigenvalues lie below v - down and at
  // least 3 lie below v + up.
  const int lo = count.below(v - down), hi = count.below(v + up);
  if (lo <= i - 1 && hi >= i) return "";
  std::ostringstream os;
  os.precision(12);
  os << "ritz(" << i << ") = " << v << ": " << lo << " eigenvalues of the final mesh below "
     << v - down << ", " << hi << " below " << v + up;
  return os.str();
}

}  // namespace oxlip::testing
