// New node of a curved edge: the chord midpoint pushed onto the circle.
#include <cmath>

#include "mesh/mesh.hpp"

namespace oxlip {

void mp(const double& xc, const double& yc, const double& r, const double& xa, const double& xb,
        const double& ya, const double& yb, double& xm, double& ym) {
  const double dx = (xa + xb) * 0.5 - xc;
  const double dy = (ya + yb) * 0.5 - yc;
  const double dx2 = dx * dx;
  const double dy2 = dy * dy;
  const double s = r / std::sqrt(dx2 + dy2);
  xm = dx * s + xc;
  ym = dy * s + yc;
}

}  // namespace oxlip
