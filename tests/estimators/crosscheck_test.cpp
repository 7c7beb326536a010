// The estimators on meshes refined by ugs, against residuals, estimates and
// marks computed another way inside the test: edge-bubble couplings by
// quadrature, and the residual of the finer mesh from the assembled
// matrices of the red-refined mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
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
  std::vector<double> sign(static_cast<std::size_t>(m.ntri) + 1);
  for (i32 t = 1; t <= m.ntri; ++t) sign[t] = m.signed_area(t);
  for (i32 i = 1; i <= m.nnode; ++i) {
    m.xnode(i) += 0.1 * hmin * jitter(i, 0);
    m.ynode(i) += 0.1 * hmin * jitter(i, 1);
  }
  for (i32 t = 1; t <= m.ntri; ++t) ASSERT_GT(sign[t] * m.signed_area(t), 0.0) << t;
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

// tau as the estimators define it, and the items above it; items within a
// relative 1e-9 of tau are left out of the comparison (-1).
std::vector<int> expected_marks(const std::vector<std::vector<double>>& eta, double theta) {
  double emax = 0, esum = 0;
  std::size_t n = 0;
  for (const auto& col : eta) {
    n = col.size();
    for (double v : col) {
      esum += v;
      emax = std::max(emax, v);
    }
  }
  const double tau = (1 - theta) * esum / static_cast<double>(n * eta.size()) + theta * emax;
  std::vector<int> out(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    for (const auto& col : eta) {
      if (std::fabs(col[i] - tau) <= 1e-9 * emax) out[i] = -1;
      if (out[i] == 0 && col[i] > tau) out[i] = 1;
    }
  }
  return out;
}

