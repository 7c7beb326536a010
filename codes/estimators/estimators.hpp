// The five a posteriori error estimators and their element kernels.
#pragma once

#include <cstdint>

namespace oxlip {

// Edge-bubble estimators (18 arguments).
void triest1(const std::int32_t* triedge, const std::int32_t* edgenode, std::int32_t* edflag,
             const double* xnode, const double* ynode, const std::int32_t& nmax,
             const std::int32_t& maxedge, const std::int32_t& maxtri, const std::int32_t& nnode,
             const std::int32_t& nedge, const std::int32_t& ntri, const double* ritz,
             const double* evec, const std::int32_t& nev, const std::int32_t* isel,
             const std::int32_t& nsel, const double& theta, double* est);
// Edge-bubble estimator with one indicator per edge. Every edge 1..nedge gets edflag(e, 2) = 0 or
// 1, and 1 only when, for some selected pair, its indicator exceeds tau = (1 - theta) * mean +
// theta * max, taken over all nedge * nsel indicators. Example: with indicators 1, 2 and 3 and
// theta = 0.5, the mean is 2, the max is 3 and tau is 2.5, so only the edge holding 3 is marked. A
// NaN indicator never marks.
void triest2(const std::int32_t* triedge, const std::int32_t* edgenode, std::int32_t* edflag,
             const double* xnode, const double* ynode, const std::int32_t& nmax,
             const std::int32_t& maxedge, const std::int32_t& maxtri, const std::int32_t& nnode,
             const std::int32_t& nedge, const std::int32_t& ntri, const double* ritz,
             const double* evec, const std::int32_t& nev, const std::int32_t* isel,
             const std::int32_t& nsel, const double& theta, double* est);
// Writes the same edge marks as triest2, then runs one closure sweep: each triangle with a marked
// edge on entry gets all three of its edges marked. Edges marked by the sweep itself trigger no
// further marks.
void triest3(const std::int32_t* triedge, const std::int32_t* edgenode, std::int32_t* edflag,
             const double* xnode, const double* ynode, const std::int32_t& nmax,
             const std::int32_t& maxedge, const std::int32_t& maxtri, const std::int32_t& nnode,
             const std::int32_t& nedge, const std::int32_t& ntri, const double* ritz,
             const double* evec, const std::int32_t& nev, const std::int32_t* isel,
             const std::int32_t& nsel, const double& theta, double* est);

// Residual estimators on the red-refined mesh (20 arguments).
void triest4(const std::int32_t* triedge, const std::int32_t* edgenode, std::int32_t* edflag,
             const double* xnode, const double* ynode, const std::int32_t& nmax,
             const std::int32_t& maxedge, const std::int32_t& maxtri, const std::int32_t& nnode,
             const std::int32_t& nedge, const std::int32_t& ntri, const double* ritz,
             const double* evec, const std::int32_t& nev, const std::int32_t* isel,
             const std::int32_t& nsel, const double& theta, double* est,
             const std::int32_t* dirlist, const std::int32_t& ndir);
// Marks edges like triest4, then runs one closure sweep. est(k) is the squared norm of the vertex
// and midpoint residuals of pair k after zeroing the Dirichlet nodes in dirlist and the edges
// whose marker is at least 1. The edge indicators are the squared midpoint residuals.
void triest5(const std::int32_t* triedge, const std::int32_t* edgenode, std::int32_t* edflag,
             const double* xnode, const double* ynode, const std::int32_t& nmax,
             const std::int32_t& maxedge, const std::int32_t& maxtri, const std::int32_t& nnode,
             const std::int32_t& nedge, const std::int32_t& ntri, const double* ritz,
             const double* evec, const std::int32_t& nev, const std::int32_t* isel,
             const std::int32_t& nsel, const double& theta, double* est,
             const std::int32_t* dirlist, const std::int32_t& ndir);

// Element kernel of the edge-bubble estimators: couplings of hats and edge
// bubbles, bubble-bubble entries and twice the area.
void amr(const double& x1, const double& y1, const double& x2, const double& y2, const double& x3,
         const double& y3, double& hb13, double& hb23, double& hb33, double& hb11, double& hb21,
         double& hb31, double& hb12, double& hb22, double& hb32, double& bbd, double& bb13,
         double& bb23, double& bb12, double& adet);

// Element residuals a(u, phi_i) - lambda (u, phi_i) of a linear u.
void amr1(const double& x1, const double& y1, const double& u1, const double& x2,
          const double& y2, const double& u2, const double& x3, const double& y3,
          const double& u3, const double& lambda, double& r1, double& r2, double& r3);

}  // namespace oxlip
