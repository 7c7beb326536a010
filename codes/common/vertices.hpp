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

// Whether the triangle P1, P2, P3 of twice signed area det has zero area
// to rounding: det at most kFlatSine times the product of its two longest
// edges, that is the sine of its smallest angle at most kFlatSine.
// Coordinates of the triangle's own size carry a rounding of a unit of
// their last digit; a height over the longest edge within a few such units
// is no height.  A thin triangle (aspect 1e4: a sine of 1e-4) is far from
// it.  An exact zero is flat; a NaN is not.
//
// The lengths are squared, and their squares multiplied.  `ranged` tells
// whether the largest square lies in [2^-400, 2^400]: then no value here
// overflows, the two largest squares and their product are normal, and an
// underflow reaches only values far below the rounding of those they join
// (a det whose square underflows is flat by far), so that the answer is
// that of the triangle at any scale.  Elsewhere flat_to_rounding and
// turn_to_rounding ask again with the coordinates multiplied by a power of
// two, which changes no rounding of a normal number.
constexpr double kFlatSine = 16 * DBL_EPSILON;
inline bool flat_squared(double det, double x1, double y1, double x2, double y2, double x3,
                         double y3, bool& ranged) {
  const double a = stored(x3 - x2), b = stored(y3 - y2);
  const double c = stored(x1 - x3), d = stored(y1 - y3);
  const double e = stored(x2 - x1), f = stored(y2 - y1);
  double l1 = stored(a * a + b * b), l2 = stored(c * c + d * d), l3 = stored(e * e + f * f);
  // l1 and l2 the two largest of the squared lengths.
  if (l3 > l1) std::swap(l1, l3);
  if (l3 > l2) std::swap(l2, l3);
  const double largest = l1 > l2 ? l1 : l2;
  ranged = largest >= 0x1p-400 && largest <= 0x1p400;
  return stored(det * det) <= stored(kFlatSine * kFlatSine * stored(l1 * l2));
}

// flat_to_rounding and turn_to_rounding of a triangle whose squares of
// lengths are out of range: its coordinates multiplied by the power of two
// that puts their largest magnitude in [0.5, 1), where its largest square
// of a length lies in [2^-108, 8] unless its area is exactly 0.  Out of
// line, as the rare case.
bool flat_far_from_unit(double x1, double y1, double x2, double y2, double x3, double y3);
int turn_far_from_unit(double x1, double y1, double x2, double y2, double x3, double y3);

// Whether the triangle P1, P2, P3 has zero area to rounding
// (flat_squared), at any scale of its coordinates.
inline bool flat_to_rounding(double x1, double y1, double x2, double y2, double x3, double y3) {
  bool ranged = false;
  const bool flat =
      flat_squared(twice_signed_area(x1, y1, x2, y2, x3, y3), x1, y1, x2, y2, x3, y3, ranged);
  return ranged ? flat : flat_far_from_unit(x1, y1, x2, y2, x3, y3);
}

// The turn of P1, P2, P3 at any scale of its coordinates: +1
// counterclockwise, -1 clockwise, 0 for a triangle of zero area to
// rounding (flat_squared) or of a NaN area.
inline int turn_to_rounding(double x1, double y1, double x2, double y2, double x3, double y3) {
  const double det = twice_signed_area(x1, y1, x2, y2, x3, y3);
  bool ranged = false;
  const bool flat = flat_squared(det, x1, y1, x2, y2, x3, y3, ranged);
  if (!ranged) return turn_far_from_unit(x1, y1, x2, y2, x3, y3);
  return flat ? 0 : det > 0.0 ? 1 : det < 0.0 ? -1 : 0;
}

}  // namespace oxlip
