// Residual estimators: the residual of the eigen-equation tested with the
// hat functions of the red-refined mesh, assembled per node and per edge
// midpoint without building that mesh.
#include "common/blas_lapack.hpp"
#include "common/stop.hpp"
#include "common/stored.hpp"
#include "operators/element.hpp"
#include "estimators/estimators.hpp"
#include "estimators/families.hpp"

namespace oxlip::frame {

void red_residuals(const Mat<const i32>& te, const Mat<const i32>& en, const Vec<const double>& x,
                   const Vec<const double>& y, i32 ntri, const Vec<const double>& lam,
                   const Mat<const double>& u, const Vec<const i32>& sel, i32 nsel,
                   const Mat<double>& vres, const Mat<double>& eres) {
  // Sub-triangles: the corners at B, A, C, then the middle one; midpoint
  // M1 of e1 (A-B), M2 of e2 (A-C), M3 of e3 (B-C).  Each is the amr1 of
  // its vertices, its stiffness formed once for all selected pairs.
  for (i32 t = 1; t <= ntri; ++t) {
    const Corners v = corners(te, en, t);
    const double xa = x(v.a), ya = y(v.a), xb = x(v.b), yb = y(v.b), xc = x(v.c), yc = y(v.c);
    // Midpoint coordinates and values are reals of their own, rounded as
    // stored (common/stored.hpp), as are the results of each sub-triangle.
    const double xm1 = stored((xb + xa) * 0.5), ym1 = stored((yb + ya) * 0.5);
    const double xm2 = stored((xa + xc) * 0.5), ym2 = stored((ya + yc) * 0.5);
    const double xm3 = stored((xb + xc) * 0.5), ym3 = stored((yb + yc) * 0.5);
    const element::Stiffness sb = element::stiffness(xb, yb, xm1, ym1, xm3, ym3);
    const element::Stiffness sa = element::stiffness(xa, ya, xm2, ym2, xm1, ym1);
    const element::Stiffness sc = element::stiffness(xc, yc, xm3, ym3, xm2, ym2);
    const element::Stiffness sm = element::stiffness(xm1, ym1, xm2, ym2, xm3, ym3);
    for (i32 k = 1; k <= nsel; ++k) {
      const i32 col = sel(k);
      const double lk = lam(col);
      const double ua = u(v.a, col), ub = u(v.b, col), uc = u(v.c, col);
      const double um1 = stored((ub + ua) * 0.5), um2 = stored((ua + uc) * 0.5),
                   um3 = stored((ub + uc) * 0.5);
      double r1, r2, r3;
      // Corner at B.
      element::residuals(sb, ub, um1, um3, lk, r1, r2, r3);
      vres(v.b, k) += r1;
      eres(v.e1, k) += r2;
      eres(v.e3, k) += r3;
      // Corner at A.
      element::residuals(sa, ua, um2, um1, lk, r1, r2, r3);
      vres(v.a, k) += r1;
      eres(v.e2, k) += r2;
      eres(v.e1, k) += r3;
      // Corner at C.
      element::residuals(sc, uc, um3, um2, lk, r1, r2, r3);
      vres(v.c, k) += r1;
      eres(v.e3, k) += r2;
      eres(v.e2, k) += r3;
      // Middle sub-triangle.
      element::residuals(sm, um1, um2, um3, lk, r1, r2, r3);
      eres(v.e1, k) += r1;
      eres(v.e2, k) += r2;
      eres(v.e3, k) += r3;
    }
  }
}

void residual_estimate(Marking how, const i32* triedge, const i32* edgenode, i32* edflag,
                       const double* xnode, const double* ynode, i32 nmax, i32 maxedge, i32 maxtri,
                       i32 nnode, i32 nedge, i32 ntri, const double* ritz, const double* evec,
                       const i32* isel, i32 nsel, double theta, double* est, const i32* dirlist,
                       i32 ndir) {
  const Mat<const i32> te(triedge, maxtri);
  const Mat<const i32> en(edgenode, maxedge);
  const Mat<i32> ef(edflag, maxedge);
  const Mat<const i32> efr(edflag, maxedge);
  const Vec<const double> x(xnode), y(ynode), lam(ritz);
  const Mat<const double> u(evec, nmax);
  const Vec<const i32> sel(isel), dir(dirlist);
  const Vec<double> out(est);

  // Scratch, sized from the nodes, edges and triangles of the mesh (every
  // index the call writes is one of them) so that each call's blocks are
  // dense, and left uninitialised (the rows are cleared below); released in
  // reverse order.
  const i32 lnode = nnode > 0 ? nnode : 1, ledge = nedge > 0 ? nedge : 1,
            ltri = ntri > 0 ? ntri : 1;
  Scratch<i32> diredge_b;
  Scratch<double> eres_b;
  Scratch<i32> clflag_b;
  Scratch<double> vres_b;
  obtain_scratch(how == Marking::edges ? "triest4" : "triest5",
                 {{"nnode", nnode}, {"nedge", nedge}, {"ntri", ntri}, {"nsel", nsel}}, [&] {
                   diredge_b.reset(ledge);
                   eres_b.reset(extent(ledge, nsel));
                   if (how == Marking::edges_closed) clflag_b.reset(ltri);
                   vres_b.reset(extent(lnode, nsel));
                 });

  const Vec<i32> diredge = diredge_b.vec();
  const Mat<double> eres = eres_b.mat(ledge);
  const Mat<double> vres = vres_b.mat(lnode);

  const i32 ndiredge = dirichlet_edges(efr, nedge, diredge);
  for (i32 k = 1; k <= nsel; ++k) {
    for (i32 e = 1; e <= nedge; ++e) eres(e, k) = 0.0;
    for (i32 i = 1; i <= nnode; ++i) vres(i, k) = 0.0;
  }

  red_residuals(te, en, x, y, ntri, lam, u, sel, nsel, vres, eres);

  // Drop the Dirichlet nodes of the finer mesh, sum the squares, and keep
  // the squared midpoint residuals as the edge indicators.
  for (i32 k = 1; k <= nsel; ++k) {
    for (i32 i = 1; i <= ndiredge; ++i) eres(diredge(i), k) = 0.0;
    for (i32 i = 1; i <= ndir; ++i) vres(dir(i), k) = 0.0;
    // Each sum of squares is the real that ddot returns, rounded as stored,
    // whichever of the two calls runs first.
    out(k) = stored(la::ddot(nnode, vres.col(k), 1, vres.col(k), 1)) +
             stored(la::ddot(nedge, eres.col(k), 1, eres.col(k), 1));
    for (i32 e = 1; e <= nedge; ++e) eres(e, k) = eres(e, k) * eres(e, k);
  }

  const Mat<const double> eta(eres_b.data(), ledge);
  const double tau = threshold(eta, nedge, nsel, theta);
  mark_edges(eta, nedge, nsel, tau, ef);
  if (how == Marking::edges_closed) closure_sweep(te, ntri, ef, clflag_b.vec());
}

}  // namespace oxlip::frame
