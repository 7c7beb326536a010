#include <cmath>

#include "estimators/estimators.hpp"

namespace oxlip {

void amr1(const double& x1, const double& y1, const double& u1, const double& x2, const double& y2,
          const double& u2, const double& x3, const double& y3, const double& u3,
          const double& lambda, double& r1, double& r2, double& r3) {
  const double e1x = x3 - x2, e1y = y3 - y2;
  const double e2x = x1 - x3, e2y = y1 - y3;
  const double e3x = x2 - x1, e3y = y2 - y1;
  const double t = std::fabs((x2 - x1) * (y1 - y3) - (x1 - x3) * (y2 - y1));
  const double t2 = 2.0 * t;

  // Element stiffness, as in the assembly.
  const double k11 = (e1x * e1x + e1y * e1y) / t2;
  const double k22 = (e2x * e2x + e2y * e2y) / t2;
  const double k33 = (e3x * e3x + e3y * e3y) / t2;
  const double k12 = (e1x * e2x + e1y * e2y) / t2;
  const double k13 = (e1x * e3x + e1y * e3y) / t2;
  const double k23 = (e2x * e3x + e2y * e3y) / t2;

  // Consistent mass: m off the diagonal, 2m on it.
  const double m = (lambda * t) / 24.0;
  const double usum = u1 + u2 + u3;
  const double r1v = k11 * u1 + k12 * u2 + k13 * u3 - m * (usum + u1);
  const double r2v = k12 * u1 + k22 * u2 + k23 * u3 - m * (usum + u2);
  const double r3v = k13 * u1 + k23 * u2 + k33 * u3 - m * (usum + u3);
  r1 = r1v;
  r2 = r2v;
  r3 = r3v;
}

}  // namespace oxlip
