/*
 * Computes a triangle's element stiffness from its corner coordinates, then passes it with the
 * node values u1..u3 and lambda to element::residuals, whose three outputs become r1..r3.
 */
#include "operators/element.hpp"
#include "estimators/estimators.hpp"

namespace oxlip {

void amr1(const double& x1, const double& y1, const double& u1, const double& x2, const double& y2,
          const double& u2, const double& x3, const double& y3, const double& u3,
          const double& lambda, double& r1, double& r2, double& r3) {
  const element::Stiffness s = element::stiffness(x1, y1, x2, y2, x3, y3);
  double r1v, r2v, r3v;
  element::residuals(s, u1, u2, u3, lambda, r1v, r2v, r3v);
  r1 = r1v;
  r2 = r2v;
  r3 = r3v;
}

}  // namespace oxlip
