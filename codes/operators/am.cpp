// Element matrices of the linear triangle.
#include <cmath>

#include "operators/operators.hpp"

namespace oxlip {

void am(const double& x1, const double& y1, const double& x2, const double& y2, const double& x3,
        const double& y3, double& k11, double& k22, double& k33, double& k12, double& k23,
        double& k31, double& mm) {
  // Edge vectors, each opposite the vertex of its number.
  const double e1x = x3 - x2;
  const double e1y = y3 - y2;
  const double e2x = x1 - x3;
  const double e2y = y1 - y3;
  const double e3x = x2 - x1;
  const double e3y = y2 - y1;
  // Twice the area; the absolute value makes the result independent of the
  // orientation.
  const double det = (x2 - x1) * (y1 - y3) - (x1 - x3) * (y2 - y1);
  const double t = std::fabs(det);
  const double t2 = 2.0 * t;
  k11 = (e1x * e1x + e1y * e1y) / t2;
  k22 = (e2x * e2x + e2y * e2y) / t2;
  k33 = (e3x * e3x + e3y * e3y) / t2;
  k12 = (e1x * e2x + e1y * e2y) / t2;
  k23 = (e2x * e3x + e2y * e3y) / t2;
  k31 = (e3x * e1x + e3y * e1y) / t2;
  mm = t / 24.0;
}

}  // namespace oxlip
