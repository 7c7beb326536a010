// The frame that the five estimators share: vertices of a triangle, the
// Dirichlet edges, the marking threshold and the three ways of writing marks.
#pragma once

#include <cstdint>

#include "common/arrays.hpp"
#include "common/vertices.hpp"

namespace oxlip::frame {

// Vertices and edges of one triangle: edge e1 joins a and b, e2 joins a and
// c, e3 joins b and c.
struct Corners {
  i32 a, b, c;
  i32 e1, e2, e3;
};

// A, B, C of triangle t: A shared by edges 1 and 2, B the other end of edge
// 1, C the other end of edge 2.
inline Corners corners(const Mat<const i32>& triedge, const Mat<const i32>& edgenode, i32 t) {
  Corners v;
  v.e1 = triedge(t, 1);
  v.e2 = triedge(t, 2);
  v.e3 = triedge(t, 3);
  const TriangleVertices tv = triangle_vertices(edgenode, v.e1, v.e2, v.e3);
  v.a = tv.shared;
  v.b = tv.end1;
  v.c = tv.end2;
  return v;
}

// Appends every edge with boundary marker >= 1 to diredge in ascending
// order and returns their number.
i32 dirichlet_edges(const Mat<const i32>& edflag, i32 nedge, const Vec<i32>& diredge);

// tau of the indicators eta(1..nitems, 1..nsel); with no items or no pairs
// the value is never compared and 0 is returned.
double threshold(const Mat<const double>& eta, i32 nitems, i32 nsel, double theta);

// True when eta(item, k) > tau for some k; a NaN compares false.
inline bool exceeds(const Mat<const double>& eta, i32 item, i32 nsel, double tau) {
  for (i32 k = 1; k <= nsel; ++k) {
    if (eta(item, k) > tau) return true;
  }
  return false;
}

// Per-triangle items: marks 1 on the three edges of every marked triangle
// and writes nothing else.
void mark_triangles(const Mat<const double>& eta, i32 ntri, i32 nsel, double tau,
                    const Mat<const i32>& triedge, const Mat<i32>& edflag, const Vec<i32>& trmark);

// Per-edge items: mark 0 or 1 on every edge 1..nedge.
void mark_edges(const Mat<const double>& eta, i32 nedge, i32 nsel, double tau,
                const Mat<i32>& edflag);

// One pass of closure: every triangle that has a marked edge on entry gets
// all three edges marked; new marks flag nothing further.
void closure_sweep(const Mat<const i32>& triedge, i32 ntri, const Mat<i32>& edflag,
                   const Vec<i32>& clflag);

// How an estimator writes its marks.
enum class Marking { triangles, edges, edges_closed };

}  // namespace oxlip::frame
