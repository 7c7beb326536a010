// Small ./input and ./domain files for the driver's tests.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace oxlip::testing {

// One record per entry, joined with newlines.
inline std::string join_records(const std::vector<std::string>& recs) {
  std::string s;
  for (const auto& r : recs) s += r + "\n";
  return s;
}

inline std::string i10(long long v) {
  char b[32];
  std::snprintf(b, sizeof b, "%10lld", v);
  return b;
}
inline std::string e25(double v) {
  char b[48];
  std::snprintf(b, sizeof b, "%25.15E", v);
  return b;
}
inline std::string f10(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%10.5f", v);
  return b;
}

// Parameters of ./input, in the order of their records.
struct InputParams {
  long long nstop = 1, nmax = 200, maxlev = 10, nev = 2, nsel = 1;
  std::vector<long long> isel = {1};
  double theta = 0.5;
  long long iest = 4, isolv = 1, iout = 2, nunif = 0;
  double tolfac = 0.1, finfac = 0.1;
  long long maxpass = 4, nsweep0 = 2, nblock = 2, iprev = 1;

  std::vector<std::string> records() const {
    std::vector<std::string> r = {i10(nstop), i10(nmax), i10(maxlev), i10(nev), i10(nsel)};
    for (long long v : isel) r.push_back(i10(v));
    r.push_back(f10(theta));
    for (long long v : {iest, isolv, iout, nunif}) r.push_back(i10(v));
    r.push_back(f10(tolfac));
    r.push_back(f10(finfac));
    for (long long v : {maxpass, nsweep0, nblock, iprev}) r.push_back(i10(v));
    return r;
  }
  std::string text() const { return join_records(records()); }
};

// The in-process eigen-solve tests' run on the square example: three pairs,
// two selected, estimator 4, one uniform refinement.
inline InputParams square_solve_params() {
  InputParams p;
  p.nstop = 3000;
  p.nmax = 3000;
  p.maxlev = 20;
  p.nev = 3;
  p.nsel = 2;
  p.isel = {1, 3};
  p.iest = 4;
  p.nunif = 1;
  p.maxpass = 4;
  p.nsweep0 = 2;
  p.nblock = 2;
  return p;
}

// A unit square split into four triangles around a free centre node 5;
// the outer edges are Dirichlet edges.  Records:
//  1-5 counts, 6-10 x, 11-15 y, 16 free node, 17 curve number, 18 circle,
//  19-26 edges, 27-34 edge flags, 35-38 triangles, 39-42 triangle flags.
inline std::vector<std::string> fan_square_records() {
  std::vector<std::string> r = {i10(5), i10(8), i10(4), i10(1), i10(1)};
  for (double x : {0.0, 1.0, 1.0, 0.0, 0.5}) r.push_back(e25(x));
  for (double y : {0.0, 0.0, 1.0, 1.0, 0.5}) r.push_back(e25(y));
  r.push_back(i10(5));
  r.push_back(i10(1));
  r.push_back(e25(0) + e25(0) + e25(0));
  const int edges[8][2] = {{1, 2}, {2, 3}, {3, 4}, {1, 4}, {1, 5}, {2, 5}, {3, 5}, {4, 5}};
  for (auto& e : edges) r.push_back(i10(e[0]) + i10(e[1]));
  for (int e = 0; e < 8; ++e) r.push_back(i10(e < 4 ? 1 : 0) + i10(0));
  const int tris[4][3] = {{5, 1, 6}, {6, 2, 7}, {7, 3, 8}, {5, 4, 8}};
  for (auto& t : tris) r.push_back(i10(t[0]) + i10(t[1]) + i10(t[2]));
  for (int t = 0; t < 4; ++t) r.push_back(i10(0) + i10(1));
  return r;
}

