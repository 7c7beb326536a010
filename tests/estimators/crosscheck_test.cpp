// The estimators on meshes refined by ugs, against residuals, estimates and
// marks computed another way inside the test: edge-bubble couplings by
// quadrature, and the residual of the finer mesh from the assembled
// matrices of the red-refined mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "call.hpp"
#include "estimators/families.hpp"
#include "operators/operators.hpp"
#include "quadrature.hpp"
#include "support/meshes.hpp"

namespace oxlip::esttest {
namespace {

using testing::Mesh;

constexpr i32 kNmax = 4000;
constexpr double kC = -1.3333333730697632;
constexpr double kThetas[] = {0.2, 0.5};

// Deterministic value in [-1, 1] for node i and coordinate j.
double jitter(i32 i, int j) {
  std::uint32_t h =
      static_cast<std::uint32_t>(i) * 2654435761u + static_cast<std::uint32_t>(j) * 40503u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return (h % 20001u) / 10000.0 - 1.0;
}

// Moves every node by up to a tenth of the shortest edge, so that the
// triangles are general; no triangle turns over.
void perturb(Mesh& m) {
  double hmin = 1e300;
  for (i32 e = 1; e <= m.nedge; ++e) {
    const i32 p = m.en()(e, 1), q = m.en()(e, 2);
    hmin = std::min(hmin, std::hypot(m.xnode(p) - m.xnode(q), m.ynode(p) - m.ynode(q)));
  }
  Buf<double> sign(m.ntri);
  for (i32 t = 1; t <= m.ntri; ++t) sign(t) = m.signed_area(t);
  for (i32 i = 1; i <= m.nnode; ++i) {
    m.xnode(i) += 0.1 * hmin * jitter(i, 0);
    m.ynode(i) += 0.1 * hmin * jitter(i, 1);
  }
  for (i32 t = 1; t <= m.ntri; ++t) ASSERT_GT(sign(t) * m.signed_area(t), 0.0) << t;
}

struct Start {
  const char* name;
  Mesh (*make)(i32);
  int uniform;  // mode-2 refinements
};
const Start kStarts[] = {
    {"l_shape", testing::l_shape, 3},
    {"disk", testing::disk, 3},
    {"natural_square", testing::natural_square, 3},
    {"mixed_disk", testing::mixed_disk, 3},
};

Mesh uniform_mesh(const Start& s) {
  Mesh m = s.make(kNmax);
  for (int l = 0; l < s.uniform; ++l) m.refine(2, 0);
  perturb(m);
  return m;
}

// Two columns of u, not zero at the Dirichlet nodes either, and their
// eigenvalues; the tests select them as isel = (2, 1).
struct Field {
  Buf<double> evec, ritz, est;
  explicit Field(const Mesh& m) : evec(extent(m.nmax, 2)), ritz(350), est(2) {
    const Mat<double> u = evec.mat(m.nmax);
    for (i32 i = 1; i <= m.nnode; ++i) {
      const double x = m.xnode(i), y = m.ynode(i);
      u(i, 1) = std::sin(3 * x + 1) * std::cos(2 * y) + 0.3;
      u(i, 2) = x * x - y + 0.5 * x * y;
    }
    ritz(1) = 7.25;
    ritz(2) = 19.5;
  }
};
const std::vector<i32> kIsel = {2, 1};
i32 isel(i32 k) { return Vec<const i32>(kIsel.data())(k); }

// The three nodes of triangle t, in no particular order.
std::array<i32, 3> nodes_of(const Mesh& m, i32 t) {
  std::array<i32, 3> v{};
  int n = 0;
  for (int j = 1; j <= 3; ++j) {
    for (int s = 1; s <= 2; ++s) {
      const i32 x = m.en()(m.te()(t, j), s);
      if (std::find(v.begin(), v.begin() + n, x) == v.begin() + n) v[n++] = x;
    }
  }
  EXPECT_EQ(n, 3);
  return v;
}

bool is_dirichlet(const Mesh& m, i32 e) { return m.ef()(e, 1) >= 1; }

// Per-item values of the two selected pairs, items 1..n in column k.
struct Table {
  i32 n;
  Buf<double> b;
  explicit Table(i32 items) : n(items), b(extent(items, 2)) {}
  double& operator()(i32 i, i32 k) const { return b.mat(n)(i, k); }
};

// 1-based view of a list of marks.
Vec<i32> view(std::vector<i32>& v) { return Vec<i32>(v.data()); }

// tau as the estimators define it, and the items above it; items within a
// relative 1e-9 of tau are left out of the comparison (-1).
std::vector<i32> expected_marks(const Table& eta, double theta) {
  double emax = 0, esum = 0;
  for (i32 k = 1; k <= 2; ++k) {
    for (i32 i = 1; i <= eta.n; ++i) {
      esum += eta(i, k);
      emax = std::max(emax, eta(i, k));
    }
  }
  const double tau = (1 - theta) * esum / (2.0 * eta.n) + theta * emax;
  std::vector<i32> out(eta.n, 0);
  const Vec<i32> o = view(out);
  for (i32 i = 1; i <= eta.n; ++i) {
    for (i32 k = 1; k <= 2; ++k) {
      if (std::fabs(eta(i, k) - tau) <= 1e-9 * emax) o(i) = -1;
      if (o(i) == 0 && eta(i, k) > tau) o(i) = 1;
    }
  }
  return out;
}

void expect_marks(const std::vector<i32>& got, const std::vector<i32>& want) {
  ASSERT_EQ(got.size(), want.size());
  int on = 0, off = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (want[i] < 0) continue;
    EXPECT_EQ(got[i], want[i]) << "item " << i + 1;
    (want[i] ? on : off)++;
  }
  EXPECT_GT(on, 0);
  EXPECT_GT(off, 0);
}

// An edge is marked after the sweep exactly when it is marked itself or
// belongs to a triangle that has a marked edge.
std::vector<i32> closed(const Mesh& m, std::vector<i32> marks) {
  std::vector<i32> out = marks;
  const Vec<i32> in = view(marks), o = view(out);
  for (i32 t = 1; t <= m.ntri; ++t) {
    bool any = false;
    for (int j = 1; j <= 3; ++j) any = any || in(m.te()(t, j)) == 1;
    if (any) {
      for (int j = 1; j <= 3; ++j) o(m.te()(t, j)) = 1;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Edge bubbles by quadrature.

struct BubbleReference {
  Table r;        // r(e, k), Dirichlet edges included
  Buf<double> d;  // assembled a(b_e, b_e)
  i32 ntri;
  Buf<double> bb1, bb2, bb3;  // a(b_ej, b_el) of triangle t at (t, j), one per l
  explicit BubbleReference(const Mesh& m)
      : r(m.nedge),
        d(m.nedge),
        ntri(m.ntri),
        bb1(extent(m.ntri, 3)),
        bb2(extent(m.ntri, 3)),
        bb3(extent(m.ntri, 3)) {}
  double& block(i32 t, i32 j, i32 l) const {
    const Buf<double>& b = l == 1 ? bb1 : l == 2 ? bb2 : bb3;
    return b.mat(ntri)(t, j);
  }
};

BubbleReference bubble_reference(const Mesh& m, const Field& f) {
  BubbleReference ref(m);
  const Mat<double> u = f.evec.mat(m.nmax);
  const double scale = kC / (-4.0 / 3);  // the single-precision factor of a(phi, b)
  for (i32 t = 1; t <= m.ntri; ++t) {
    const std::array<i32, 3> v = nodes_of(m, t);
    const Element el({m.xnode(v[0]), m.ynode(v[0])}, {m.xnode(v[1]), m.ynode(v[1])},
                     {m.xnode(v[2]), m.ynode(v[2])});
    // Bubble of edge j: the quadrature index of the vertex opposite it.
    std::array<int, 3> kb_store{};
    const Vec<int> kb(kb_store.data());
    for (i32 j = 1; j <= 3; ++j) {
      const i32 e = m.te()(t, j);
      for (int i = 0; i < 3; ++i) {
        if (v[i] != m.en()(e, 1) && v[i] != m.en()(e, 2)) kb(j) = i;
      }
    }
    for (i32 j = 1; j <= 3; ++j) {
      const i32 e = m.te()(t, j);
      for (i32 l = 1; l <= 3; ++l) ref.block(t, j, l) = el.a_bubble_bubble(kb(j), kb(l));
      ref.d(e) += ref.block(t, j, j);
      for (i32 k = 1; k <= 2; ++k) {
        const i32 col = isel(k);
        for (int i = 0; i < 3; ++i) {
          ref.r(e, k) += u(v[i], col) * (scale * el.a_hat_bubble(i, kb(j)) -
                                         f.ritz(col) * el.m_hat_bubble(i, kb(j)));
        }
      }
    }
  }
  return ref;
}

// (r.d)^2 / (d.B d), d = r / D, Dirichlet rows and columns dropped.
double bubble_estimate_reference(const Mesh& m, const BubbleReference& ref, i32 k) {
  Buf<double> r(m.nedge), d(m.nedge), bd(m.nedge);
  for (i32 e = 1; e <= m.nedge; ++e) {
    r(e) = is_dirichlet(m, e) ? 0.0 : ref.r(e, k);
    d(e) = r(e) / ref.d(e);
  }
  for (i32 t = 1; t <= m.ntri; ++t) {
    for (i32 j = 1; j <= 3; ++j) {
      for (i32 l = 1; l <= 3; ++l) bd(m.te()(t, j)) += ref.block(t, j, l) * d(m.te()(t, l));
    }
  }
  double rd = 0, dbd = 0;
  for (i32 e = 1; e <= m.nedge; ++e) {
    rd += r(e) * d(e);
    if (!is_dirichlet(m, e)) dbd += d(e) * bd(e);
  }
  return rd * rd / dbd;
}

// Per-edge (triest2, triest3) or per-triangle (triest1) indicators.
Table bubble_eta(const Mesh& m, const BubbleReference& ref, bool per_triangle) {
  Table edge(m.nedge), tri(m.ntri);
  for (i32 k = 1; k <= 2; ++k) {
    for (i32 e = 1; e <= m.nedge; ++e) {
      edge(e, k) = is_dirichlet(m, e) ? 0.0 : ref.r(e, k) * ref.r(e, k) / ref.d(e);
    }
    for (i32 t = 1; t <= m.ntri; ++t) {
      for (int j = 1; j <= 3; ++j) tri(t, k) += edge(m.te()(t, j), k);
    }
  }
  return per_triangle ? std::move(tri) : std::move(edge);
}

void check_bubble_assembly(const Mesh& m, const Field& f, const BubbleReference& ref) {
  Buf<double> btab(extent(m.maxtri, 4)), bdiag(m.maxedge), eres(extent(m.maxedge, 2));
  frame::bubble_residuals(
      Mat<const i32>(m.triedge.data(), m.maxtri), Mat<const i32>(m.edgenode.data(), m.maxedge),
      Vec<const double>(m.xnode.data()), Vec<const double>(m.ynode.data()), m.ntri,
      Vec<const double>(f.ritz.data()), Mat<const double>(f.evec.data(), m.nmax),
      Vec<const i32>(kIsel.data()), 2, btab.mat(m.maxtri), bdiag.vec(), eres.mat(m.maxedge));
  double dmax = 0;
  for (i32 e = 1; e <= m.nedge; ++e) dmax = std::max(dmax, ref.d(e));
  for (i32 e = 1; e <= m.nedge; ++e) {
    ASSERT_NEAR(bdiag(e), ref.d(e), 1e-12 * dmax) << e;
    for (i32 k = 1; k <= 2; ++k) {
      ASSERT_NEAR(eres.mat(m.maxedge)(e, k), ref.r(e, k), 1e-12) << e << " " << k;
    }
  }
  // btab: bbd, then the couplings of edges (1,2), (1,3), (2,3).
  const Mat<double> bt = btab.mat(m.maxtri);
  for (i32 t = 1; t <= m.ntri; ++t) {
    const double tol = 1e-11 * ref.block(t, 1, 1);
    for (i32 j = 1; j <= 3; ++j) ASSERT_NEAR(bt(t, 1), ref.block(t, j, j), tol);
    ASSERT_NEAR(bt(t, 2), ref.block(t, 1, 2), tol);
    ASSERT_NEAR(bt(t, 3), ref.block(t, 1, 3), tol);
    ASSERT_NEAR(bt(t, 4), ref.block(t, 2, 3), tol);
  }
}

void check_bubble_family(Mesh& m) {
  const Field f(m);
  const BubbleReference ref = bubble_reference(m, f);
  check_bubble_assembly(m, f, ref);
  for (double theta : kThetas) {
    SCOPED_TRACE("theta " + std::to_string(theta));
    std::array<std::vector<i32>, 4> got;
    Table est(3);  // est(which, k)
    for (int which = 1; which <= 3; ++which) {
      m.clear_marks();
      Field g(m);
      run_estimator(which, m, g.ritz.data(), g.evec.data(), 2, kIsel, theta, g.est.data());
      got[which] = marks(m, m.nedge);
      est(which, 1) = g.est(1);
      est(which, 2) = g.est(2);
    }
    for (i32 k = 1; k <= 2; ++k) {
      const double want = bubble_estimate_reference(m, ref, k);
      EXPECT_NEAR(est(2, k), want, 1e-10 * want) << k;
      EXPECT_EQ(est(1, k), est(2, k)) << k;
      EXPECT_EQ(est(3, k), est(2, k)) << k;
    }
    expect_marks(got[2], expected_marks(bubble_eta(m, ref, false), theta));
    EXPECT_EQ(got[3], closed(m, got[2]));
    // triest1: the edges of the triangles above tau, nothing else.
    std::vector<i32> tri = expected_marks(bubble_eta(m, ref, true), theta);
    std::vector<i32> want(m.nedge, 0);
    const Vec<i32> tr = view(tri), w = view(want);
    for (i32 t = 1; t <= m.ntri; ++t) {
      for (int j = 1; j <= 3; ++j) {
        const i32 e = m.te()(t, j);
        if (tr(t) == 1) w(e) = 1;
        if (tr(t) < 0 && w(e) == 0) w(e) = -1;
      }
    }
    expect_marks(got[1], want);
  }
}

TEST(BubbleCrossCheck, UniformMeshes) {
  for (const Start& s : kStarts) {
    SCOPED_TRACE(s.name);
    Mesh m = uniform_mesh(s);
    check_bubble_family(m);
  }
}

// Meshes with green and blue closure pairs: marked by triest2, refined by
// ugs in mode 0.
TEST(BubbleCrossCheck, AdaptiveMeshes) {
  for (const Start& s : kStarts) {
    SCOPED_TRACE(s.name);
    Mesh m = s.make(kNmax);
    m.refine(2, 0);
    m.refine(2, 0);
    for (int l = 0; l < 3; ++l) {
      Field f(m);
      run_estimator(2, m, f.ritz.data(), f.evec.data(), 2, kIsel, 0.3, f.est.data());
      m.refine(0, 0);
    }
    i32 pairs = 0;
    for (i32 t = 1; t <= m.ntri; ++t) pairs += m.tf()(t, 1) == 1 || m.tf()(t, 1) == 2;
    ASSERT_GT(pairs, 0);
    ASSERT_EQ(testing::mesh_problems(m), "");
    perturb(m);
    check_bubble_family(m);
  }
}

// ---------------------------------------------------------------------------
// Residuals of the red-refined mesh from its assembled matrices.

struct RedReference {
  Table vres, eres;      // node and edge-midpoint residuals, Dirichlet entries included
  Buf<double> integral;  // of u_k over the mesh
  RedReference(i32 nnode, i32 nedge) : vres(nnode), eres(nedge), integral(2) {}
};

// The same mesh refined red by ugs (mode 2; every triangle regular), with
// the new nodes moved to the chord midpoints; (K - lambda M) applied to the
// interpolant of u there.
RedReference red_reference(const Start& s, const Mesh& coarse, const Field& f) {
  RedReference ref(coarse.nnode, coarse.nedge);
  Mesh fine = uniform_mesh(s);
  EXPECT_EQ(fine.nnode, coarse.nnode);
  for (i32 t = 1; t <= fine.ntri; ++t) EXPECT_EQ(fine.tf()(t, 1), 0);
  fine.refine(2, 0);
  const i32 n0 = coarse.nnode;
  EXPECT_EQ(fine.nnode, n0 + coarse.nedge);
  // New node n0 + e bisects old edge e; the hierarchy pairs agree.
  for (i32 i = 1; i <= fine.npair; ++i) {
    const i32 e = fine.pairs()(i, 1) - n0, parent = fine.pairs()(i, 2);
    EXPECT_TRUE(parent == coarse.en()(e, 1) || parent == coarse.en()(e, 2));
  }
  for (i32 e = 1; e <= coarse.nedge; ++e) {
    const i32 p = coarse.en()(e, 1), q = coarse.en()(e, 2);
    fine.xnode(n0 + e) = (coarse.xnode(p) + coarse.xnode(q)) * 0.5;
    fine.ynode(n0 + e) = (coarse.ynode(p) + coarse.ynode(q)) * 0.5;
  }
  const Mat<double> u = f.evec.mat(coarse.nmax);
  Table uf(fine.nnode);
  for (i32 k = 1; k <= 2; ++k) {
    const i32 col = isel(k);
    for (i32 v = 1; v <= n0; ++v) uf(v, k) = u(v, col);
    for (i32 e = 1; e <= coarse.nedge; ++e) {
      uf(n0 + e, k) = 0.5 * (u(coarse.en()(e, 1), col) + u(coarse.en()(e, 2), col));
    }
  }
  Buf<double> adiag(fine.nmax), mdiag(fine.nmax), aedge(fine.maxedge), medge(fine.maxedge);
  i32 degen = 0;
  tr2am(fine.triedge.data(), fine.edgenode.data(), fine.xnode.data(), fine.ynode.data(), fine.nmax,
        fine.maxedge, fine.maxtri, fine.nnode, fine.nedge, fine.ntri, adiag.data(), mdiag.data(),
        aedge.data(), medge.data(), degen);
  EXPECT_EQ(degen, 0);
  for (i32 k = 1; k <= 2; ++k) {
    const double lam = f.ritz(isel(k));
    Buf<double> r(fine.nnode);
    for (i32 v = 1; v <= fine.nnode; ++v) r(v) = (adiag(v) - lam * mdiag(v)) * uf(v, k);
    for (i32 e = 1; e <= fine.nedge; ++e) {
      const i32 p = fine.en()(e, 1), q = fine.en()(e, 2);
      const double c = aedge(e) - lam * medge(e);
      r(p) += c * uf(q, k);
      r(q) += c * uf(p, k);
    }
    for (i32 v = 1; v <= n0; ++v) ref.vres(v, k) = r(v);
    for (i32 e = 1; e <= coarse.nedge; ++e) ref.eres(e, k) = r(n0 + e);
    for (i32 v = 1; v <= fine.nnode; ++v) ref.integral(k) += mdiag(v) * uf(v, k);
    for (i32 e = 1; e <= fine.nedge; ++e) {
      ref.integral(k) += medge(e) * (uf(fine.en()(e, 1), k) + uf(fine.en()(e, 2), k));
    }
  }
  // Dirichlet nodes of the finer mesh are the coarse ones and the
  // midpoints of the Dirichlet edges.
  Buf<i32> fine_dir(fine.nnode), coarse_dir(n0);
  for (i32 v : fine.dirichlet_nodes()) fine_dir(v) = 1;
  for (i32 v : coarse.dirichlet_nodes()) coarse_dir(v) = 1;
  for (i32 v = 1; v <= n0; ++v) EXPECT_EQ(fine_dir(v), coarse_dir(v)) << v;
  for (i32 e = 1; e <= coarse.nedge; ++e) {
    EXPECT_EQ(fine_dir(n0 + e) == 1, is_dirichlet(coarse, e)) << e;
  }
  return ref;
}

TEST(ResidualCrossCheck, RedRefinedMeshes) {
  for (const Start& s : kStarts) {
    SCOPED_TRACE(s.name);
    Mesh m = uniform_mesh(s);
    const Field f(m);
    const RedReference ref = red_reference(s, m, f);

    // Raw residuals, Dirichlet entries included, and their sum.
    Buf<double> vres_b(extent(m.nmax, 2)), eres_b(extent(m.maxedge, 2));
    const Mat<double> vres = vres_b.mat(m.nmax), eres = eres_b.mat(m.maxedge);
    frame::red_residuals(
        Mat<const i32>(m.triedge.data(), m.maxtri), Mat<const i32>(m.edgenode.data(), m.maxedge),
        Vec<const double>(m.xnode.data()), Vec<const double>(m.ynode.data()), m.ntri,
        Vec<const double>(f.ritz.data()), Mat<const double>(f.evec.data(), m.nmax),
        Vec<const i32>(kIsel.data()), 2, vres, eres);
    for (i32 k = 1; k <= 2; ++k) {
      double sum = 0;
      for (i32 v = 1; v <= m.nnode; ++v) {
        ASSERT_NEAR(vres(v, k), ref.vres(v, k), 1e-11) << v;
        sum += vres(v, k);
      }
      for (i32 e = 1; e <= m.nedge; ++e) {
        ASSERT_NEAR(eres(e, k), ref.eres(e, k), 1e-11) << e;
        sum += eres(e, k);
      }
      const double lam = f.ritz(isel(k));
      EXPECT_NEAR(sum, -lam * ref.integral(k), 1e-11 * lam);
    }

    // Estimates and marks with the Dirichlet entries dropped.
    const std::vector<i32> dirlist = m.dirichlet_nodes();
    Buf<i32> dir(m.nnode);
    for (i32 v : dirlist) dir(v) = 1;
    Table eta(m.nedge);
    Buf<double> want(2);
    for (i32 k = 1; k <= 2; ++k) {
      for (i32 v = 1; v <= m.nnode; ++v) {
        if (dir(v) == 0) want(k) += ref.vres(v, k) * ref.vres(v, k);
      }
      for (i32 e = 1; e <= m.nedge; ++e) {
        if (!is_dirichlet(m, e)) eta(e, k) = ref.eres(e, k) * ref.eres(e, k);
        want(k) += eta(e, k);
      }
    }
    for (double theta : kThetas) {
      SCOPED_TRACE("theta " + std::to_string(theta));
      std::array<std::vector<i32>, 6> got;
      Table est(5);  // est(which, k)
      for (int which : {4, 5}) {
        m.clear_marks();
        Field g(m);
        run_estimator(which, m, g.ritz.data(), g.evec.data(), 2, kIsel, theta, g.est.data(),
                      dirlist.data(), static_cast<i32>(dirlist.size()));
        got[which] = marks(m, m.nedge);
        est(which, 1) = g.est(1);
        est(which, 2) = g.est(2);
      }
      for (i32 k = 1; k <= 2; ++k) {
        EXPECT_NEAR(est(4, k), want(k), 1e-9 * want(k)) << k;
        EXPECT_EQ(est(5, k), est(4, k)) << k;
      }
      expect_marks(got[4], expected_marks(eta, theta));
      EXPECT_EQ(got[5], closed(m, got[4]));
    }
  }
}

}  // namespace
}  // namespace oxlip::esttest