void expect_marks(const std::vector<i32>& got, const std::vector<int>& want) {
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
std::vector<i32> closed(const Mesh& m, const std::vector<i32>& marks) {
  std::vector<i32> out = marks;
  for (i32 t = 1; t <= m.ntri; ++t) {
    bool any = false;
    for (int j = 1; j <= 3; ++j) any = any || marks[m.te()(t, j) - 1] == 1;
    if (any) {
      for (int j = 1; j <= 3; ++j) out[m.te()(t, j) - 1] = 1;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Edge bubbles by quadrature.

struct BubbleReference {
  std::vector<std::vector<double>> r;        // r[k][e-1], Dirichlet edges included
  std::vector<double> d;                     // assembled a(b_e, b_e)
  std::vector<std::array<double, 9>> block;  // per triangle, edges in triedge order
};

BubbleReference bubble_reference(const Mesh& m, const Field& f) {
  BubbleReference ref;
  ref.r.assign(kIsel.size(), std::vector<double>(m.nedge, 0.0));
  ref.d.assign(m.nedge, 0.0);
  ref.block.resize(m.ntri);
  const Mat<double> u = f.evec.mat(m.nmax);
  const double scale = kC / (-4.0 / 3);  // the single-precision factor of a(phi, b)
  for (i32 t = 1; t <= m.ntri; ++t) {
    const std::array<i32, 3> v = nodes_of(m, t);
    const Element el({m.xnode(v[0]), m.ynode(v[0])}, {m.xnode(v[1]), m.ynode(v[1])},
                     {m.xnode(v[2]), m.ynode(v[2])});
    int kb[3];  // bubble (index of the opposite vertex) of edge j
    for (int j = 0; j < 3; ++j) {
      const i32 e = m.te()(t, j + 1);
      for (int i = 0; i < 3; ++i) {
        if (v[i] != m.en()(e, 1) && v[i] != m.en()(e, 2)) kb[j] = i;
      }
    }
    for (int j = 0; j < 3; ++j) {
      const i32 e = m.te()(t, j + 1);
      for (int l = 0; l < 3; ++l) ref.block[t - 1][3 * j + l] = el.a_bubble_bubble(kb[j], kb[l]);
      ref.d[e - 1] += ref.block[t - 1][4 * j];
      for (std::size_t k = 0; k < kIsel.size(); ++k) {
        const i32 col = kIsel[k];
        for (int i = 0; i < 3; ++i) {
          ref.r[k][e - 1] += u(v[i], col) * (scale * el.a_hat_bubble(i, kb[j]) -
                                             f.ritz(col) * el.m_hat_bubble(i, kb[j]));
        }
      }
    }
  }
  return ref;
}

// (r.d)^2 / (d.B d), d = r / D, Dirichlet rows and columns dropped.
double bubble_estimate_reference(const Mesh& m, const BubbleReference& ref, std::size_t k) {
  std::vector<double> r = ref.r[k], d(m.nedge), bd(m.nedge, 0.0);
  for (i32 e = 1; e <= m.nedge; ++e) {
    if (is_dirichlet(m, e)) r[e - 1] = 0;
    d[e - 1] = r[e - 1] / ref.d[e - 1];
  }
  for (i32 t = 1; t <= m.ntri; ++t) {
    for (int j = 0; j < 3; ++j) {
      for (int l = 0; l < 3; ++l) {
        bd[m.te()(t, j + 1) - 1] += ref.block[t - 1][3 * j + l] * d[m.te()(t, l + 1) - 1];
      }
    }
  }
  double rd = 0, dbd = 0;
  for (i32 e = 1; e <= m.nedge; ++e) {
    rd += r[e - 1] * d[e - 1];
    if (!is_dirichlet(m, e)) dbd += d[e - 1] * bd[e - 1];
  }
  return rd * rd / dbd;
}

// Per-edge (triest2, triest3) or per-triangle (triest1) indicators.
std::vector<std::vector<double>> bubble_eta(const Mesh& m, const BubbleReference& ref,
                                            bool per_triangle) {
  std::vector<std::vector<double>> eta;
  for (const auto& rk : ref.r) {
    std::vector<double> edge(m.nedge);
    for (i32 e = 1; e <= m.nedge; ++e) {
      edge[e - 1] = is_dirichlet(m, e) ? 0.0 : rk[e - 1] * rk[e - 1] / ref.d[e - 1];
    }
    if (!per_triangle) {
      eta.push_back(edge);
      continue;
    }
    std::vector<double> tri(m.ntri);
    for (i32 t = 1; t <= m.ntri; ++t) {
      for (int j = 1; j <= 3; ++j) tri[t - 1] += edge[m.te()(t, j) - 1];
    }
    eta.push_back(tri);
  }
  return eta;
}

void check_bubble_assembly(const Mesh& m, const Field& f, const BubbleReference& ref) {
  Buf<double> btab(extent(m.maxtri, 4)), bdiag(m.maxedge), eres(extent(m.maxedge, 2));
  frame::bubble_residuals(
      Mat<const i32>(m.triedge.data(), m.maxtri), Mat<const i32>(m.edgenode.data(), m.maxedge),
      Vec<const double>(m.xnode.data()), Vec<const double>(m.ynode.data()), m.ntri,
      Vec<const double>(f.ritz.data()), Mat<const double>(f.evec.data(), m.nmax),
      Vec<const i32>(kIsel.data()), 2, btab.mat(m.maxtri), bdiag.vec(), eres.mat(m.maxedge));
  double dmax = 0;
  for (double v : ref.d) dmax = std::max(dmax, v);
  for (i32 e = 1; e <= m.nedge; ++e) {
    ASSERT_NEAR(bdiag(e), ref.d[e - 1], 1e-12 * dmax) << e;
    for (i32 k = 1; k <= 2; ++k) {
      ASSERT_NEAR(eres.mat(m.maxedge)(e, k), ref.r[k - 1][e - 1], 1e-12) << e << " " << k;
    }
  }
  // btab: bbd, then the couplings of edges (1,2), (1,3), (2,3).
  for (i32 t = 1; t <= m.ntri; ++t) {
    const auto& b = ref.block[t - 1];
    const Mat<double> bt = btab.mat(m.maxtri);
    ASSERT_NEAR(bt(t, 1), b[0], 1e-11 * b[0]);
    ASSERT_NEAR(bt(t, 1), b[4], 1e-11 * b[0]);
    ASSERT_NEAR(bt(t, 1), b[8], 1e-11 * b[0]);
    ASSERT_NEAR(bt(t, 2), b[1], 1e-11 * b[0]);
    ASSERT_NEAR(bt(t, 3), b[2], 1e-11 * b[0]);
    ASSERT_NEAR(bt(t, 4), b[5], 1e-11 * b[0]);
  }
}

void check_bubble_family(Mesh& m) {
  const Field f(m);
  const BubbleReference ref = bubble_reference(m, f);
  check_bubble_assembly(m, f, ref);
  for (double theta : kThetas) {
    SCOPED_TRACE("theta " + std::to_string(theta));
    std::array<std::vector<i32>, 4> got;
    std::array<std::array<double, 2>, 4> est{};
    for (int which = 1; which <= 3; ++which) {
      m.clear_marks();
      Field g(m);
      run_estimator(which, m, g.ritz.data(), g.evec.data(), 2, kIsel, theta, g.est.data());
      got[which] = marks(m, m.nedge);
      est[which] = {g.est(1), g.est(2)};
    }
    for (std::size_t k = 0; k < 2; ++k) {
      const double want = bubble_estimate_reference(m, ref, k);
      EXPECT_NEAR(est[2][k], want, 1e-10 * want) << k;
      EXPECT_EQ(est[1][k], est[2][k]) << k;
      EXPECT_EQ(est[3][k], est[2][k]) << k;
    }
    expect_marks(got[2], expected_marks(bubble_eta(m, ref, false), theta));
    EXPECT_EQ(got[3], closed(m, got[2]));
    // triest1: the edges of the triangles above tau, nothing else.
    const std::vector<int> tri = expected_marks(bubble_eta(m, ref, true), theta);
    std::vector<int> want(m.nedge, 0);
    for (i32 t = 1; t <= m.ntri; ++t) {
      for (int j = 1; j <= 3; ++j) {
        int& w = want[m.te()(t, j) - 1];
        if (tri[t - 1] == 1) w = 1;
        if (tri[t - 1] < 0 && w == 0) w = -1;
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
  std::vector<std::vector<double>> vres, eres;  // [k][v-1], [k][e-1]
  std::vector<char> fine_dirichlet_node;        // coarse node v, Dirichlet on the fine mesh
  double integral[2] = {0, 0};                  // of u_k over the mesh
};

// The same mesh refined red by ugs (mode 2; every triangle regular), with
// the new nodes moved to the chord midpoints; (K - lambda M) applied to the
// interpolant of u there.
RedReference red_reference(const Start& s, const Mesh& coarse, const Field& f) {
  RedReference ref;
  Mesh fine = uniform_mesh(s);
  EXPECT_EQ(fine.nnode, coarse.nnode);
  for (i32 t = 1; t <= fine.ntri; ++t) EXPECT_EQ(fine.tf()(t, 1), 0);
  fine.refine(2, 0);
  const i32 n0 = coarse.nnode;
  EXPECT_EQ(fine.nnode, n0 + coarse.nedge);
  // New node n0 + e bisects old edge e; the hierarchy pairs agree.
  for (i32 i = 1; i <= fine.npair; ++i) {
    const i32 node = fine.pairs()(i, 1), parent = fine.pairs()(i, 2);
    const i32 e = node - n0;
    EXPECT_TRUE(parent == coarse.en()(e, 1) || parent == coarse.en()(e, 2));
  }
  const Mat<double> u = f.evec.mat(coarse.nmax);
  std::vector<std::vector<double>> uf(2, std::vector<double>(fine.nnode + 1));
  for (i32 e = 1; e <= coarse.nedge; ++e) {
    const i32 p = coarse.en()(e, 1), q = coarse.en()(e, 2);
    fine.xnode(n0 + e) = (coarse.xnode(p) + coarse.xnode(q)) * 0.5;
    fine.ynode(n0 + e) = (coarse.ynode(p) + coarse.ynode(q)) * 0.5;
  }
  for (std::size_t k = 0; k < 2; ++k) {
    const i32 col = kIsel[k];
    for (i32 v = 1; v <= n0; ++v) uf[k][v] = u(v, col);
    for (i32 e = 1; e <= coarse.nedge; ++e) {
      uf[k][n0 + e] = 0.5 * (u(coarse.en()(e, 1), col) + u(coarse.en()(e, 2), col));
    }
  }
  Buf<double> adiag(fine.nmax), mdiag(fine.nmax), aedge(fine.maxedge), medge(fine.maxedge);
  i32 degen = 0;
  tr2am(fine.triedge.data(), fine.edgenode.data(), fine.xnode.data(), fine.ynode.data(), fine.nmax,
        fine.maxedge, fine.maxtri, fine.nnode, fine.nedge, fine.ntri, adiag.data(), mdiag.data(),
        aedge.data(), medge.data(), degen);
  EXPECT_EQ(degen, 0);
  ref.vres.assign(2, std::vector<double>(n0, 0.0));
  ref.eres.assign(2, std::vector<double>(coarse.nedge, 0.0));
  for (std::size_t k = 0; k < 2; ++k) {
    const double lam = f.ritz(kIsel[k]);
    std::vector<double> r(fine.nnode + 1, 0.0);
    for (i32 v = 1; v <= fine.nnode; ++v) r[v] = (adiag(v) - lam * mdiag(v)) * uf[k][v];
    for (i32 e = 1; e <= fine.nedge; ++e) {
      const i32 p = fine.en()(e, 1), q = fine.en()(e, 2);
      const double c = aedge(e) - lam * medge(e);
      r[p] += c * uf[k][q];
      r[q] += c * uf[k][p];
    }
    for (i32 v = 1; v <= n0; ++v) ref.vres[k][v - 1] = r[v];
    for (i32 e = 1; e <= coarse.nedge; ++e) ref.eres[k][e - 1] = r[n0 + e];
    for (i32 v = 1; v <= fine.nnode; ++v) ref.integral[k] += (mdiag(v) * uf[k][v]);
    for (i32 e = 1; e <= fine.nedge; ++e) {
      ref.integral[k] += medge(e) * (uf[k][fine.en()(e, 1)] + uf[k][fine.en()(e, 2)]);
    }
  }
  // Dirichlet nodes of the finer mesh are the coarse ones and the
  // midpoints of the Dirichlet edges.
  const std::vector<i32> fd = fine.dirichlet_nodes();
  std::vector<char> dir(fine.nnode + 1, 0);
  for (i32 v : fd) dir[v] = 1;
  const std::vector<i32> cd = coarse.dirichlet_nodes();
  for (i32 v = 1; v <= n0; ++v) {
    EXPECT_EQ(dir[v] != 0, std::count(cd.begin(), cd.end(), v) == 1) << v;
  }
  for (i32 e = 1; e <= coarse.nedge; ++e) {
    EXPECT_EQ(dir[n0 + e] != 0, is_dirichlet(coarse, e)) << e;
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
    Buf<double> vres(extent(m.nmax, 2)), eres(extent(m.maxedge, 2));
    frame::red_residuals(
        Mat<const i32>(m.triedge.data(), m.maxtri), Mat<const i32>(m.edgenode.data(), m.maxedge),
        Vec<const double>(m.xnode.data()), Vec<const double>(m.ynode.data()), m.ntri,
        Vec<const double>(f.ritz.data()), Mat<const double>(f.evec.data(), m.nmax),
        Vec<const i32>(kIsel.data()), 2, vres.mat(m.nmax), eres.mat(m.maxedge));
    for (i32 k = 1; k <= 2; ++k) {
      double sum = 0;
      for (i32 v = 1; v <= m.nnode; ++v) {
        ASSERT_NEAR(vres.mat(m.nmax)(v, k), ref.vres[k - 1][v - 1], 1e-11) << v;
        sum += vres.mat(m.nmax)(v, k);
      }
      for (i32 e = 1; e <= m.nedge; ++e) {
        ASSERT_NEAR(eres.mat(m.maxedge)(e, k), ref.eres[k - 1][e - 1], 1e-11) << e;
        sum += eres.mat(m.maxedge)(e, k);
      }
      const double lam = f.ritz(kIsel[k - 1]);
      EXPECT_NEAR(sum, -lam * ref.integral[k - 1], 1e-11 * lam);
    }

    // Estimates and marks with the Dirichlet entries dropped.
    const std::vector<i32> dirlist = m.dirichlet_nodes();
    std::vector<std::vector<double>> eta(2, std::vector<double>(m.nedge, 0.0));
    double want[2] = {0, 0};
    for (std::size_t k = 0; k < 2; ++k) {
      for (i32 v = 1; v <= m.nnode; ++v) {
        if (std::count(dirlist.begin(), dirlist.end(), v) == 0) {
          want[k] += ref.vres[k][v - 1] * ref.vres[k][v - 1];
        }
      }
      for (i32 e = 1; e <= m.nedge; ++e) {
        if (!is_dirichlet(m, e)) eta[k][e - 1] = ref.eres[k][e - 1] * ref.eres[k][e - 1];
        want[k] += eta[k][e - 1];
      }
    }
    for (double theta : kThetas) {
      SCOPED_TRACE("theta " + std::to_string(theta));
      std::array<std::vector<i32>, 6> got;
      std::array<std::array<double, 2>, 6> est{};
      for (int which : {4, 5}) {
        m.clear_marks();
        Field g(m);
        run_estimator(which, m, g.ritz.data(), g.evec.data(), 2, kIsel, theta, g.est.data(),
                      dirlist.data(), static_cast<i32>(dirlist.size()));
        got[which] = marks(m, m.nedge);
        est[which] = {g.est(1), g.est(2)};
      }
      for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_NEAR(est[4][k], want[k], 1e-9 * want[k]) << k;
        EXPECT_EQ(est[5][k], est[4][k]) << k;
      }
      expect_marks(got[4], expected_marks(eta, theta));
      EXPECT_EQ(got[5], closed(m, got[4]));
    }
  }
}

}  // namespace
}  // namespace oxlip::esttest
