/*
 * Provides the test Mesh, a 1-based container with fixed capacities (3 nmax edges, 2 nmax
 * triangles) in the program's array layout, with refinement through ugs, fixed-width text output,
 * geometry helpers and copying. Builders turn point and triangle lists into meshes: edges are
 * numbered by first appearance with the smaller node first, boundary edges get markers, and free
 * nodes are those on no Dirichlet edge, meaning marker 1 or >= 2. mesh_problems checks a mesh
 * against those rules and against the pair, temporary-edge, generation and single-boundary-loop
 * structure, and names the first breach.
 */
#include "support/meshes.hpp"

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>
#include <utility>

#include "mesh/mesh.hpp"

namespace oxlip::testing {

// Capacities follow from n: 3n edges and 2n triangles, with curve one row of three until reset.
Mesh::Mesh(i32 n)
    : nmax(n),
      maxedge(3 * n),
      maxtri(2 * n),
      xnode(n),
      ynode(n),
      freelist(n),
      edgenode(extent(3 * n, 2)),
      edflag(extent(3 * n, 2)),
      triedge(extent(2 * n, 3)),
      trflag(extent(2 * n, 2)),
      newpair(extent(3 * n, 2)),
      curve(3) {}

void Mesh::refine(i32 irefm, i32 nlev) {
  // ugs receives the capacities together with the counts and arrays, and these bound what it may
  // add.
  ugs(xnode.data(), ynode.data(), freelist.data(), edgenode.data(), edflag.data(), triedge.data(),
      trflag.data(), newpair.data(), nmax, maxedge, maxtri, nnode, nedge, ntri, nfree, irefm, npair,
      nlev, curve0, nslot, curve.data());
}

std::vector<i32> Mesh::dirichlet_nodes() const {
  // The array is indexed by node number with slot 0 unused; freelist entries outside 1..nnode are
  // skipped.
  std::vector<char> free_node(static_cast<std::size_t>(nnode) + 1, 0);
  for (i32 k = 1; k <= nfree; ++k) {
    const i32 n = freelist(k);
    if (n >= 1 && n <= nnode) free_node[static_cast<std::size_t>(n)] = 1;
  }
  std::vector<i32> out;
  for (i32 n = 1; n <= nnode; ++n)
    if (!free_node[static_cast<std::size_t>(n)]) out.push_back(n);
  return out;
}

namespace {

std::string i10(i32 v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%10d", v);
  return buf;
}

std::string e25(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%25.15E", v);
  return buf;
}

}  // namespace

std::string Mesh::domain_text() const {
  std::string s;
  // Order: the five counts, then x and y one per line, the free list, the curve numbers
  // curve0..curve0+nslot-1, one line of three per curve row, edge ends, edge flags, triangle edges
  // and triangle flags, all %10d or %25.15E.
  for (i32 v : {nnode, nedge, ntri, nfree, nslot}) s += i10(v) + "\n";
  for (i32 n = 1; n <= nnode; ++n) s += e25(xnode(n)) + "\n";
  for (i32 n = 1; n <= nnode; ++n) s += e25(ynode(n)) + "\n";
  for (i32 k = 1; k <= nfree; ++k) s += i10(freelist(k)) + "\n";
  for (i32 k = 1; k <= nslot; ++k) s += i10(curve0 + k - 1) + "\n";
  const Mat<double> c = curves();
  for (i32 k = 1; k <= nslot; ++k) s += e25(c(k, 1)) + e25(c(k, 2)) + e25(c(k, 3)) + "\n";
  for (i32 e = 1; e <= nedge; ++e) s += i10(en()(e, 1)) + i10(en()(e, 2)) + "\n";
  for (i32 e = 1; e <= nedge; ++e) s += i10(ef()(e, 1)) + i10(ef()(e, 2)) + "\n";
  for (i32 t = 1; t <= ntri; ++t)
    s += i10(te()(t, 1)) + i10(te()(t, 2)) + i10(te()(t, 3)) + "\n";
  for (i32 t = 1; t <= ntri; ++t) s += i10(tf()(t, 1)) + i10(tf()(t, 2)) + "\n";
  return s;
}

// Recovers (P, Q, R) from the edges alone: Q is the node edges 1 and 2 share, P is edge 1's other
// end and R is edge 2's other end. The first two tests find Q at a2. Otherwise Q equals b2, so R
// is a2, and edge 3 decides whether a1 is P (on edge 3) or Q. Edges (1,2), (2,3), (1,3) hit b1 ==
// a2 and give (1, 2, 3).
std::array<i32, 3> Mesh::vertices(i32 t) const {
  const Mat<i32> e = en(), tt = te();
  const i32 a1 = e(tt(t, 1), 1), b1 = e(tt(t, 1), 2);
  const i32 a2 = e(tt(t, 2), 1), b2 = e(tt(t, 2), 2);
  const i32 a3 = e(tt(t, 3), 1), b3 = e(tt(t, 3), 2);
  if (a1 == a2) return {b1, a1, b2};
  if (b1 == a2) return {a1, b1, b2};
  if (a1 == b3 || a1 == a3) return {a1, b1, a2};
  return {b1, a1, a2};
}

// The area is positive for counterclockwise (P, Q, R): (0,0), (1,0), (1,1) gives 0.5.
double Mesh::signed_area(i32 t) const {
  const auto v = vertices(t);
  const double x1 = xnode(v[0]), y1 = ynode(v[0]);
  const double x2 = xnode(v[1]), y2 = ynode(v[1]);
  const double x3 = xnode(v[2]), y3 = ynode(v[2]);
  return 0.5 * ((x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1));
}

double Mesh::area() const {
  double a = 0;
  // Absolute values are summed, so a wrongly oriented triangle still adds its area; mesh_problems
  // is where the sign is checked.
  for (i32 t = 1; t <= ntri; ++t) a += std::fabs(signed_area(t));
  return a;
}

// n must cover the source's counts, since copy_from writes up to them.
Mesh Mesh::clone(i32 n) const {
  Mesh c(n);
  c.copy_from(*this);
  return c;
}

void Mesh::copy_from(const Mesh& o) {
  nnode = o.nnode;
  nedge = o.nedge;
  ntri = o.ntri;
  nfree = o.nfree;
  npair = o.npair;
  curve0 = o.curve0;
  nslot = o.nslot;
  for (i32 k = 1; k <= nnode; ++k) {
    xnode(k) = o.xnode(k);
    ynode(k) = o.ynode(k);
  }
  for (i32 k = 1; k <= nfree; ++k) freelist(k) = o.freelist(k);
  for (i32 j = 1; j <= 2; ++j) {
    for (i32 e = 1; e <= nedge; ++e) {
      en()(e, j) = o.en()(e, j);
      ef()(e, j) = o.ef()(e, j);
    }
    for (i32 k = 1; k <= npair; ++k) pairs()(k, j) = o.pairs()(k, j);
    for (i32 t = 1; t <= ntri; ++t) tf()(t, j) = o.tf()(t, j);
  }
  for (i32 t = 1; t <= ntri; ++t)
    for (i32 j = 1; j <= 3; ++j) te()(t, j) = o.te()(t, j);
  // curve is reset only when its size differs from nslot x 3; then rows 1..nslot are copied.
  if (curve.size() != extent(nslot, 3)) curve.reset(extent(nslot, 3));
  for (i32 k = 1; k <= nslot; ++k)
    for (i32 j = 1; j <= 3; ++j) curves()(k, j) = o.curves()(k, j);
}

void Mesh::clear_marks() {
  // Only column 2, the refinement mark, is cleared; the boundary markers in column 1 remain.
  for (i32 e = 1; e <= nedge; ++e) ef()(e, 2) = 0;
}

namespace {

struct Pt {
  double x, y;
};

// Builds a mesh from its nodes and its triangles (P, Q, R): edge 1 = P-Q,
// edge 2 = Q-R, edge 3 = R-P, edges numbered by first appearance.  A
// boundary edge (in one triangle) gets the marker that `marker` gives for
// its two ends; free nodes are those on no Dirichlet edge.
Mesh build(i32 nmax, const std::vector<Pt>& pts, const std::vector<std::array<i32, 3>>& tris,
           const std::function<i32(const Pt&, const Pt&)>& marker) {
  Mesh m(nmax);
  m.nnode = static_cast<i32>(pts.size());
  for (i32 n = 1; n <= m.nnode; ++n) {
    m.xnode(n) = pts[static_cast<std::size_t>(n - 1)].x;
    m.ynode(n) = pts[static_cast<std::size_t>(n - 1)].y;
  }
  // The key is the sorted node pair, so neighbouring triangles that list a shared edge in opposite
  // directions get one number, and every edge has its smaller node first.
  std::map<std::pair<i32, i32>, i32> number;
  // uses[e] counts the triangles of edge e; slot 0 is a placeholder so that edge numbers index it
  // directly.
  std::vector<i32> uses(1, 0);
  const Mat<i32> en = m.en(), ef = m.ef(), te = m.te(), tf = m.tf();
  for (const auto& v : tris) {
    ++m.ntri;
    const i32 ends[3][2] = {{v[0], v[1]}, {v[1], v[2]}, {v[2], v[0]}};
    for (i32 c = 1; c <= 3; ++c) {
      i32 a = ends[c - 1][0], b = ends[c - 1][1];
      if (a > b) std::swap(a, b);
      auto it = number.find({a, b});
      if (it == number.end()) {
        ++m.nedge;
        en(m.nedge, 1) = a;
        en(m.nedge, 2) = b;
        it = number.emplace(std::make_pair(a, b), m.nedge).first;
        uses.push_back(0);
      }
      ++uses[static_cast<std::size_t>(it->second)];
      te(m.ntri, c) = it->second;
    }
    // Every built triangle gets kind 0 (unpaired) and generation 1.
    tf(m.ntri, 1) = 0;
    tf(m.ntri, 2) = 1;
  }
  std::vector<char> dirichlet(pts.size() + 1, 0);
  for (i32 e = 1; e <= m.nedge; ++e) {
    ef(e, 2) = 0;
    ef(e, 1) = 0;
    // Only edges in one triangle lie on the boundary; interior edges keep marker 0.
    if (uses[static_cast<std::size_t>(e)] == 1) {
      const i32 mu = marker(pts[static_cast<std::size_t>(en(e, 1) - 1)],
                            pts[static_cast<std::size_t>(en(e, 2) - 1)]);
      ef(e, 1) = mu;
      // Markers 0 and negative values leave the edge's ends free.
      if (mu == 1 || mu >= 2) {
        dirichlet[static_cast<std::size_t>(en(e, 1))] = 1;
        dirichlet[static_cast<std::size_t>(en(e, 2))] = 1;
      }
    }
  }
  // Free nodes are listed ascending, as mesh_problems requires.
  for (i32 n = 1; n <= m.nnode; ++n)
    if (!dirichlet[static_cast<std::size_t>(n)]) m.freelist(++m.nfree) = n;
  return m;
}

// Nodes of an nx x ny grid of unit cells from (x0, y0), row by row, and
// two counterclockwise triangles per cell unless `skip` drops the cell.
void grid(double x0, double y0, double h, i32 nx, i32 ny, std::vector<Pt>& pts,
          std::vector<std::array<i32, 3>>& tris, const std::function<bool(i32, i32)>& skip) {
  for (i32 j = 0; j <= ny; ++j)
    for (i32 i = 0; i <= nx; ++i) pts.push_back({x0 + h * i, y0 + h * j});
  // Node ids run from 1, row by row: in a 2 x 2 grid, (i, j) = (2, 1) is 1·3 + 2 + 1 = 6.
  auto id = [&](i32 i, i32 j) { return j * (nx + 1) + i + 1; };
  for (i32 j = 0; j < ny; ++j)
    for (i32 i = 0; i < nx; ++i) {
      if (skip(i, j)) continue;
      // Both triangles are counterclockwise and split the cell along the diagonal from (i, j) to
      // (i+1, j+1).
      tris.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
      tris.push_back({id(i + 1, j + 1), id(i, j + 1), id(i, j)});
    }
}

// A disk of radius 1 about (0, 0): the centre and k rim nodes, a fan of
// counterclockwise triangles.
void fan(i32 k, std::vector<Pt>& pts, std::vector<std::array<i32, 3>>& tris) {
  const double pi = std::acos(-1.0);
  pts.push_back({0, 0});
  for (i32 i = 0; i < k; ++i) pts.push_back({std::cos(2 * pi * i / k), std::sin(2 * pi * i / k)});
  // The centre is node 1 and rim node i is 2 + i; the modulo closes the last triangle back onto
  // node 2.
  for (i32 i = 0; i < k; ++i) tris.push_back({1, 2 + i, 2 + (i + 1) % k});
}

}  // namespace

Mesh unit_square(i32 nmax) {
  std::vector<Pt> pts = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  std::vector<std::array<i32, 3>> tris = {{1, 2, 3}, {3, 4, 1}};
  // Marker 1 on all four sides makes every node Dirichlet, so nfree is 0.
  Mesh m = build(nmax, pts, tris, [](const Pt&, const Pt&) { return 1; });
  m.curves()(1, 3) = 1.0;
  return m;
}

Mesh l_shape(i32 nmax) {
  std::vector<Pt> pts;
  std::vector<std::array<i32, 3>> tris;
  // Unit cells of (-1,1)^2; the cell (0,1)x(0,1) is left out.  The unused
  // grid node (1, 1) would be isolated, so the grid is 2 x 2 and the node
  // is dropped by renumbering below.
  grid(-1, -1, 1, 2, 2, pts, tris, [](i32 i, i32 j) { return i == 1 && j == 1; });
  // Node 9 = (1, 1) belongs to no triangle: drop it (it is the last).
  pts.pop_back();
  // Eight nodes and six triangles; every node lies on the boundary, the re-entrant corner (0, 0)
  // included, so nfree is 0.
  Mesh m = build(nmax, pts, tris, [](const Pt&, const Pt&) { return 1; });
  m.curves()(1, 3) = 1.0;
  return m;
}

Mesh disk(i32 nmax) {
  std::vector<Pt> pts;
  std::vector<std::array<i32, 3>> tris;
  fan(6, pts, tris);
  // Marker 2 on the six rim edges with curve0 2 maps to curve row 2 - 2 + 1 = 1, the circle of
  // centre (0, 0) and radius 1 that the rim nodes lie on. Only the centre is free.
  Mesh m = build(nmax, pts, tris, [](const Pt&, const Pt&) { return 2; });
  m.curve0 = 2;
  m.nslot = 1;
  m.curves()(1, 1) = 0.0;
  m.curves()(1, 2) = 0.0;
  m.curves()(1, 3) = 1.0;
  return m;
}

Mesh natural_square(i32 nmax) {
  std::vector<Pt> pts;
  std::vector<std::array<i32, 3>> tris;
  grid(0, 0, 0.5, 2, 2, pts, tris, [](i32, i32) { return false; });
  // Marker 0 only on the side y = 0; the corners touch Dirichlet sides, so the free nodes are 2 =
  // (0.5, 0) and 5 = (0.5, 0.5).
  Mesh m = build(nmax, pts, tris,
                 [](const Pt& a, const Pt& b) { return a.y == 0 && b.y == 0 ? 0 : 1; });
  m.curves()(1, 3) = 1.0;
  return m;
}

Mesh grid_square(i32 nmax, i32 n, const std::array<i32, 4>& side) {
  const i32 w = n + 1;
  // side gives the markers of the bottom, right, top and left sides in that order. nmax / w < w
  // tests w·w > nmax without forming the product, so n 2 needs nmax >= 9.
  if (n < 1 || nmax / w < w) throw std::invalid_argument("grid_square: nmax below (n+1)^2");
  Mesh m(nmax);
  auto node = [w](i32 i, i32 j) { return j * w + i + 1; };
  m.nnode = w * w;
  // The east, north and diagonal edge of each node, for the triangles.
  std::vector<i32> east(static_cast<std::size_t>(m.nnode) + 1);
  std::vector<i32> north(east.size()), diag(east.size());
  std::vector<char> dirichlet(east.size(), 0);
  const Mat<i32> en = m.en(), ef = m.ef(), te = m.te(), tf = m.tf();
  for (i32 j = 0; j <= n; ++j) {
    for (i32 i = 0; i <= n; ++i) {
      const i32 a = node(i, j);
      m.xnode(a) = static_cast<double>(i) / n;
      m.ynode(a) = static_cast<double>(j) / n;
      // Each new edge starts at a, and b lies east, north or north-east of a, so b > a as
      // mesh_problems requires.
      auto add = [&](i32 b, i32 mu) {
        ++m.nedge;
        en(m.nedge, 1) = a;
        en(m.nedge, 2) = b;
        ef(m.nedge, 1) = mu;
        if (mu == 1 || mu >= 2)
          dirichlet[static_cast<std::size_t>(a)] = dirichlet[static_cast<std::size_t>(b)] = 1;
        return m.nedge;
      };
      const auto k = static_cast<std::size_t>(a);
      // With n 2 this makes 6 horizontal, 6 vertical and 4 diagonal edges, 16 in all, and with 9
      // nodes and 8 triangles, 9 - 16 + 8 = 1.
      if (i < n) east[k] = add(node(i + 1, j), j == 0 ? side[0] : j == n ? side[2] : 0);
      if (j < n) north[k] = add(node(i, j + 1), i == 0 ? side[3] : i == n ? side[1] : 0);
      if (i < n && j < n) diag[k] = add(node(i + 1, j + 1), 0);
    }
  }
  for (i32 j = 0; j < n; ++j) {
    for (i32 i = 0; i < n; ++i) {
      const auto a = static_cast<std::size_t>(node(i, j));
      const auto b = static_cast<std::size_t>(node(i + 1, j));
      const auto d = static_cast<std::size_t>(node(i, j + 1));
      // With c the upper right corner: lower (a, b, c) = edges ab, bc, ca;
      // upper (a, c, d) = edges ac, cd, da.
      for (const auto& t : {std::array<i32, 3>{east[a], north[b], diag[a]},
                            std::array<i32, 3>{diag[a], east[d], north[a]}}) {
        ++m.ntri;
        for (i32 c = 1; c <= 3; ++c) te(m.ntri, c) = t[static_cast<std::size_t>(c - 1)];
        tf(m.ntri, 1) = 0;
        tf(m.ntri, 2) = 1;
      }
    }
  }
  for (i32 a = 1; a <= m.nnode; ++a)
    if (!dirichlet[static_cast<std::size_t>(a)]) m.freelist(++m.nfree) = a;
  m.curves()(1, 3) = 1.0;
  return m;
}

Mesh mixed_disk(i32 nmax) {
  std::vector<Pt> pts;
  std::vector<std::array<i32, 3>> tris;
  fan(8, pts, tris);
  // Of the eight rim edges, the four in the upper half (positive y sum) get marker 2 and the rest
  // -2, which makes rim nodes 2 to 6 Dirichlet and leaves 4 free nodes. Marker mu uses row mu + 3,
  // so rows 1 and 5 get radius 1.
  Mesh m = build(nmax, pts, tris,
                 [](const Pt& a, const Pt& b) { return a.y + b.y > 0 ? 2 : -2; });
  m.curve0 = -2;
  m.nslot = 5;
  m.curve.reset(extent(5, 3));
  const Mat<double> c = m.curves();
  c(1, 3) = 1.0;  // curve -2
  c(5, 3) = 1.0;  // curve 2
  return m;
}

namespace {

std::string at(const char* what, i32 k) { return std::string(what) + " " + std::to_string(k); }

}  // namespace

std::string mesh_problems(const Mesh& m) {
  // Returns the first problem as text, or an empty string when every check passes. The counts come
  // first so that the loops below stay within the arrays.
  if (m.nnode < 0 || m.nnode > m.nmax) return at("nnode out of range:", m.nnode);
  if (m.nedge < 0 || m.nedge > m.maxedge) return at("nedge out of range:", m.nedge);
  if (m.ntri < 0 || m.ntri > m.maxtri) return at("ntri out of range:", m.ntri);
  if (m.nfree < 0 || m.nfree > m.nnode) return at("nfree out of range:", m.nfree);
  const Mat<i32> en = m.en(), ef = m.ef(), te = m.te(), tf = m.tf();
  const Mat<double> cv = m.curves();

  // Edges.
  std::vector<char> dirichlet(static_cast<std::size_t>(m.nnode) + 1, 0);
  std::vector<char> touched(static_cast<std::size_t>(m.nnode) + 1, 0);
  for (i32 e = 1; e <= m.nedge; ++e) {
    const i32 a = en(e, 1), b = en(e, 2), mu = ef(e, 1);
    // Both ends must lie within 1..nnode with the smaller first, as build and grid_square produce
    // them.
    if (a < 1 || b > m.nnode || a >= b)
      return at("edge not smaller first within 1..nnode:", e) + " (" + std::to_string(a) + ", " +
             std::to_string(b) + ") marker " + std::to_string(mu);
    // Column 2, the refinement mark, must be clear in a checked mesh.
    if (ef(e, 2) != 0) return at("mark not 0 on edge", e);
    touched[static_cast<std::size_t>(a)] = touched[static_cast<std::size_t>(b)] = 1;
    if (mu == 1 || mu >= 2) dirichlet[static_cast<std::size_t>(a)] =
        dirichlet[static_cast<std::size_t>(b)] = 1;
    // Curved marker mu uses row mu - curve0 + 1, so curve0 -2 and mu 2 give row 5. Both ends must
    // lie on that row's circle to within 1e-12 times (1 + radius).
    if (mu >= 2 || mu <= -2) {
      const i32 row = mu - m.curve0 + 1;
      if (row < 1 || row > m.nslot) return at("curve marker without its row on edge", e);
      for (i32 v : {a, b}) {
        const double dx = m.xnode(v) - cv(row, 1), dy = m.ynode(v) - cv(row, 2);
        if (std::fabs(std::sqrt(dx * dx + dy * dy) - cv(row, 3)) > 1e-12 * (1 + cv(row, 3)))
          return at("node off its circle on edge", e);
      }
    }
  }
  for (i32 n = 1; n <= m.nnode; ++n)
    if (!touched[static_cast<std::size_t>(n)]) return at("node on no edge:", n);

  // Triangles.
  std::vector<i32> uses(static_cast<std::size_t>(m.nedge) + 1, 0);
  for (i32 t = 1; t <= m.ntri; ++t) {
    i32 ends[3][2];
    for (i32 c = 1; c <= 3; ++c) {
      const i32 e = te(t, c);
      if (e < 1 || e > m.nedge) return at("edge number out of range in triangle", t);
      ++uses[static_cast<std::size_t>(e)];
      ends[c - 1][0] = en(e, 1);
      ends[c - 1][1] = en(e, 2);
    }
    // Edges 1 and 2 share exactly one node; edge 3 joins their other ends.
    i32 shared = 0, p = 0, r = 0;
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j)
        if (ends[0][i] == ends[1][j]) {
          ++shared;
          p = ends[0][1 - i];
          r = ends[1][1 - j];
        }
    // Edges (1,2), (2,3) and (1,3) give shared 1, p 1 and r 3, and edge 3 then joins 1 and 3.
    if (shared != 1 || p == r) return at("edges 1 and 2 do not meet in one node in triangle", t);
    if (!((ends[2][0] == p && ends[2][1] == r) || (ends[2][0] == r && ends[2][1] == p)))
      return at("edge 3 does not close triangle", t);
    if (!(m.signed_area(t) > 0)) return at("area not positive in triangle", t);
    const i32 kind = tf(t, 1);
    // Kinds 1 and 2 open a pair and must be followed by kind 3, and a kind 3 must follow one of
    // them.
    if (kind < 0 || kind > 3) return at("kind out of range in triangle", t);
    if ((kind == 1 || kind == 2) && (t == m.ntri || tf(t + 1, 1) != 3))
      return at("first of a pair without its second:", t);
    if (kind == 3 && (t == 1 || (tf(t - 1, 1) != 1 && tf(t - 1, 1) != 2)))
      return at("second of a pair without its first:", t);
    if (tf(t, 2) < 1) return at("generation below 1 in triangle", t);
    // Marker -1 must appear exactly in slot 2 of a pair's first triangle and slot 3 of its second,
    // and on no other edge.
    for (i32 c = 1; c <= 3; ++c) {
      const bool tmp = ef(te(t, c), 1) == -1;
      const bool slot = (c == 2 && (kind == 1 || kind == 2)) || (c == 3 && kind == 3);
      if (tmp != slot) return at("temporary edge out of its place in triangle", t);
    }
    // The two triangles of a pair must share that edge.
    if (kind == 3 && te(t, 3) != te(t - 1, 2))
      return at("pair does not share its temporary edge:", t - 1);
  }

