#include "estimators/estimators.hpp"
#include "estimators/families.hpp"

namespace oxlip {

// Residual estimator on the red-refined mesh with one indicator per edge;
// writes 0 or 1 on every edge.
void triest4(const std::int32_t* triedge, const std::int32_t* edgenode, std::int32_t* edflag,
             const double* xnode, const double* ynode, const std::int32_t& nmax,
             const std::int32_t& maxedge, const std::int32_t& maxtri, const std::int32_t& nnode,
             const std::int32_t& nedge, const std::int32_t& ntri, const double* ritz,
             const double* evec, const std::int32_t& /*nev*/, const std::int32_t* isel,
             const std::int32_t& nsel, const double& theta, double* est,
             const std::int32_t* dirlist, const std::int32_t& ndir) {
  frame::residual_estimate(frame::Marking::edges, triedge, edgenode, edflag, xnode, ynode, nmax,
                           maxedge, maxtri, nnode, nedge, ntri, ritz, evec, isel, nsel, theta, est,
                           dirlist, ndir);
}

}  // namespace oxlip
