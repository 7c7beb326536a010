// Element matrices of the linear triangle.
#include "common/stored.hpp"
#include "operators/element.hpp"
#include "operators/operators.hpp"

namespace oxlip {

void am(const double& x1, const double& y1, const double& x2, const double& y2, const double& x3,
        const double& y3, double& k11, double& k22, double& k33, double& k12, double& k23,
        double& k31, double& mm) {
  // Twice the area in absolute value: the result does not depend on the
  // orientation.
  const element::Stiffness s = element::stiffness(x1, y1, x2, y2, x3, y3);
  k11 = s.k11;
  k22 = s.k22;
  k33 = s.k33;
  k12 = s.k12;
  k23 = s.k23;
  k31 = s.k13;
  mm = stored(s.t / 24.0);
}

}  // namespace oxlip