  // Conformity: an interior edge in two triangles, a boundary edge in one,
  // the boundary one closed loop, and Euler's count of a disk.
  std::vector<i32> degree(static_cast<std::size_t>(m.nnode) + 1, 0);
  std::vector<std::array<i32, 2>> next(static_cast<std::size_t>(m.nnode) + 1, {0, 0});
  i32 nbound = 0;
  // Boundary edges (used once) are linked into next[] by node; a node with boundary degree 3 or 1
  // cannot lie on one simple loop.
  for (i32 e = 1; e <= m.nedge; ++e) {
    const i32 u = uses[static_cast<std::size_t>(e)], mu = ef(e, 1);
    if (u < 1 || u > 2) return at("edge not in one or two triangles:", e);
    // An interior edge may carry only 0 or the temporary marker -1.
    if (u == 2 && mu != 0 && mu != -1) return at("boundary marker on an inner edge:", e);
    if (u == 1) {
      ++nbound;
      const i32 a = en(e, 1), b = en(e, 2);
      for (auto [v, w] : {std::pair<i32, i32>{a, b}, {b, a}}) {
        i32& d = degree[static_cast<std::size_t>(v)];
        if (d == 2) return at("boundary not a simple loop at node", v);
        next[static_cast<std::size_t>(v)][static_cast<std::size_t>(d++)] = w;
      }
    }
  }
  i32 start = 0, nbnode = 0;
  for (i32 n = 1; n <= m.nnode; ++n) {
    const i32 d = degree[static_cast<std::size_t>(n)];
    if (d == 1) return at("boundary not a simple loop at node", n);
    if (d == 2) {
      ++nbnode;
      if (start == 0) start = n;
    }
  }
  // The walk starts at the lowest boundary node and never steps back to prev. It must return to
  // start after exactly nbound steps, with as many boundary nodes as edges, which rejects a second
  // loop.
  if (m.ntri > 0) {
    i32 prev = 0, cur = start, steps = 0;
    do {
      const auto& nb = next[static_cast<std::size_t>(cur)];
      const i32 nx = nb[0] != prev ? nb[0] : nb[1];
      prev = cur;
      cur = nx;
      ++steps;
    } while (cur != start && steps <= nbound);
    if (steps != nbound || nbnode != nbound) return "boundary made of more than one loop";
    // One boundary loop with V - E + T = 1 means a disk without holes, as for the unit square: 4 -
    // 5 + 2 = 1.
    if (m.nnode - m.nedge + m.ntri != 1) return "Euler count of a disk does not hold";
  }

  // Free nodes: ascending, and exactly the nodes on no Dirichlet edge.
  i32 k = 0;
  for (i32 n = 1; n <= m.nnode; ++n) {
    if (dirichlet[static_cast<std::size_t>(n)]) continue;
    ++k;
    // freelist must list exactly the non-Dirichlet nodes, ascending; a missing or misplaced entry
    // fails at its position.
    if (k > m.nfree || m.freelist(k) != n) return at("freelist wrong at entry", k);
  }
  if (k != m.nfree) return at("freelist too long:", m.nfree);
  return "";
}

}  // namespace oxlip::testing
