// Edge-bubble estimators: the residual of the eigen-equation tested with the
// quadratic edge bubbles, and one diagonally scaled steepest-descent step
// for the bubble system.
#include "common/blas_lapack.hpp"
#include "common/stop.hpp"
#include "common/stored.hpp"
#include "estimators/estimators.hpp"
#include "estimators/families.hpp"

namespace oxlip::frame {

void bubble_residuals(const Mat<const i32>& te, const Mat<const i32>& en,
                      const Vec<const double>& x, const Vec<const double>& y, i32 ntri,
                      const Vec<const double>& lam, const Mat<const double>& u,
                      const Vec<const i32>& sel, i32 nsel, const Mat<double>& btab,
                      const Vec<double>& bdiag, const Mat<double>& eres) {
  // Residuals R(e,k) and the bubble couplings of every triangle.  amr gets
  // B, A, C, so e1 carries b3, e2 carries b1 and e3 carries b2.
  for (i32 t = 1; t <= ntri; ++t) {
    const Corners v = corners(te, en, t);
    double hb13, hb23, hb33, hb11, hb21, hb31, hb12, hb22, hb32, bbd, bb13, bb23, bb12, adet;
    amr(x(v.b), y(v.b), x(v.a), y(v.a), x(v.c), y(v.c), hb13, hb23, hb33, hb11, hb21, hb31, hb12,
        hb22, hb32, bbd, bb13, bb23, bb12, adet);
    btab(t, 1) = bbd;
    btab(t, 2) = bb13;
    btab(t, 3) = bb23;
    btab(t, 4) = bb12;
    bdiag(v.e1) += bbd;
    bdiag(v.e2) += bbd;
    bdiag(v.e3) += bbd;
    for (i32 k = 1; k <= nsel; ++k) {
      const i32 col = sel(k);
      // Each residual term is one expression, held in `wide` so that no
      // part of it is rounded where the compiler spills it.
      const wide ua = u(v.a, col), ub = u(v.b, col), uc = u(v.c, col);
      const double s = stored(adet * lam(col) / 30.0);
      eres(v.e1, k) += hb13 * ub + hb23 * ua + hb33 * uc - s * (2.0 * ub + 2.0 * ua + uc);
      eres(v.e2, k) += hb11 * ub + hb21 * ua + hb31 * uc - s * (ub + 2.0 * ua + 2.0 * uc);
      eres(v.e3, k) += hb12 * ub + hb22 * ua + hb32 * uc - s * (2.0 * ub + ua + 2.0 * uc);
    }
  }
}

void bubble_estimate(Marking how, const i32* triedge, const i32* edgenode, i32* edflag,
                     const double* xnode, const double* ynode, i32 nmax, i32 maxedge, i32 maxtri,
                     i32 nedge, i32 ntri, const double* ritz, const double* evec, const i32* isel,
                     i32 nsel, double theta, double* est) {
  const Mat<const i32> te(triedge, maxtri);
  const Mat<const i32> en(edgenode, maxedge);
  const Mat<i32> ef(edflag, maxedge);
  const Mat<const i32> efr(edflag, maxedge);
  const Vec<const double> x(xnode), y(ynode), lam(ritz);
  const Mat<const double> u(evec, nmax);
  const Vec<const i32> sel(isel);
  const Vec<double> out(est);

  // Scratch, sized from the edges and triangles of the mesh (every index
  // the call writes is one of them) so that each call's blocks are dense,
  // and left uninitialised: a call clears the rows that it sums into and
  // writes every other row it reads.
  const char* name = how == Marking::triangles ? "triest1"
                     : how == Marking::edges   ? "triest2"
                                               : "triest3";
  const i32 ledge = nedge > 0 ? nedge : 1, ltri = ntri > 0 ? ntri : 1;
  Scratch<i32> diredge_b, mark_b;
  Scratch<double> btab_b, bdiag_b, eres_b, dvec_b, bwork_b, eta_b;
  obtain_scratch(name, {{"nedge", nedge}, {"ntri", ntri}, {"nsel", nsel}}, [&] {
    diredge_b.reset(ledge);
    btab_b.reset(extent(ltri, 4));
    bdiag_b.reset(ledge);
    eres_b.reset(extent(ledge, nsel));
    dvec_b.reset(ledge);
    bwork_b.reset(ledge);
    if (how == Marking::triangles) {
      eta_b.reset(extent(ltri, nsel));
      mark_b.reset(ltri);
    } else if (how == Marking::edges_closed) {
      mark_b.reset(ltri);
    }
  });

  const Vec<i32> diredge = diredge_b.vec();
  const Mat<double> btab = btab_b.mat(ltri);
  const Vec<double> bdiag = bdiag_b.vec();
  const Mat<double> eres = eres_b.mat(ledge);
  const Vec<double> dvec = dvec_b.vec();
  const Vec<double> bwork = bwork_b.vec();

  const i32 ndiredge = dirichlet_edges(efr, nedge, diredge);
  for (i32 k = 1; k <= nsel; ++k) {
    for (i32 e = 1; e <= nedge; ++e) eres(e, k) = 0.0;
  }
  for (i32 e = 1; e <= nedge; ++e) bdiag(e) = 0.0;

  bubble_residuals(te, en, x, y, ntri, lam, u, sel, nsel, btab, bdiag, eres);

  // Dirichlet edges carry no residual.
  for (i32 k = 1; k <= nsel; ++k) {
    for (i32 i = 1; i <= ndiredge; ++i) eres(diredge(i), k) = 0.0;
  }

  // Per-triangle indicators: the full assembled R^2/D of each of its edges.
  const Mat<double> eta_t = eta_b.mat(ltri);
  if (how == Marking::triangles) {
    for (i32 k = 1; k <= nsel; ++k) {
      for (i32 t = 1; t <= ntri; ++t) {
        const i32 e1 = te(t, 1), e2 = te(t, 2), e3 = te(t, 3);
        const wide r1 = eres(e1, k), r2 = eres(e2, k), r3 = eres(e3, k);
        eta_t(t, k) = r1 * r1 / bdiag(e1) + r2 * r2 / bdiag(e2) + r3 * r3 / bdiag(e3);
      }
    }
  }

  // est(k) = (r.d)^2 / (d.B d) with d = r / D.
  for (i32 k = 1; k <= nsel; ++k) {
    for (i32 e = 1; e <= nedge; ++e) {
      const double r = eres(e, k);
      // The indicator reads d as stored in dvec.
      const double d = stored(r / bdiag(e));
      bwork(e) = r;
      dvec(e) = d;
      if (how != Marking::triangles) eres(e, k) = r * d;
    }
    const double rd = stored(la::ddot(nedge, bwork_b.data(), 1, dvec_b.data(), 1));

    for (i32 e = 1; e <= nedge; ++e) bwork(e) = 0.0;
    for (i32 t = 1; t <= ntri; ++t) {
      const i32 e1 = te(t, 1), e2 = te(t, 2), e3 = te(t, 3);
      const wide d1 = dvec(e1), d2 = dvec(e2), d3 = dvec(e3);
      const double bd = btab(t, 1), b13 = btab(t, 2), b23 = btab(t, 3), b12 = btab(t, 4);
      bwork(e1) += bd * d1 + b13 * d2 + b23 * d3;
      bwork(e2) += b13 * d1 + bd * d2 + b12 * d3;
      bwork(e3) += b23 * d1 + b12 * d2 + bd * d3;
    }
    for (i32 i = 1; i <= ndiredge; ++i) bwork(diredge(i)) = 0.0;
    const double dbd = stored(la::ddot(nedge, bwork_b.data(), 1, dvec_b.data(), 1));
    // 0/0 (every residual of the pair 0) is left unguarded and gives NaN.
    out(k) = (rd * rd) / dbd;
  }

  // Threshold and marks.
  const Vec<i32> mark = mark_b.vec();
  switch (how) {
    case Marking::triangles: {
      const Mat<const double> eta(eta_b.data(), ltri);
      const double tau = threshold(eta, ntri, nsel, theta);
      mark_triangles(eta, ntri, nsel, tau, te, ef, mark);
      break;
    }
    case Marking::edges:
    case Marking::edges_closed: {
      const Mat<const double> eta(eres_b.data(), ledge);
      const double tau = threshold(eta, nedge, nsel, theta);
      mark_edges(eta, nedge, nsel, tau, ef);
      if (how == Marking::edges_closed) closure_sweep(te, ntri, ef, mark);
      break;
    }
  }
}

}  // namespace oxlip::frame
