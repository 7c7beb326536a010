#include "estimators/estimators.hpp"
#include "estimators/families.hpp"

namespace oxlip {

// Edge-bubble estimator with one indicator per triangle; marks the three
// edges of every triangle above the threshold and writes no other mark.
void triest1(const std::int32_t* triedge, const std::int32_t* edgenode, std::int32_t* edflag,
             const double* xnode, const double* ynode, const std::int32_t& nmax,
             const std::int32_t& maxedge, const std::int32_t& maxtri, const std::int32_t& /*nnode*/,
             const std::int32_t& nedge, const std::int32_t& ntri, const double* ritz,
             const double* evec, const std::int32_t& /*nev*/, const std::int32_t* isel,
             const std::int32_t& nsel, const double& theta, double* est) {
  frame::bubble_estimate(frame::Marking::triangles, triedge, edgenode, edflag, xnode, ynode, nmax,
                         maxedge, maxtri, nedge, ntri, ritz, evec, isel, nsel, theta, est);
}

}  // namespace oxlip
