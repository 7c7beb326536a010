// Split of a regular triangle: kept, closed by a green pair, cut into a
// corner and a blue pair, or split red into four.
#include "common/arrays.hpp"
#include "common/vertices.hpp"
#include "mesh/refine.hpp"

namespace oxlip::refine {

namespace {

// A regular triangle as the split sees it: vertices P, Q, R and, per edge
// (edge 1 = P-Q, edge 2 = Q-R, edge 3 = R-P), the old edge number.
struct Corners {
  i32 v[3];  // P, Q, R
  i32 e[3];  // edges 1, 2, 3
};

Corners corners(const Tables& w, i32 t) {
  Corners c;
  for (int i = 0; i < 3; ++i) c.e[i] = w.te(t, i + 1);
  // Q is shared by edges 1 and 2, P the other end of edge 1, R of edge 2.
  const TriangleVertices tv = triangle_vertices(w.en, c.e[0], c.e[1], c.e[2]);
  c.v[0] = tv.end1, c.v[1] = tv.shared, c.v[2] = tv.end2;
  return c;
}

// Half of the bisected edge e at its vertex x, whose other vertex is y:
// the first half when x is the smaller.
i32 half_at(const Tables& w, i32 e, i32 x, i32 y) { return x < y ? w.fresh(e) : w.fresh(e) + 1; }

// The same triangle relabelled so that its roles move k steps round the
// cycle edge 1 -> edge 2 -> edge 3: P' = vertex k, edge 1' = edge k+1, ...
Corners rotate(const Corners& c, int k) {
  Corners r;
  for (int i = 0; i < 3; ++i) {
    r.v[i] = c.v[(i + k) % 3];
    r.e[i] = c.e[(i + k) % 3];
  }
  return r;
}

// One refined edge, R-P of c: temporary edge Q-m3, green pair.
void green(Tables& w, const Corners& c, i32 g) {
  const i32 p = c.v[0], q = c.v[1], r = c.v[2];
  const i32 erp = c.e[2];
  const i32 m3 = w.mid(erp);
  const i32 tq = w.temp(q, m3);
  w.tri(w.fresh(c.e[0]), tq, half_at(w, erp, p, r), 1, g);
  w.tri(w.fresh(c.e[1]), half_at(w, erp, r, p), tq, 3, g);
}

// Two refined edges, Q-R and R-P of c: corner at R, blue pair on the rest.
void blue(Tables& w, const Corners& c, i32 g) {
  const i32 p = c.v[0], q = c.v[1], r = c.v[2];
  const i32 eqr = c.e[1], erp = c.e[2];
  const i32 m2 = w.mid(eqr), m3 = w.mid(erp);
  const i32 in = w.inner_sorted(m2, m3);
  const i32 tq = w.temp(q, m3);
  w.tri(w.fresh(c.e[0]), tq, half_at(w, erp, p, r), 2, g);
  w.tri(half_at(w, eqr, q, r), in, tq, 3, g);
  w.tri(half_at(w, erp, r, p), in, half_at(w, eqr, r, q), 0, g + 1);
}

// All three edges refined: the three corners and the middle.
void red(Tables& w, const Corners& c, i32 g) {
  const i32 p = c.v[0], q = c.v[1], r = c.v[2];
  const i32 e1 = c.e[0], e2 = c.e[1], e3 = c.e[2];
  const i32 m1 = w.mid(e1), m2 = w.mid(e2), m3 = w.mid(e3);
  const i32 i13 = w.inner_sorted(m1, m3);
  const i32 i12 = w.inner_sorted(m1, m2);
  const i32 i23 = w.inner_sorted(m2, m3);
  w.tri(half_at(w, e1, p, q), i13, half_at(w, e3, p, r), 0, g + 1);
  w.tri(half_at(w, e2, q, r), i12, half_at(w, e1, q, p), 0, g + 1);
  w.tri(half_at(w, e3, r, p), i23, half_at(w, e2, r, q), 0, g + 1);
  w.tri(i12, i23, i13, 0, g + 1);
}

int count_refined(const Tables& w, i32 t) {
  return int(w.refined(w.te(t, 1))) + int(w.refined(w.te(t, 2))) + int(w.refined(w.te(t, 3)));
}

}  // namespace

Growth grow_regular(const Tables& w, i32 t) {
  const int k = count_refined(w, t);  // k new edges, k + 1 children
  return Growth{k, k + 1};
}

void split_regular(Tables& w, i32 t) {
  const i32 g = w.tf(t, 2);
  const Corners c = corners(w, t);
  const bool r1 = w.refined(c.e[0]), r2 = w.refined(c.e[1]), r3 = w.refined(c.e[2]);
  // The one- and two-edge cases are one case each, up to the turn of the
  // roles that brings the refined edge (or the unrefined one) into place.
  switch (int(r1) | int(r2) << 1 | int(r3) << 2) {
    case 0:
      w.tri(w.fresh(c.e[0]), w.fresh(c.e[1]), w.fresh(c.e[2]), 0, g);
      break;
    case 4:  // edge 3
      green(w, c, g);
      break;
    case 1:  // edge 1
      green(w, rotate(c, 1), g);
      break;
    case 2:  // edge 2
      green(w, rotate(c, 2), g);
      break;
    case 6:  // edges 2 and 3
      blue(w, c, g);
      break;
    case 5:  // edges 1 and 3
      blue(w, rotate(c, 1), g);
      break;
    case 3:  // edges 1 and 2
      blue(w, rotate(c, 2), g);
      break;
    default:  // all three
      red(w, c, g);
      break;
  }
}

}  // namespace oxlip::refine
