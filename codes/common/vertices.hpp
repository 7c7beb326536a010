// The three vertices of a triangle, derived from its three edges.
#pragma once

#include <cfloat>
#include <cmath>
#include <utility>

#include "common/arrays.hpp"
#include "common/stored.hpp"

namespace oxlip {

// The node shared by edges 1 and 2, the other end of edge 1 and the other
// end of edge 2.
struct TriangleVertices {
  i32 shared, end1, end2;
};

// Four tests in a fixed order, the same for refinement, assembly and the
// estimators: edge 1 and 2 meeting at their first nodes, at the second node
// of edge 1 and the first of edge 2, and otherwise edge 3 tells which end of
// edge 1 is shared.  The tables are trusted.
template <class T>
TriangleVertices triangle_vertices(const Mat<T>& edgenode, i32 e1, i32 e2, i32 e3) {
  const i32 p1 = edgenode(e1, 1), q1 = edgenode(e1, 2), p2 = edgenode(e2, 1);
  if (p1 == p2) return {p1, q1, edgenode(e2, 2)};
  if (q1 == p2) return {q1, p1, edgenode(e2, 2)};
  if (p1 == edgenode(e3, 2) || p1 == edgenode(e3, 1)) return {q1, p1, p2};
  return {p1, q1, p2};
}

// Twice the signed area of P1, P2, P3, (x2 - x1)(y1 - y3) - (x1 - x3)(y2 - y1),
// rounded as stored: positive when they run counterclockwise.  The element
// matrices take its absolute value, the turn test its sign, so both see the
// same zero.
inline double twice_signed_area(double x1, double y1, double x2, double y2, double x3, double y3) {
  return stored((x2 - x1) * (y1 - y3) - (x1 - x3) * (y2 - y1));
}

// The corners P1, P2, P3 of a triangle.
struct Corners {
  double x1, y1, x2, y2, x3, y3;
};

// The corners at the scale of 1: multiplied by the power of two that puts
// their largest coordinate magnitude in [0.5, 1) where it lies outside
// [2^-64, 2^64], and as given inside.  Inside, no square or product of
// lengths below overflows or loses a digit to underflow (a triangle of
// coordinates up to M whose edges are all below half a unit of M's last
// digit has one coordinate the same at its three corners, and zero area); a
// power of two changes no rounding of a normal number, so the tests below
// decide at every scale as they decide there.  Coordinates that are not
// all finite are left as given.
inline Corners at_unit_scale(double x1, double y1, double x2, double y2, double x3, double y3) {
  const double m = std::fmax(std::fmax(std::fmax(std::fabs(x1), std::fabs(y1)),
                                       std::fmax(std::fabs(x2), std::fabs(y2))),
                             std::fmax(std::fabs(x3), std::fabs(y3)));
  if ((m >= 0x1p-64 && m <= 0x1p64) || !(m > 0.0) || !std::isfinite(m))
    return {x1, y1, x2, y2, x3, y3};
  int e = 0;
  std::frexp(m, &e);
  return {std::ldexp(x1, -e), std::ldexp(y1, -e), std::ldexp(x2, -e),
          std::ldexp(y2, -e), std::ldexp(x3, -e), std::ldexp(y3, -e)};
}

// Whether the triangle of corners c and twice signed area det has zero area
// to rounding: det at most kFlatSine times the product of its two longest
// edges, that is the sine of its smallest angle at most kFlatSine.
// Coordinates of the triangle's own size carry a rounding of a unit of
// their last digit; a height over the longest edge within a few such units
// is no height.  A thin triangle (aspect 1e4: a sine of 1e-4) is far from
// it.  An exact zero is flat; a NaN is not.  Lengths are squared: c at the
// scale of 1 (at_unit_scale).
constexpr double kFlatSine = 16 * DBL_EPSILON;
inline bool flat_corners(double det, const Corners& c) {
  const double a = stored(c.x3 - c.x2), b = stored(c.y3 - c.y2);
  const double d = stored(c.x1 - c.x3), e = stored(c.y1 - c.y3);
  const double f = stored(c.x2 - c.x1), g = stored(c.y2 - c.y1);
  double l1 = stored(a * a + b * b), l2 = stored(d * d + e * e), l3 = stored(f * f + g * g);
  // l1 and l2 the two largest of the squared lengths.
  if (l3 > l1) std::swap(l1, l3);
  if (l3 > l2) std::swap(l2, l3);
  return stored(det * det) <= stored(kFlatSine * kFlatSine * stored(l1 * l2));
}

// Whether the triangle P1, P2, P3 has zero area to rounding (flat_corners),
// at any scale of its coordinates.
inline bool flat_to_rounding(double x1, double y1, double x2, double y2, double x3, double y3) {
  const Corners c = at_unit_scale(x1, y1, x2, y2, x3, y3);
  return flat_corners(twice_signed_area(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3), c);
}

// The turn of P1, P2, P3 at any scale of its coordinates: +1
// counterclockwise, -1 clockwise, 0 for a triangle of zero area to
// rounding (flat_corners) or of a NaN area.
inline int turn_to_rounding(double x1, double y1, double x2, double y2, double x3, double y3) {
  const Corners c = at_unit_scale(x1, y1, x2, y2, x3, y3);
  const double det = twice_signed_area(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3);
  if (flat_corners(det, c)) return 0;
  return det > 0.0 ? 1 : det < 0.0 ? -1 : 0;
}

}  // namespace oxlip
