// New node of a curved edge: the chord midpoint pushed onto the circle.
#include <cmath>

#include "common/stored.hpp"
#include "mesh/mesh.hpp"

namespace oxlip {

void mp(const double& xc, const double& yc, const double& r, const double& xa, const double& xb,
        const double& ya, const double& yb, double& xm, double& ym) {
  // dx, dy and s are reals of their own, rounded as stored; the two
  // squares are parts of the expression of s and keep its precision
  // (common/stored.hpp).
  const double dx = stored((xa + xb) * 0.5 - xc);
  const double dy = stored((ya + yb) * 0.5 - yc);
  const wide dx2 = static_cast<wide>(dx) * dx;
  const wide dy2 = static_cast<wide>(dy) * dy;
  const double s = stored(r / std::sqrt(dx2 + dy2));
  xm = dx * s + xc;
  ym = dy * s + yc;
}

}  // namespace oxlip
