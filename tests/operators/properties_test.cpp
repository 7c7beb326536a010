// Properties of the assembled operators on meshes refined by ugs, level by
// level as the driver builds its hierarchy.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "common/arrays.hpp"
#include "common/blas_lapack.hpp"
#include "operators/operators.hpp"
#include "support/meshes.hpp"

namespace oxlip {
namespace {

using testing::Mesh;

// One level: its counts and copies of its matrices and edge table.
struct Level {
  i32 nnode, nedge, nfree, ndir;
  Buf<double> adiag, aedge;
  Buf<i32> edgenode;
  std::vector<i32> dirichlet;
};

// The stacked hierarchy as the driver keeps it.
struct Hierarchy {
  i32 nmax, maxedge, stknmax, stkemax;
  Buf<double> stkdiag, stkoff;
  Buf<i32> stkedge, dirlist;
  std::vector<i32> cumnode{0}, cumedge{0}, lvdir;
  std::vector<Level> levels;
  explicit Hierarchy(i32 n)
      : nmax(n), maxedge(3 * n), stknmax(6 * n), stkemax(18 * n), stkdiag(stknmax),
        stkoff(stkemax), stkedge(extent(stkemax, 2)), dirlist(n) {}
};

// Sums in extended precision, so that the mesh-wide totals below test the
// assembly and not the rounding of thousands of additions.
struct Sum {
  long double s = 0.0L;
  void add(double v) { s += v; }
  double value() const { return static_cast<double>(s); }
};

// Assembles on the current mesh, checks the mesh-wide properties and
// appends the level to the hierarchy.
void add_level(const Mesh& m, Hierarchy& h, std::mt19937& gen) {
  ASSERT_EQ(testing::mesh_problems(m), "");
  const i32 n = m.nnode, ne = m.nedge;
  Level lv{n, ne, m.nfree, 0, Buf<double>(m.nmax), Buf<double>(m.maxedge),
           Buf<i32>(extent(m.maxedge, 2)), m.dirichlet_nodes()};
  Buf<double> mdiag(m.nmax), medge(m.maxedge);
  i32 degen = 1;
  tr2am(m.triedge.data(), m.edgenode.data(), m.xnode.data(), m.ynode.data(), m.nmax, m.maxedge,
        m.maxtri, n, ne, m.ntri, lv.adiag.data(), mdiag.data(), lv.aedge.data(), medge.data(),
        degen);
  ASSERT_EQ(degen, 0);

  // Dirichlet nodes of the new level go after those of the coarser ones.
  i32 ndir = h.lvdir.empty() ? 0 : h.lvdir.back();
  const i32 oldn = h.levels.empty() ? 0 : h.levels.back().nnode;
  for (i32 d : lv.dirichlet)
    if (d > oldn) h.dirlist(++ndir) = d;
  ASSERT_EQ(ndir, static_cast<i32>(lv.dirichlet.size()));
  lv.ndir = ndir;

  // Mass adds up to the area, row by row and in all.
  Buf<double> third(m.nmax);
  Sum area;
  for (i32 t = 1; t <= m.ntri; ++t) {
    const double a = std::fabs(m.signed_area(t));
    area.add(a);
    for (i32 v : m.vertices(t)) third(v) += a / 3.0;
  }
  Buf<double> ones(m.nmax), y(m.nmax);
  for (i32 i = 1; i <= n; ++i) ones(i) = 1.0;
  Sum total;
  for (i32 i = 1; i <= n; ++i) total.add(mdiag(i));
  for (i32 e = 1; e <= ne; ++e) total.add(2.0 * medge(e));
  EXPECT_NEAR(total.value(), area.value(), 1e-14 * area.value());
  ap(ones.data(), y.data(), mdiag.data(), medge.data(), m.edgenode.data(), m.nmax, m.maxedge, n,
     ne, h.dirlist.data(), 0);
  for (i32 i = 1; i <= n; ++i) ASSERT_NEAR(y(i), third(i), 1e-13 * third(i)) << "node " << i;

  // With no row cleared the stiffness annihilates constants.
  ap(ones.data(), y.data(), lv.adiag.data(), lv.aedge.data(), m.edgenode.data(), m.nmax,
     m.maxedge, n, ne, h.dirlist.data(), 0);
  for (i32 i = 1; i <= n; ++i) ASSERT_NEAR(y(i), 0.0, 1e-13 * lv.adiag(i)) << "node " << i;

  // On the free nodes both forms are nonnegative, the mass one positive;
  // the Dirichlet rows of the products are 0.
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Buf<double> x(m.nmax);
  for (int trial = 0; trial < 3; ++trial) {
    for (i32 k = 1; k <= m.nfree; ++k) x(m.freelist(k)) = u(gen);
    ap(x.data(), y.data(), lv.adiag.data(), lv.aedge.data(), m.edgenode.data(), m.nmax,
       m.maxedge, n, ne, h.dirlist.data(), ndir);
    EXPECT_GE(la::ddot(n, x.data(), 1, y.data(), 1), 0.0);
    for (i32 d : lv.dirichlet) ASSERT_EQ(y(d), 0.0);
    ap(x.data(), y.data(), mdiag.data(), medge.data(), m.edgenode.data(), m.nmax, m.maxedge, n,
       ne, h.dirlist.data(), ndir);
    if (m.nfree > 0) {
      EXPECT_GT(la::ddot(n, x.data(), 1, y.data(), 1), 0.0);
    }
    for (i32 d : lv.dirichlet) ASSERT_EQ(y(d), 0.0);
  }

  // Stack the stiffness matrix and the edge table.
  const i32 noff = h.cumnode.back(), eoff = h.cumedge.back();
  ASSERT_LE(noff + n, h.stknmax);
  ASSERT_LE(eoff + ne, h.stkemax);
  const Mat<i32> se = h.stkedge.mat(h.stkemax), en = m.en(), len = lv.edgenode.mat(m.maxedge);
  for (i32 i = 1; i <= n; ++i) h.stkdiag(noff + i) = lv.adiag(i);
  for (i32 e = 1; e <= ne; ++e) {
    h.stkoff(eoff + e) = lv.aedge(e);
    se(eoff + e, 1) = len(e, 1) = en(e, 1);
    se(eoff + e, 2) = len(e, 2) = en(e, 2);
  }
  h.cumnode.push_back(noff + n);
  h.cumedge.push_back(eoff + ne);
  h.lvdir.push_back(ndir);
  h.levels.push_back(std::move(lv));
}

// Marks the edges whose midpoint lies within 0.4 of the origin.
void mark_near_origin(Mesh& m) {
  m.clear_marks();
  for (i32 e = 1; e <= m.nedge; ++e) {
    const i32 a = m.en()(e, 1), b = m.en()(e, 2);
    const double xm = 0.5 * (m.xnode(a) + m.xnode(b)), ym = 0.5 * (m.ynode(a) + m.ynode(b));
    if (xm * xm + ym * ym < 0.16) m.ef()(e, 2) = 1;
  }
}

struct MeshCase {
  const char* name;
  std::function<Mesh(i32)> make;
};

const MeshCase kMeshes[] = {
    {"unit_square", testing::unit_square}, {"l_shape", testing::l_shape},
    {"disk", testing::disk},               {"natural_square", testing::natural_square},
    {"mixed_disk", testing::mixed_disk},
};

// Level 1 after two uniform refinements, then one uniform and three local
// refinements in the marking modes 1, 0 and 1.
TEST(OperatorProperties, RefinedHierarchies) {
  constexpr i32 nmax = 6000;
  const i32 modes[] = {2, 1, 0, 1};
  for (const auto& c : kMeshes) {
    SCOPED_TRACE(c.name);
    std::mt19937 gen(2024);
    Mesh m = c.make(nmax);
    m.refine(2, 0);
    m.refine(2, 0);
    // Level 1 starts the generations afresh, as the driver does.
    for (i32 t = 1; t <= m.ntri; ++t) m.tf()(t, 2) = 1;
    Hierarchy h(nmax);
    add_level(m, h, gen);
    for (i32 mode : modes) {
      if (mode != 2) mark_near_origin(m);
      m.refine(mode, static_cast<i32>(h.levels.size()));
      add_level(m, h, gen);
      if (::testing::Test::HasFatalFailure()) return;
    }

    // ap1 at the offsets of level l equals ap on the mesh of level l.
    const i32 nlev = static_cast<i32>(h.levels.size());
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (i32 l = 2; l <= nlev; ++l) {
      SCOPED_TRACE(::testing::Message() << "level " << l);
      const Level& lv = h.levels[static_cast<std::size_t>(l - 1)];
      Buf<double> x(nmax), y(nmax), y1(nmax);
      for (i32 i = 1; i <= lv.nnode; ++i) x(i) = u(gen);
      for (i32 d : lv.dirichlet) x(d) = 0.0;
      for (i32 i = 1; i <= nmax; ++i) y(i) = y1(i) = -7.25;
      Buf<i32> dir(nmax);
      for (std::size_t k = 0; k < lv.dirichlet.size(); ++k)
        dir(static_cast<i32>(k) + 1) = lv.dirichlet[k];
      ap(x.data(), y.data(), lv.adiag.data(), lv.aedge.data(), lv.edgenode.data(), nmax,
         3 * nmax, lv.nnode, lv.nedge, dir.data(), lv.ndir);
      const i32 ne = h.cumedge[static_cast<std::size_t>(l)] -
                     h.cumedge[static_cast<std::size_t>(l - 1)];
      ap1(x.data(), y1.data(), h.stkdiag.data(), h.stkoff.data(), h.stkedge.data(), nmax,
          3 * nmax, lv.nnode, ne, h.stknmax, h.stkemax, h.cumnode[static_cast<std::size_t>(l - 1)],
          h.cumedge[static_cast<std::size_t>(l - 1)], h.dirlist.data(),
          h.lvdir[static_cast<std::size_t>(l - 1)]);
      for (i32 i = 1; i <= nmax; ++i) ASSERT_EQ(y1(i), y(i)) << "row " << i;
    }
  }
}

}  // namespace
}  // namespace oxlip
