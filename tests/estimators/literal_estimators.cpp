/*
 * Recomputes the element kernels, the red-refined residuals and the estimates and marks of the
 * estimator families. literal_am, literal_amr and literal_amr1 build every entry from the edge
 * vectors E_i opposite vertex i and the absolute doubled area. literal_red_residuals splits each
 * triangle at its edge midpoints, applies literal_amr1 to the four pieces and sums the results
 * into vertex and edge residuals. literal_estimate takes edge-bubble residuals from literal_amr
 * (families 1 and 2) or the red residuals (any other family). It clears the Dirichlet entries,
 * forms est and squared indicators, then writes marks above a weighted mean-and-maximum threshold.
 */
#include "literal_estimators.hpp"

#include <cmath>

#include "common/blas_lapack.hpp"
#include "common/vertices.hpp"

namespace oxlip::esttest {

namespace {

using Real = volatile double;

// Volatile scratch of n reals, zero-filled.
struct Reals {
  // The buffer holds at least one element even for n <= 0, so data() gives a usable pointer; every
  // accumulation starts from these zeros.
  explicit Reals(i32 n) : v(static_cast<std::size_t>(n > 0 ? n : 1), 0.0) {}
  std::vector<double> v;
  // These views are over volatile doubles, so each element access through them is a real load or
  // store.
  Vec<Real> vec() { return Vec<Real>(v.data()); }
  Mat<Real> mat(i32 ld) { return Mat<Real>(v.data(), ld); }
};

}  // namespace

void literal_am(const double* p, double* out) {
  const double x1 = p[0], y1 = p[1], x2 = p[2], y2 = p[3], x3 = p[4], y3 = p[5];
  Real e1x = x3 - x2, e1y = y3 - y2;
  Real e2x = x1 - x3, e2y = y1 - y3;
  Real e3x = x2 - x1, e3y = y2 - y1;
  // det is twice the signed area taken from the raw coordinates, and fabs makes the outputs
  // independent of orientation. For the unit right triangle t = 1, k11 = 1, k12 = -1/2 and mm =
  // 1/24.
  Real det = (x2 - x1) * (y1 - y3) - (x1 - x3) * (y2 - y1);
  Real t = std::fabs(det);
  Real k11 = (e1x * e1x + e1y * e1y) / (2.0 * t);
  Real k22 = (e2x * e2x + e2y * e2y) / (2.0 * t);
  Real k33 = (e3x * e3x + e3y * e3y) / (2.0 * t);
  Real k12 = (e1x * e2x + e1y * e2y) / (2.0 * t);
  Real k23 = (e2x * e3x + e2y * e3y) / (2.0 * t);
  Real k31 = (e3x * e1x + e3y * e1y) / (2.0 * t);
  Real mm = t / 24.0;
  out[0] = k11;
  out[1] = k22;
  out[2] = k33;
  out[3] = k12;
  out[4] = k23;
  out[5] = k31;
  out[6] = mm;
}

void literal_amr(const double* p, double* out) {
  const double x1 = p[0], y1 = p[1], x2 = p[2], y2 = p[3], x3 = p[4], y3 = p[5];
  Real e1x = x3 - x2, e1y = y3 - y2;
  Real e2x = x1 - x3, e2y = y1 - y3;
  Real e3x = x2 - x1, e3y = y2 - y1;
  Real adet = std::fabs((x2 - x1) * (y1 - y3) - (x1 - x3) * (y2 - y1));
  // h = 0.75 adet divides the bubble-bubble entries; for the unit right triangle, output 16 = (2 -
  // 0) / 0.75 = 8/3.
  Real h = 0.75 * adet;
  const double c = -1.3333333730697632;
  // Each hat-bubble entry is E_i . E_j / (2 adet) times c; entries 0 and 5, 1 and 8, and 4 and 6
  // share one formula each and so are equal.
  out[0] = (e1x * e3x + e1y * e3y) / (2.0 * adet) * c;  // hb13
  out[1] = (e2x * e3x + e2y * e3y) / (2.0 * adet) * c;  // hb23
  out[2] = (e3x * e3x + e3y * e3y) / (2.0 * adet) * c;  // hb33
  out[3] = (e1x * e1x + e1y * e1y) / (2.0 * adet) * c;  // hb11
  out[4] = (e1x * e2x + e1y * e2y) / (2.0 * adet) * c;  // hb21
  out[5] = (e1x * e3x + e1y * e3y) / (2.0 * adet) * c;  // hb31
  out[6] = (e1x * e2x + e1y * e2y) / (2.0 * adet) * c;  // hb12
  out[7] = (e2x * e2x + e2y * e2y) / (2.0 * adet) * c;  // hb22
  out[8] = (e2x * e3x + e2y * e3y) / (2.0 * adet) * c;  // hb32
  out[9] = ((e1x * e1x + e1y * e1y) - (e2x * e3x + e2y * e3y)) / h;     // bbd
  out[10] = -((e3x * e3x + e3y * e3y) + (e2x * e3x + e2y * e3y)) / h;  // bb13
  out[11] = (e2x * e3x + e2y * e3y) / h;                                // bb23
  out[12] = -((e2x * e2x + e2y * e2y) + (e2x * e3x + e2y * e3y)) / h;  // bb12
  out[13] = adet;
}

void literal_amr1(const double* in, double* out) {
  const double x1 = in[0], y1 = in[1], u1 = in[2], x2 = in[3], y2 = in[4], u2 = in[5];
  const double x3 = in[6], y3 = in[7], u3 = in[8], lambda = in[9];
  Real e1x = x3 - x2, e1y = y3 - y2;
  Real e2x = x1 - x3, e2y = y1 - y3;
  Real e3x = x2 - x1, e3y = y2 - y1;
  Real t = std::fabs((x2 - x1) * (y1 - y3) - (x1 - x3) * (y2 - y1));
  Real k11 = (e1x * e1x + e1y * e1y) / (2.0 * t);
  Real k22 = (e2x * e2x + e2y * e2y) / (2.0 * t);
  Real k33 = (e3x * e3x + e3y * e3y) / (2.0 * t);
  Real k12 = (e1x * e2x + e1y * e2y) / (2.0 * t);
  Real k13 = (e1x * e3x + e1y * e3y) / (2.0 * t);
  Real k23 = (e2x * e3x + e2y * e3y) / (2.0 * t);
  // Adding u_i once more to u1 + u2 + u3 gives the mass row with weight 2 on the diagonal, so each
  // output is (K u - lambda M u)_i.
  Real m = (lambda * t) / 24.0;
  out[0] = k11 * u1 + k12 * u2 + k13 * u3 - m * (u1 + u2 + u3 + u1);
  out[1] = k12 * u1 + k22 * u2 + k23 * u3 - m * (u1 + u2 + u3 + u2);
  out[2] = k13 * u1 + k23 * u2 + k33 * u3 - m * (u1 + u2 + u3 + u3);
}

void literal_red_residuals(const LiteralMesh& m, const double* ritz, const double* evec,
                           const std::vector<i32>& isel, std::vector<double>& vres_out,
                           std::vector<double>& eres_out) {
  const Mat<const i32> te(m.triedge, m.maxtri), en(m.edgenode, m.maxedge);
  const Vec<const double> x(m.xnode), y(m.ynode), lam(ritz);
  const Mat<const double> u(evec, m.nmax);
  const i32 nsel = static_cast<i32>(isel.size());
  auto sel = [&](i32 k) { return isel[static_cast<std::size_t>(k - 1)]; };
  Reals eres_b(m.maxedge * (nsel > 0 ? nsel : 1));
  const Mat<Real> eres = eres_b.mat(m.maxedge);
  Reals vres_b(m.nmax * (nsel > 0 ? nsel : 1));
  const Mat<Real> vres = vres_b.mat(m.nmax);
  auto corner = [&](double xp, double yp, double up, double xq, double yq, double uq, double xr,
                    double yr, double ur, double lk, double* r) {
    const double in[10] = {xp, yp, up, xq, yq, uq, xr, yr, ur, lk};
    literal_amr1(in, r);
  };
  for (i32 t = 1; t <= m.ntri; ++t) {
    const i32 e1 = te(t, 1), e2 = te(t, 2), e3 = te(t, 3);
    const TriangleVertices v = triangle_vertices(en, e1, e2, e3);
    const i32 a = v.shared, b = v.end1, c = v.end2;
    // The midpoints m1 of b-a, m2 of a-c and m3 of b-c are the new nodes; the residual at m1 is
    // summed under edge e1, at m2 under e2, and at m3 under e3.
    Real xm1 = (x(b) + x(a)) * 0.5, ym1 = (y(b) + y(a)) * 0.5;
    Real xm2 = (x(a) + x(c)) * 0.5, ym2 = (y(a) + y(c)) * 0.5;
    Real xm3 = (x(b) + x(c)) * 0.5, ym3 = (y(b) + y(c)) * 0.5;
    for (i32 k = 1; k <= nsel; ++k) {
      const double ua = u(a, sel(k)), ub = u(b, sel(k)), uc = u(c, sel(k));
      const double lk = lam(sel(k));
      Real um1 = (ub + ua) * 0.5, um2 = (ua + uc) * 0.5, um3 = (ub + uc) * 0.5;
      double r[3];
      // There are four sub-triangles: the corners at b, a and c, then the middle one. The first
      // output goes to the sub-triangle's first node, so each corner adds to one vertex and two
      // midpoints, and the middle adds to all three midpoints.
      corner(x(b), y(b), ub, xm1, ym1, um1, xm3, ym3, um3, lk, r);
      vres(b, k) = vres(b, k) + r[0];
      eres(e1, k) = eres(e1, k) + r[1];
      eres(e3, k) = eres(e3, k) + r[2];
      corner(x(a), y(a), ua, xm2, ym2, um2, xm1, ym1, um1, lk, r);
      vres(a, k) = vres(a, k) + r[0];
      eres(e2, k) = eres(e2, k) + r[1];
      eres(e1, k) = eres(e1, k) + r[2];
      corner(x(c), y(c), uc, xm3, ym3, um3, xm2, ym2, um2, lk, r);
      vres(c, k) = vres(c, k) + r[0];
      eres(e3, k) = eres(e3, k) + r[1];
      eres(e2, k) = eres(e2, k) + r[2];
      corner(xm1, ym1, um1, xm2, ym2, um2, xm3, ym3, um3, lk, r);
      eres(e1, k) = eres(e1, k) + r[0];
      eres(e2, k) = eres(e2, k) + r[1];
      eres(e3, k) = eres(e3, k) + r[2];
    }
  }
  // The whole buffers are returned, with one column even when nsel is 0.
  vres_out = vres_b.v;
  eres_out = eres_b.v;
}

void literal_estimate(int family, const LiteralMesh& m, const double* ritz, const double* evec,
                      const std::vector<i32>& isel, double theta, std::vector<double>& est,
                      std::vector<i32>& marks) {
  const Mat<const i32> te(m.triedge, m.maxtri), en(m.edgenode, m.maxedge),
      ef(m.edflag, m.maxedge);
  const Vec<const double> x(m.xnode), y(m.ynode), lam(ritz);
  const Mat<const double> u(evec, m.nmax);
  const i32 nsel = static_cast<i32>(isel.size());
  auto sel = [&](i32 k) { return isel[static_cast<std::size_t>(k - 1)]; };
  // Dirichlet edges are those whose marker in column 1 is above zero, the same rule that
  // frame::dirichlet_edges is tested for.
  std::vector<i32> diredge;
  for (i32 e = 1; e <= m.nedge; ++e)
    if (ef(e, 1) > 0) diredge.push_back(e);
  Reals eres_b(m.maxedge * (nsel > 0 ? nsel : 1));
  const Mat<Real> eres = eres_b.mat(m.maxedge);
  est.assign(static_cast<std::size_t>(nsel), 0.0);
  Reals etat_b(m.maxtri * (nsel > 0 ? nsel : 1));
  const Mat<Real> etat = etat_b.mat(m.maxtri);

  if (family <= 2) {
    // btab keeps bbd, bb13, bb23 and bb12 for each triangle; bdiag sums bbd over the triangles on
    // each edge, giving the diagonal D of the assembled bubble matrix.
    Reals btab_b(m.maxtri * 4), bdiag_b(m.maxedge), dvec_b(m.maxedge), bwork_b(m.maxedge);
    const Mat<Real> btab = btab_b.mat(m.maxtri);
    const Vec<Real> bdiag = bdiag_b.vec(), dvec = dvec_b.vec(), bwork = bwork_b.vec();
    for (i32 t = 1; t <= m.ntri; ++t) {
      const i32 e1 = te(t, 1), e2 = te(t, 2), e3 = te(t, 3);
      const TriangleVertices v = triangle_vertices(en, e1, e2, e3);
      const i32 a = v.shared, b = v.end1, c = v.end2;
      const double p[6] = {x(b), y(b), x(a), y(a), x(c), y(c)};
      double o[14];
      literal_amr(p, o);
      Real hb13 = o[0], hb23 = o[1], hb33 = o[2], hb11 = o[3], hb21 = o[4], hb31 = o[5];
      Real hb12 = o[6], hb22 = o[7], hb32 = o[8], bbd = o[9], adet = o[13];
      btab(t, 1) = o[9];
      btab(t, 2) = o[10];
      btab(t, 3) = o[11];
      btab(t, 4) = o[12];
      bdiag(e1) = bdiag(e1) + bbd;
      bdiag(e2) = bdiag(e2) + bbd;
      bdiag(e3) = bdiag(e3) + bbd;
      for (i32 k = 1; k <= nsel; ++k) {
        const double ua = u(a, sel(k)), ub = u(b, sel(k)), uc = u(c, sel(k));
        // s is lambda adet / 30. Each edge's residual weights two vertices by 2 and the third by
        // 1: b and a for e1, a and c for e2, b and c for e3.
        Real s = adet * lam(sel(k)) / 30.0;
        eres(e1, k) = eres(e1, k) + (hb13 * ub + hb23 * ua + hb33 * uc -
                                     s * (2.0 * ub + 2.0 * ua + uc));
        eres(e2, k) = eres(e2, k) + (hb11 * ub + hb21 * ua + hb31 * uc -
                                     s * (ub + 2.0 * ua + 2.0 * uc));
        eres(e3, k) = eres(e3, k) + (hb12 * ub + hb22 * ua + hb32 * uc -
                                     s * (2.0 * ub + ua + 2.0 * uc));
      }
    }
    // Dirichlet residuals are cleared only after every triangle has been summed, and before any
    // indicator or estimate reads them.
    for (i32 k = 1; k <= nsel; ++k)
      for (const i32 e : diredge) eres(e, k) = 0.0;
    if (family == 1) {
      for (i32 k = 1; k <= nsel; ++k)
        for (i32 t = 1; t <= m.ntri; ++t) {
          const i32 e1 = te(t, 1), e2 = te(t, 2), e3 = te(t, 3);
          // The triangle indicator is the sum over its three edges of r_e^2 / D_e, so an edge
          // between two triangles counts in both.
          etat(t, k) = eres(e1, k) * eres(e1, k) / bdiag(e1) +
                       eres(e2, k) * eres(e2, k) / bdiag(e2) +
                       eres(e3, k) * eres(e3, k) / bdiag(e3);
        }
    }
    for (i32 k = 1; k <= nsel; ++k) {
      for (i32 e = 1; e <= m.nedge; ++e) {
        // bwork and dvec are read from eres before family 2 overwrites it with the edge indicator
        // r_e^2 / D_e, so rd = r . D^-1 r still uses the raw residual.
        bwork(e) = eres(e, k);
        dvec(e) = eres(e, k) / bdiag(e);
        if (family == 2) eres(e, k) = eres(e, k) * dvec(e);
      }
      Real rd = la::ddot(m.nedge, bwork_b.v.data(), 1, dvec_b.v.data(), 1);
      // bwork is reused: it is cleared, then assembled as B D^-1 r from each triangle's 3x3 block,
      // with bbd on the diagonal and bb13, bb23, bb12 for the pairs e1-e2, e1-e3, e2-e3.
      for (i32 e = 1; e <= m.nedge; ++e) bwork(e) = 0.0;
      for (i32 t = 1; t <= m.ntri; ++t) {
        const i32 e1 = te(t, 1), e2 = te(t, 2), e3 = te(t, 3);
        bwork(e1) = bwork(e1) + (btab(t, 1) * dvec(e1) + btab(t, 2) * dvec(e2) +
                                 btab(t, 3) * dvec(e3));
        bwork(e2) = bwork(e2) + (btab(t, 2) * dvec(e1) + btab(t, 1) * dvec(e2) +
                                 btab(t, 4) * dvec(e3));
        bwork(e3) = bwork(e3) + (btab(t, 3) * dvec(e1) + btab(t, 4) * dvec(e2) +
                                 btab(t, 1) * dvec(e3));
      }
      for (const i32 e : diredge) bwork(e) = 0.0;
      Real dbd = la::ddot(m.nedge, bwork_b.v.data(), 1, dvec_b.v.data(), 1);
      // est = (r . D^-1 r)^2 / (D^-1 r . B D^-1 r), with the Dirichlet rows of B D^-1 r cleared
      // first.
      est[static_cast<std::size_t>(k - 1)] = (rd * rd) / dbd;
    }
  } else {
    std::vector<double> vres_v, eres_v;
    literal_red_residuals(m, ritz, evec, isel, vres_v, eres_v);
    Reals vres_b(m.nmax * (nsel > 0 ? nsel : 1));
    vres_b.v = vres_v;
    eres_b.v = eres_v;
    const Mat<Real> vres = vres_b.mat(m.nmax);
    const Vec<const i32> dl(m.dirlist);
    for (i32 k = 1; k <= nsel; ++k) {
      for (const i32 e : diredge) eres(e, k) = 0.0;
      for (i32 i = 1; i <= m.ndir; ++i) vres(dl(i), k) = 0.0;
      // Column k starts (k - 1) leading dimensions into each buffer, and only the first nnode and
      // nedge entries enter the sums.
      const double* vk = vres_b.v.data() + static_cast<std::size_t>(k - 1) * m.nmax;
      const double* ek = eres_b.v.data() + static_cast<std::size_t>(k - 1) * m.maxedge;
      Real vsq = la::ddot(m.nnode, vk, 1, vk, 1);
      Real esq = la::ddot(m.nedge, ek, 1, ek, 1);
      // est is the squared norm of every remaining residual, but only the edge residuals, squared,
      // become indicators.
      est[static_cast<std::size_t>(k - 1)] = vsq + esq;
      for (i32 e = 1; e <= m.nedge; ++e) eres(e, k) = eres(e, k) * eres(e, k);
    }
  }

  // The threshold over the indicators of the items, then the marks.
  const Mat<Real> eta = family == 1 ? etat : eres;
  const i32 nitems = family == 1 ? m.ntri : m.nedge;
  Real emax = 0.0, esum = 0.0;
  for (i32 k = 1; k <= nsel; ++k)
    for (i32 i = 1; i <= nitems; ++i) {
      esum = esum + eta(i, k);
      if (eta(i, k) > emax) emax = eta(i, k);
    }
  // tau = (1 - theta) mean + theta max over every item and pair; items {1, 2, 3, 6} with theta 1/2
  // give 1.5 + 3 = 4.5. A NaN entry makes esum, and so tau, NaN, and then nothing is marked.
  Real tau = (1.0 - theta) * esum / static_cast<double>(nsel * nitems) + emax * theta;
  // The comparison is strict, so an indicator equal to tau does not mark and theta 1 marks
  // nothing; with nsel 0 no item is marked.
  auto marked = [&](i32 i) {
    for (i32 k = 1; k <= nsel; ++k)
      if (eta(i, k) > tau) return true;
    return false;
  };
  if (family == 1) {
    marks.clear();
    // Family 1 starts from the marks in edflag column 2 and only sets the edges of marked
    // triangles; the other families start from all zeros.
    for (i32 e = 1; e <= m.nedge; ++e) marks.push_back(ef(e, 2));
    for (i32 t = 1; t <= m.ntri; ++t)
      if (marked(t))
        for (i32 j = 1; j <= 3; ++j) marks[static_cast<std::size_t>(te(t, j) - 1)] = 1;
  } else {
    marks.assign(static_cast<std::size_t>(m.nedge), 0);
    for (i32 e = 1; e <= m.nedge; ++e)
      if (marked(e)) marks[static_cast<std::size_t>(e - 1)] = 1;
  }
}

}  // namespace oxlip::esttest
