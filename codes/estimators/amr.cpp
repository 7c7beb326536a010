#include <cmath>

#include "common/stored.hpp"
#include "common/vertices.hpp"
#include "estimators/estimators.hpp"

namespace oxlip {

// -4/3 rounded to single precision, kept as it always was.
static constexpr double kMinusFourThirds = -1.3333333730697632;

void amr(const double& x1, const double& y1, const double& x2, const double& y2, const double& x3,
         const double& y3, double& hb13, double& hb23, double& hb33, double& hb11, double& hb21,
         double& hb31, double& hb12, double& hb22, double& hb32, double& bbd, double& bb13,
         double& bb23, double& bb12, double& adet) {
  // Edge vectors opposite P1, P2, P3, twice the area and h are reals of
  // their own, rounded as stored (common/stored.hpp); the dot products are
  // parts of the expressions below and keep their precision.
  const double e1x = stored(x3 - x2), e1y = stored(y3 - y2);
  const double e2x = stored(x1 - x3), e2y = stored(y1 - y3);
  const double e3x = stored(x2 - x1), e3y = stored(y2 - y1);
  const double t = std::fabs(twice_signed_area(x1, y1, x2, y2, x3, y3));
  const double h = stored(0.75 * t);
  const double t2 = 2.0 * t;
  const double c = kMinusFourThirds;

  const wide d11 = static_cast<wide>(e1x) * e1x + static_cast<wide>(e1y) * e1y;
  const wide d22 = static_cast<wide>(e2x) * e2x + static_cast<wide>(e2y) * e2y;
  const wide d33 = static_cast<wide>(e3x) * e3x + static_cast<wide>(e3y) * e3y;
  const wide d12 = static_cast<wide>(e1x) * e2x + static_cast<wide>(e1y) * e2y;
  const wide d13 = static_cast<wide>(e1x) * e3x + static_cast<wide>(e1y) * e3y;
  const wide d23 = static_cast<wide>(e2x) * e3x + static_cast<wide>(e2y) * e3y;

  // a(phi_i, b_k) = -4/3 K_ik.
  hb13 = stored(d13 / t2 * c);
  hb23 = stored(d23 / t2 * c);
  hb33 = stored(d33 / t2 * c);
  hb11 = stored(d11 / t2 * c);
  hb21 = stored(d12 / t2 * c);
  hb31 = stored(d13 / t2 * c);
  hb12 = stored(d12 / t2 * c);
  hb22 = stored(d22 / t2 * c);
  hb32 = stored(d23 / t2 * c);

  // Bubble-bubble couplings.
  bbd = stored((d11 - d23) / h);
  bb13 = stored(-(d33 + d23) / h);
  bb23 = stored(d23 / h);
  bb12 = stored(-(d22 + d23) / h);
  adet = t;
}

}  // namespace oxlip
