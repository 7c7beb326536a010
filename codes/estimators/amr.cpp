#include <cmath>

#include "estimators/estimators.hpp"

namespace oxlip {

// -4/3 rounded to single precision, kept as it always was.
static constexpr double kMinusFourThirds = -1.3333333730697632;

void amr(const double& x1, const double& y1, const double& x2, const double& y2, const double& x3,
         const double& y3, double& hb13, double& hb23, double& hb33, double& hb11, double& hb21,
         double& hb31, double& hb12, double& hb22, double& hb32, double& bbd, double& bb13,
         double& bb23, double& bb12, double& adet) {
  // Edge vectors opposite P1, P2, P3.
  const double e1x = x3 - x2, e1y = y3 - y2;
  const double e2x = x1 - x3, e2y = y1 - y3;
  const double e3x = x2 - x1, e3y = y2 - y1;
  const double t = std::fabs((x2 - x1) * (y1 - y3) - (x1 - x3) * (y2 - y1));
  const double h = 0.75 * t;
  const double t2 = 2.0 * t;
  const double c = kMinusFourThirds;

  const double d11 = e1x * e1x + e1y * e1y;
  const double d22 = e2x * e2x + e2y * e2y;
  const double d33 = e3x * e3x + e3y * e3y;
  const double d12 = e1x * e2x + e1y * e2y;
  const double d13 = e1x * e3x + e1y * e3y;
  const double d23 = e2x * e3x + e2y * e3y;

  // a(phi_i, b_k) = -4/3 K_ik.
  hb13 = d13 / t2 * c;
  hb23 = d23 / t2 * c;
  hb33 = d33 / t2 * c;
  hb11 = d11 / t2 * c;
  hb21 = d12 / t2 * c;
  hb31 = d13 / t2 * c;
  hb12 = d12 / t2 * c;
  hb22 = d22 / t2 * c;
  hb32 = d23 / t2 * c;

  // Bubble-bubble couplings.
  bbd = (d11 - d23) / h;
  bb13 = -(d33 + d23) / h;
  bb23 = d23 / h;
  bb12 = -(d22 + d23) / h;
  adet = t;
}

}  // namespace oxlip
