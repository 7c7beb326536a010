// Dispatch to the estimator that iest names.
#include "driver/state.hpp"
#include "estimators/estimators.hpp"

namespace oxlip {

void estimate(DriverState& s) {
  using Est18 = decltype(&triest1);
  using Est20 = decltype(&triest4);
  // Each table is indexed by iest less its first code: iest 1 to 3 call triest1 to triest3, and
  // iest 4 and 5 call triest4 and triest5, which also take dirlist and ndir.
  static const Est18 bubble[] = {triest1, triest2, triest3};
  static const Est20 residual[] = {triest4, triest5};
  // Any other iest calls no estimator, so est keeps the values it already held.
  if (s.iest >= 1 && s.iest <= 3) {
    bubble[s.iest - 1](s.triedge.data(), s.edgenode.data(), s.edflag.data(), s.xnode.data(),
                       s.ynode.data(), s.nmax, s.maxedge, s.maxtri, s.nnode, s.nedge, s.ntri,
                       s.ritz.data(), s.evec.data(), s.nev, s.isel, s.nsel, s.theta,
                       s.est.data());
  } else if (s.iest == 4 || s.iest == 5) {
    residual[s.iest - 4](s.triedge.data(), s.edgenode.data(), s.edflag.data(), s.xnode.data(),
                         s.ynode.data(), s.nmax, s.maxedge, s.maxtri, s.nnode, s.nedge, s.ntri,
                         s.ritz.data(), s.evec.data(), s.nev, s.isel, s.nsel, s.theta,
                         s.est.data(), s.dirlist.data(), s.ndir);
  }
}

}  // namespace oxlip
