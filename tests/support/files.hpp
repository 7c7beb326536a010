// Small ./input and ./domain files for the driver's tests.
#pragma once

#include <cstdio>
#include <string>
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

}  // namespace oxlip::testing
