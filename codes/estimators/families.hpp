// The bodies of the two estimator families; triest1..triest5 are thin
// entries that choose how the marks are written.
#pragma once

#include <cstdint>

#include "estimators/frame.hpp"

namespace oxlip::frame {

// Edge-bubble estimators: triest1 (Marking::triangles), triest2 (edges),
// triest3 (edges_closed).
void bubble_estimate(Marking how, const i32* triedge, const i32* edgenode, i32* edflag,
                     const double* xnode, const double* ynode, i32 nmax, i32 maxedge, i32 maxtri,
                     i32 nedge, i32 ntri, const double* ritz, const double* evec, const i32* isel,
                     i32 nsel, double theta, double* est);

// Residual estimators on the red-refined mesh: triest4 (Marking::edges),
// triest5 (edges_closed).
void residual_estimate(Marking how, const i32* triedge, const i32* edgenode, i32* edflag,
                       const double* xnode, const double* ynode, i32 nmax, i32 maxedge, i32 maxtri,
                       i32 nnode, i32 nedge, i32 ntri, const double* ritz, const double* evec,
                       const i32* isel, i32 nsel, double theta, double* est, const i32* dirlist,
                       i32 ndir);

// Edge-bubble assembly of triangles 1..ntri: btab(t, 1..4) = bbd, bb13,
// bb23, bb12 of the triangle, bdiag(e) += bbd over the triangles of edge e
// and eres(e, k) += a(u_k, b_e) - lambda_k (u_k, b_e).  The caller clears
// bdiag and eres.
void bubble_residuals(const Mat<const i32>& triedge, const Mat<const i32>& edgenode,
                      const Vec<const double>& xnode, const Vec<const double>& ynode, i32 ntri,
                      const Vec<const double>& ritz, const Mat<const double>& evec,
                      const Vec<const i32>& isel, i32 nsel, const Mat<double>& btab,
                      const Vec<double>& bdiag, const Mat<double>& eres);

// Residuals a(u_k, psi) - lambda_k (u_k, psi) of the hat functions psi of
// the red-refined mesh, added into vres (vertices) and eres (edge
// midpoints) for triangles 1..ntri.  The caller clears vres and eres.
void red_residuals(const Mat<const i32>& triedge, const Mat<const i32>& edgenode,
                   const Vec<const double>& xnode, const Vec<const double>& ynode, i32 ntri,
                   const Vec<const double>& ritz, const Mat<const double>& evec,
                   const Vec<const i32>& isel, i32 nsel, const Mat<double>& vres,
                   const Mat<double>& eres);

}  // namespace oxlip::frame
