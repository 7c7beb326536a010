// Element stiffness of the linear triangle, shared by the assembly (am) and
// the residual estimators (amr1), and the residuals of one linear function
// on it.  The residual estimators form the stiffness once per triangle and
// the residuals once per selected pair.
#pragma once

#include <cmath>

#include "common/stored.hpp"
#include "common/vertices.hpp"

namespace oxlip::element {

// K_ij = (Ei . Ej) / (2t) with E1 = P3 - P2, E2 = P1 - P3, E3 = P2 - P1,
// and t twice the area, taken in absolute value.  The edge vectors, t and
// every K_ij are reals of their own, rounded as stored (common/stored.hpp)
// however long the caller keeps them.
struct Stiffness {
  double k11, k22, k33, k12, k13, k23, t;
};

inline Stiffness stiffness(double x1, double y1, double x2, double y2, double x3, double y3) {
  const double e1x = stored(x3 - x2), e1y = stored(y3 - y2);
  const double e2x = stored(x1 - x3), e2y = stored(y1 - y3);
  const double e3x = stored(x2 - x1), e3y = stored(y2 - y1);
  Stiffness s;
  s.t = std::fabs(twice_signed_area(x1, y1, x2, y2, x3, y3));
  const double t2 = 2.0 * s.t;
  s.k11 = stored((e1x * e1x + e1y * e1y) / t2);
  s.k22 = stored((e2x * e2x + e2y * e2y) / t2);
  s.k33 = stored((e3x * e3x + e3y * e3y) / t2);
  s.k12 = stored((e1x * e2x + e1y * e2y) / t2);
  s.k13 = stored((e1x * e3x + e1y * e3y) / t2);
  s.k23 = stored((e2x * e3x + e2y * e3y) / t2);
  return s;
}

// r_i = K_i1 u1 + K_i2 u2 + K_i3 u3 - m (u1 + u2 + u3 + u_i), m = lambda t / 24:
// the consistent mass is m off the diagonal and 2m on it.  m and the r_i
// are rounded as stored.  Each r_i is one expression, evaluated in the
// type in which the build evaluates expressions (`wide`: double on
// SSE2, extended on x87; common/stored.hpp), so that no part of it is
// rounded where the compiler would spill it; the sum u1 + u2 + u3 is
// shared by the three.
inline void residuals(const Stiffness& s, double u1, double u2, double u3, double lambda,
                      double& r1, double& r2, double& r3) {
  const double m = stored((lambda * s.t) / 24.0);
  const wide w1 = u1, w2 = u2, w3 = u3;
  const wide usum = w1 + w2 + w3;
  r1 = stored(s.k11 * w1 + s.k12 * w2 + s.k13 * w3 - m * (usum + w1));
  r2 = stored(s.k12 * w1 + s.k22 * w2 + s.k23 * w3 - m * (usum + w2));
  r3 = stored(s.k13 * w1 + s.k23 * w2 + s.k33 * w3 - m * (usum + w3));
}

}  // namespace oxlip::element