// ./domain records of a triangulation given by its vertex triples (A, B, C):
// edge 1 joins A and B, edge 2 A and C, edge 3 B and C.  `marker` gives the
// boundary marker of the edge (a, b), a < b; nodes on edges with marker >= 1
// are Dirichlet nodes, all others free.  `curves` holds (number, x, y, r).
inline std::vector<std::string> domain_records(
    const std::vector<std::pair<double, double>>& nodes,
    const std::vector<std::array<int, 3>>& tris, const std::function<int(int, int)>& marker,
    const std::vector<std::array<double, 4>>& curves = {{1, 0, 0, 0}}) {
  std::map<std::pair<int, int>, int> number;
  std::vector<std::pair<int, int>> edges;
  auto edge = [&](int a, int b) {
    const auto key = std::make_pair(std::min(a, b), std::max(a, b));
    auto it = number.find(key);
    if (it != number.end()) return it->second;
    edges.push_back(key);
    return number[key] = static_cast<int>(edges.size());
  };
  std::vector<std::array<int, 3>> te;
  for (const auto& t : tris) te.push_back({edge(t[0], t[1]), edge(t[0], t[2]), edge(t[1], t[2])});
  std::set<int> dir;
  for (const auto& e : edges)
    if (marker(e.first, e.second) >= 1) dir.insert({e.first, e.second});
  std::vector<int> freen;
  for (int n = 1; n <= static_cast<int>(nodes.size()); ++n)
    if (!dir.count(n)) freen.push_back(n);
  std::vector<std::string> r = {i10(static_cast<long long>(nodes.size())),
                                i10(static_cast<long long>(edges.size())),
                                i10(static_cast<long long>(te.size())),
                                i10(static_cast<long long>(freen.size())),
                                i10(static_cast<long long>(curves.size()))};
  for (const auto& n : nodes) r.push_back(e25(n.first));
  for (const auto& n : nodes) r.push_back(e25(n.second));
  for (int f : freen) r.push_back(i10(f));
  for (const auto& c : curves) r.push_back(i10(static_cast<long long>(c[0])));
  for (const auto& c : curves) r.push_back(e25(c[1]) + e25(c[2]) + e25(c[3]));
  for (const auto& e : edges) r.push_back(i10(e.first) + i10(e.second));
  for (const auto& e : edges) r.push_back(i10(marker(e.first, e.second)) + i10(0));
  for (const auto& t : te) r.push_back(i10(t[0]) + i10(t[1]) + i10(t[2]));
  for (std::size_t t = 0; t < te.size(); ++t) r.push_back(i10(0) + i10(1));
  return r;
}

// The unit square as an n x n grid of cells, two triangles each, with
// Dirichlet edges all round: (n - 1)^2 free nodes.
inline std::vector<std::string> grid_square_records(int n) {
  std::vector<std::pair<double, double>> nodes;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) nodes.emplace_back(double(i) / n, double(j) / n);
  auto id = [n](int i, int j) { return 1 + i + j * (n + 1); };
  std::vector<std::array<int, 3>> tris;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      tris.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
      tris.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
    }
  auto on_side = [&](int a) {
    const auto& p = nodes[static_cast<std::size_t>(a - 1)];
    return p.first == 0 || p.first == 1 || p.second == 0 || p.second == 1;
  };
  auto marker = [&](int a, int b) {
    const auto &p = nodes[static_cast<std::size_t>(a - 1)], &q = nodes[static_cast<std::size_t>(b - 1)];
    const bool side = on_side(a) && on_side(b) &&
                      (p.first == q.first ? (p.first == 0 || p.first == 1)
                                          : (p.second == q.second && (p.second == 0 || p.second == 1)));
    return side ? 1 : 0;
  };
  return domain_records(nodes, tris, marker);
}

// The annulus 0.5 < r < 1 with n nodes on each circle at the angles
// 2 pi k / n (inner nodes 1..n, then the outer ones) and, with ring > 0, n
// free nodes on the circle of radius `ring` between them (numbered between
// the two); Dirichlet on both circles, the outer on curve 2, the inner on
// curve 3.  Each band between two circles has the triangles with vertices
// (inner k, outer k, outer k+1) and (inner k+1, inner k, outer k+1) in the
// order of domain_records, whose P, Q, R turn clockwise;
// `counterclockwise` swaps their second and third vertices, which reverses
// the turn of every triangle.  With n = 3 and no ring this is the ./domain
// of the annulus as it was reported, record for record.
inline std::vector<std::string> annulus_records(int n, double ring = 0,
                                                bool counterclockwise = false) {
  std::vector<double> radii = {0.5};
  if (ring > 0) radii.push_back(ring);
  radii.push_back(1.0);
  std::vector<std::pair<double, double>> nodes;
  for (double r : radii)
    for (int k = 0; k < n; ++k)
      nodes.emplace_back(r * std::cos(2 * M_PI * k / n), r * std::sin(2 * M_PI * k / n));
  std::vector<std::array<int, 3>> tris;
  for (int j = 0; j + 1 < static_cast<int>(radii.size()); ++j)
    for (int k = 0; k < n; ++k) {
      const int i0 = j * n + k + 1, i1 = j * n + (k + 1) % n + 1;
      const int o0 = i0 + n, o1 = i1 + n;
      tris.push_back(counterclockwise ? std::array<int, 3>{i0, o1, o0}
                                      : std::array<int, 3>{i0, o0, o1});
      tris.push_back(counterclockwise ? std::array<int, 3>{i1, o1, i0}
                                      : std::array<int, 3>{i1, i0, o1});
    }
  const int nring = static_cast<int>(radii.size());
  auto marker = [n, nring](int a, int b) {
    const int ra = (a - 1) / n, rb = (b - 1) / n;
    if (ra != rb) return 0;
    return ra == 0 ? 3 : ra == nring - 1 ? 2 : 0;
  };
  return domain_records(nodes, tris, marker, {{2, 0, 0, 1}, {3, 0, 0, 0.5}});
}

}  // namespace oxlip::testing
