// The flatness and turn tests of triangles far from the scale of 1.
#include "common/vertices.hpp"

#include <cmath>
#include <initializer_list>

namespace oxlip {

namespace {

// The coordinates of P1, P2, P3 multiplied by the power of two that puts
// their largest magnitude in [0.5, 1); as given where it is 0 or not
// finite (a NaN is passed over).
struct Scaled {
  double x1, y1, x2, y2, x3, y3;
};

Scaled to_unit(double x1, double y1, double x2, double y2, double x3, double y3) {
  double m = 0.0;
  for (const double v : {x1, y1, x2, y2, x3, y3}) m = std::fmax(m, std::fabs(v));
  if (!(m > 0.0) || !std::isfinite(m)) return {x1, y1, x2, y2, x3, y3};
  int e = 0;
  std::frexp(m, &e);
  return {std::ldexp(x1, -e), std::ldexp(y1, -e), std::ldexp(x2, -e),
          std::ldexp(y2, -e), std::ldexp(x3, -e), std::ldexp(y3, -e)};
}

}  // namespace

// A square of a length out of range after the scaling is below 2^-400 with
// coordinates of up to 1: the edges are shorter than half a unit of the
// last digit of the largest coordinate, which is then the same at the three
// corners, and the area is exactly 0; the answer stands.
bool flat_far_from_unit(double x1, double y1, double x2, double y2, double x3, double y3) {
  const Scaled c = to_unit(x1, y1, x2, y2, x3, y3);
  bool ranged = false;
  return flat_squared(twice_signed_area(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3), c.x1, c.y1, c.x2,
                      c.y2, c.x3, c.y3, ranged);
}

int turn_far_from_unit(double x1, double y1, double x2, double y2, double x3, double y3) {
  const Scaled c = to_unit(x1, y1, x2, y2, x3, y3);
  const double det = twice_signed_area(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3);
  bool ranged = false;
  if (flat_squared(det, c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, ranged)) return 0;
  return det > 0.0 ? 1 : det < 0.0 ? -1 : 0;
}

}  // namespace oxlip
