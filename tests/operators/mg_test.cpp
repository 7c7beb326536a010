// The multigrid V-cycle on hierarchies stacked as the driver stacks them:
// against a dense V-cycle written here from the level matrices and pair
// rows, its algebraic properties, the coarse solve with LAPACK, the stop on
// a singular coarse matrix, and the convergence factor over many levels.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/arrays.hpp"
#include "common/blas_lapack.hpp"
#include "operators/literal_mg.hpp"
#include "support/hierarchy.hpp"
#include "support/meshes.hpp"
#include "support/run.hpp"

namespace oxlip {
namespace {

using testing::Hierarchy;
using testing::Mesh;

const double kNan = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------------
// The hierarchies.

struct HierarchyCase {
  const char* name;
  std::function<Hierarchy()> make;  // at least 3 levels
};

bool has_closure_pair(const Mesh& m) {
  for (i32 t = 1; t <= m.ntri; ++t)
    if (m.tf()(t, 1) == 1 || m.tf()(t, 1) == 2) return true;
  return false;
}

// Uniform square: c x c cells on level 1 (c = 4: 9 free nodes), 4c x 4c on
// level 3.
Hierarchy uniform_square(i32 nlev, i32 nmax = 1200, i32 c = 4) {
  Hierarchy h(testing::grid_square(nmax, c / 2), nlev);
  h.coarse(1);
  while (h.nlev < nlev) h.refine(2);
  return h;
}

// L-shape refined towards its reentrant corner; level 2 is made in mode 1
// and carries closure pairs, later levels take the driver's growth rule.
Hierarchy corner_l_shape(i32 nlev, i32 nmax = 3000) {
  Hierarchy h(testing::l_shape(nmax), nlev);
  h.coarse(2);
  double r = 0.45;
  while (h.nlev < nlev) {
    testing::mark_within(h.mesh, 0.0, 0.0, r);
    h.refine(h.irefm);
    if (h.nlev == 2 && !has_closure_pair(h.mesh))
      throw std::runtime_error("corner_l_shape: level 2 without closure pairs");
    r *= 0.6;
  }
  return h;
}

// Unit disk with a Dirichlet upper arc and a natural lower arc, refined
// near the bottom of the rim, so that new free nodes lie on an arc.
Hierarchy arc_disk(i32 nlev, i32 nmax = 3000) {
  Hierarchy h(testing::mixed_disk(nmax), nlev);
  h.coarse(1);
  while (h.nlev < nlev) {
    testing::mark_within(h.mesh, 0.0, -1.0, 0.8);
    h.refine(h.irefm);
  }
  return h;
}

const HierarchyCase kHierarchies[] = {
    {"uniform_square", [] { return uniform_square(3); }},
    {"corner_l_shape", [] { return corner_l_shape(3); }},
    {"arc_disk", [] { return arc_disk(3); }},
};

// Random values at the free nodes of level lev, `other` at its remaining
// nodes and NaN beyond them, up to nmax.
Buf<double> level_vector(const Hierarchy& h, i32 lev, std::mt19937& gen, double other) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Buf<double> v(h.nmax);
  for (i32 i = 1; i <= h.nmax; ++i) v(i) = i <= h.lvnode(lev) ? other : kNan;
  for (i32 k = 1; k <= h.lvfree(lev); ++k) v(h.mesh.freelist(k)) = u(gen);
  return v;
}

// 0 at the nodes of level lev, NaN beyond them.
Buf<double> zero_vector(const Hierarchy& h, i32 lev) {
  Buf<double> v(h.nmax);
  for (i32 i = h.lvnode(lev) + 1; i <= h.nmax; ++i) v(i) = kNan;
  return v;
}

double dot_free(const Hierarchy& h, i32 lev, const Buf<double>& u, const Buf<double>& v) {
  double s = 0.0;
  for (i32 k = 1; k <= h.lvfree(lev); ++k) s += u(h.mesh.freelist(k)) * v(h.mesh.freelist(k));
  return s;
}

double max_abs_free(const Hierarchy& h, i32 lev, const Buf<double>& v) {
  double m = 0.0;
  for (i32 k = 1; k <= h.lvfree(lev); ++k) m = std::max(m, std::fabs(v(h.mesh.freelist(k))));
  return m;
}

// ---------------------------------------------------------------------
// The dense reference: each level's stiffness as a full matrix from its
// stacked edge form, the prolongation as a full matrix from its pair rows,
// and the V-cycle written with them.

struct DenseLevel {
  i32 n = 0, nc = 0;
  Buf<double> k;            // n x n
  Buf<double> p;            // n x nc, levels 2 and above
  std::vector<char> free;   // free(i), i = 1..n
};

std::vector<DenseLevel> dense_levels(const Hierarchy& h, i32 top) {
  std::vector<DenseLevel> out(static_cast<std::size_t>(top) + 1);
  const Mat<i32> se = h.stke(), pr = h.pr();
  for (i32 l = 1; l <= top; ++l) {
    DenseLevel& d = out[static_cast<std::size_t>(l)];
    d.n = h.lvnode(l);
    d.k.reset(extent(d.n, d.n));
    const Mat<double> k = d.k.mat(d.n);
    const i32 noff = l == 1 ? 0 : h.cumnode(l - 1), eoff = l == 1 ? 0 : h.cumedge(l - 1);
    for (i32 i = 1; i <= d.n; ++i) k(i, i) = h.stkdiag(noff + i);
    for (i32 e = eoff + 1; e <= h.cumedge(l); ++e) {
      k(se(e, 1), se(e, 2)) += h.stkoff(e);
      k(se(e, 2), se(e, 1)) += h.stkoff(e);
    }
    d.free.assign(static_cast<std::size_t>(d.n) + 1, 0);
    for (i32 j = 1; j <= h.lvfree(l); ++j) d.free[static_cast<std::size_t>(h.mesh.freelist(j))] = 1;
    if (l == 1) continue;
    d.nc = h.lvnode(l - 1);
    d.p.reset(extent(d.n, d.nc));
    const Mat<double> p = d.p.mat(d.n);
    for (i32 i = 1; i <= d.nc; ++i) p(i, i) = 1.0;
    for (i32 r = h.cumpair(l - 1) + 1; r <= h.cumpair(l); ++r) p(pr(r, 1), pr(r, 2)) += 0.5;
  }
  return out;
}

// Solves A y = c by Gaussian elimination with partial pivoting (A is m x m,
// overwritten).
void dense_solve(Buf<double>& a, std::vector<double>& c, i32 m) {
  const Mat<double> am = a.mat(m);
  for (i32 j = 1; j <= m; ++j) {
    i32 piv = j;
    for (i32 i = j + 1; i <= m; ++i)
      if (std::fabs(am(i, j)) > std::fabs(am(piv, j))) piv = i;
    for (i32 q = 1; q <= m; ++q) std::swap(am(j, q), am(piv, q));
    std::swap(c[static_cast<std::size_t>(j)], c[static_cast<std::size_t>(piv)]);
    for (i32 i = j + 1; i <= m; ++i) {
      const double f = am(i, j) / am(j, j);
      for (i32 q = j; q <= m; ++q) am(i, q) -= f * am(j, q);
      c[static_cast<std::size_t>(i)] -= f * c[static_cast<std::size_t>(j)];
    }
  }
  for (i32 j = m; j >= 1; --j) {
    double s = c[static_cast<std::size_t>(j)];
    for (i32 q = j + 1; q <= m; ++q) s -= am(j, q) * c[static_cast<std::size_t>(q)];
    c[static_cast<std::size_t>(j)] = s / am(j, j);
  }
}

using Vector = std::vector<double>;  // entries 1..n used

// One V-cycle on level l of the reference, top being the finest level.
void dense_vcycle(const Hierarchy& h, const std::vector<DenseLevel>& lv, i32 l, i32 top,
                  const Vector& b, Vector& x) {
  const DenseLevel& d = lv[static_cast<std::size_t>(l)];
  const auto at = [](const Vector& v, i32 i) { return v[static_cast<std::size_t>(i)]; };
  if (l == 1) {
    std::vector<i32> fr;
    for (i32 i = 1; i <= d.n; ++i)
      if (d.free[static_cast<std::size_t>(i)]) fr.push_back(i);
    const i32 m = static_cast<i32>(fr.size());
    Buf<double> a(extent(m, m));
    Vector c(static_cast<std::size_t>(m) + 1);
    const Mat<double> k = d.k.mat(d.n), am = a.mat(m);
    for (i32 p = 1; p <= m; ++p) {
      c[static_cast<std::size_t>(p)] = at(b, fr[static_cast<std::size_t>(p - 1)]);
      for (i32 q = 1; q <= m; ++q)
        am(p, q) = k(fr[static_cast<std::size_t>(p - 1)], fr[static_cast<std::size_t>(q - 1)]);
    }
    dense_solve(a, c, m);
    for (i32 p = 1; p <= m; ++p) x[static_cast<std::size_t>(fr[static_cast<std::size_t>(p - 1)])] =
        c[static_cast<std::size_t>(p)];
    return;
  }
  const Mat<double> k = d.k.mat(d.n), p = d.p.mat(d.n);
  const double omega = static_cast<double>(2.0f / 3.0f);
  const i32 nu = l == top ? h.nsweep : h.lvsweep(l);
  Vector r(static_cast<std::size_t>(d.n) + 1);
  auto residual = [&] {
    for (i32 i = 1; i <= d.n; ++i) {
      double s = 0.0;
      for (i32 j = 1; j <= d.n; ++j) s += k(i, j) * at(x, j);
      r[static_cast<std::size_t>(i)] = d.free[static_cast<std::size_t>(i)] ? s - at(b, i) : 0.0;
    }
  };
  auto smooth = [&] {
    for (i32 i = 1; i <= d.n; ++i)
      if (d.free[static_cast<std::size_t>(i)])
        x[static_cast<std::size_t>(i)] -= omega * at(r, i) / k(i, i);
  };
  residual();
  for (i32 s = 0; s < nu; ++s) {
    smooth();
    residual();
  }
  Vector rc(static_cast<std::size_t>(d.nc) + 1, 0.0), xc(rc.size(), 0.0);
  for (i32 j = 1; j <= d.nc; ++j)
    for (i32 i = 1; i <= d.n; ++i) rc[static_cast<std::size_t>(j)] += p(i, j) * at(r, i);
  dense_vcycle(h, lv, l - 1, top, rc, xc);
  for (i32 i = 1; i <= d.n; ++i) {
    if (!d.free[static_cast<std::size_t>(i)]) continue;
    double s = 0.0;
    for (i32 j = 1; j <= d.nc; ++j) s += p(i, j) * at(xc, j);
    x[static_cast<std::size_t>(i)] -= s;
  }
  for (i32 s = 0; s < nu; ++s) {
    residual();
    smooth();
  }
}

Vector to_vector(const Buf<double>& v, i32 n) {
  Vector out(static_cast<std::size_t>(n) + 1);
  for (i32 i = 1; i <= n; ++i) out[static_cast<std::size_t>(i)] = v(i);
  return out;
}

// ---------------------------------------------------------------------

struct Sweeps {
  i32 nsweep, lvsweep2;
};

// nsweep differs from lvsweep(2); nu = 0 on the finest and on the middle level.
const Sweeps kSweeps[] = {{3, 1}, {1, 2}, {0, 2}, {2, 0}};

TEST(Mg, MatchesTheDenseVCycle) {
  for (const auto& c : kHierarchies) {
    SCOPED_TRACE(c.name);
    Hierarchy h = c.make();
    const std::vector<DenseLevel> lv = dense_levels(h, 3);
    std::mt19937 gen(11);
    for (const Sweeps& s : kSweeps) {
      h.nsweep = s.nsweep;
      h.lvsweep(2) = s.lvsweep2;
      for (i32 lev = 2; lev <= 3; ++lev) {
        SCOPED_TRACE(::testing::Message() << "nsweep " << s.nsweep << ", lvsweep(2) "
                                          << s.lvsweep2 << ", levels " << lev);
        // b is NaN off the free nodes: it must not be read there.
        const Buf<double> b = level_vector(h, lev, gen, kNan);
        // A start of zeros skips the first product, any other start makes it.
        for (const bool zero : {false, true}) {
          SCOPED_TRACE(zero ? "zero start" : "random start");
          Buf<double> x = zero ? zero_vector(h, lev) : level_vector(h, lev, gen, 0.0);
          Vector xr = to_vector(x, h.lvnode(lev));
          dense_vcycle(h, lv, lev, lev, to_vector(b, h.lvnode(lev)), xr);
          h.mg(b.data(), x.data(), lev);
          const double scale = max_abs_free(h, lev, x);
          for (i32 i = 1; i <= h.nmax; ++i) {
            if (i > h.lvnode(lev)) {
              ASSERT_TRUE(std::isnan(x(i))) << "row " << i << " beyond the level";
            } else {
              ASSERT_NEAR(x(i), xr[static_cast<std::size_t>(i)], 1e-12 * scale) << "node " << i;
            }
          }
        }
      }
    }
  }
}

TEST(Mg, FromZeroIsSymmetricPositiveDefinite) {
  for (const auto& c : kHierarchies) {
    SCOPED_TRACE(c.name);
    Hierarchy h = c.make();
    h.nsweep = 2;
    h.lvsweep(2) = 1;
    std::mt19937 gen(5);
    for (int trial = 0; trial < 3; ++trial) {
      const Buf<double> u = level_vector(h, 3, gen, 0.0), v = level_vector(h, 3, gen, 0.0);
      Buf<double> bu = zero_vector(h, 3), bv = zero_vector(h, 3);
      h.mg(u.data(), bu.data(), 3);
      h.mg(v.data(), bv.data(), 3);
      const double uv = dot_free(h, 3, u, bv), vu = dot_free(h, 3, v, bu);
      const double size = std::sqrt(dot_free(h, 3, u, u) * dot_free(h, 3, bv, bv));
      EXPECT_NEAR(uv, vu, 1e-13 * size);
      EXPECT_GT(dot_free(h, 3, v, bv), 0.0);
      EXPECT_GT(dot_free(h, 3, u, bu), 0.0);
    }
  }
}

// Two levels and b = K x*: the residual is 0 up to rounding, so x stays x*.
TEST(Mg, TwoGridFixedPoint) {
  for (const auto& c : kHierarchies) {
    SCOPED_TRACE(c.name);
    Hierarchy h = c.make();
    std::mt19937 gen(3);
    const Buf<double> xs = level_vector(h, 2, gen, 0.0);
    Buf<double> b(h.nmax), x(h.nmax);
    h.ap1(xs.data(), b.data(), 2);
    for (i32 i = 1; i <= h.nmax; ++i) x(i) = xs(i);
    h.mg(b.data(), x.data(), 2);
    const double scale = max_abs_free(h, 2, xs);
    for (i32 i = 1; i <= h.lvnode(2); ++i) ASSERT_NEAR(x(i), xs(i), 1e-13 * scale) << "node " << i;
  }
}

// Cycles on two hierarchies in turn: each repeats its bits, whichever
// level-1 matrix was solved with in between, and at keeps its bytes.
TEST(Mg, RepeatsItsBitsAndLeavesAtAlone) {
  Hierarchy h1 = corner_l_shape(3), h2 = uniform_square(3);
  const std::vector<double> at1(h1.at.data(), h1.at.data() + h1.at.size());
  const std::vector<double> at2(h2.at.data(), h2.at.data() + h2.at.size());
  std::mt19937 gen(9);
  const Buf<double> b1 = level_vector(h1, 3, gen, 0.0), x1 = level_vector(h1, 3, gen, 0.0);
  const Buf<double> b2 = level_vector(h2, 3, gen, 0.0), x2 = level_vector(h2, 3, gen, 0.0);
  auto cycle = [&](const Hierarchy& h, const Buf<double>& b, const Buf<double>& x0) {
    std::vector<double> x(x0.data(), x0.data() + x0.size());
    h.mg(b.data(), x.data(), 3);
    return x;
  };
  const std::vector<double> first1 = cycle(h1, b1, x1), first2 = cycle(h2, b2, x2);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(std::memcmp(cycle(h1, b1, x1).data(), first1.data(), sizeof(double) * first1.size()),
              0);
    EXPECT_EQ(std::memcmp(cycle(h2, b2, x2).data(), first2.data(), sizeof(double) * first2.size()),
              0);
  }
  EXPECT_EQ(std::memcmp(h1.at.data(), at1.data(), at1.size() * sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(h2.at.data(), at2.data(), at2.size() * sizeof(double)), 0);
}

// Two cycles run side by side give each the bits of its own cycle, for
// every pairing of a zero and a random start, on every level as the
// finest; only the level's free rows of x change.
TEST(Mg, PairGivesTheBitsOfTwoCycles) {
  for (const auto& c : kHierarchies) {
    SCOPED_TRACE(c.name);
    Hierarchy h = c.make();
    std::mt19937 gen(17);
    for (const Sweeps& s : kSweeps) {
      h.nsweep = s.nsweep;
      h.lvsweep(2) = s.lvsweep2;
      for (i32 lev = 1; lev <= 3; ++lev) {
        for (const int starts : {0, 1, 2, 3}) {  // bit 0: x1 zero, bit 1: x2 zero
          SCOPED_TRACE(::testing::Message() << "nsweep " << s.nsweep << ", lvsweep(2) "
                                            << s.lvsweep2 << ", levels " << lev << ", starts "
                                            << starts);
          const Buf<double> b1 = level_vector(h, lev, gen, kNan);
          const Buf<double> b2 = level_vector(h, lev, gen, kNan);
          auto start = [&](bool zero) {
            return zero ? zero_vector(h, lev) : level_vector(h, lev, gen, 0.0);
          };
          Buf<double> x1 = start(starts & 1), x2 = start(starts & 2);
          Buf<double> y1(h.nmax), y2(h.nmax);
          std::memcpy(y1.data(), x1.data(), sizeof(double) * h.nmax);
          std::memcpy(y2.data(), x2.data(), sizeof(double) * h.nmax);
          h.mg(b1.data(), y1.data(), lev);
          h.mg(b2.data(), y2.data(), lev);
          h.mg_pair(b1.data(), x1.data(), b2.data(), x2.data(), lev);
          ASSERT_EQ(std::memcmp(x1.data(), y1.data(), sizeof(double) * h.nmax), 0);
          ASSERT_EQ(std::memcmp(x2.data(), y2.data(), sizeof(double) * h.nmax), 0);
        }
      }
    }
  }
}

// The cycle against the one written out step by step (literal_mg.hpp), bit
// for bit, on every level of hierarchies of six levels as the finest:
// single cycles from zero and from random starts, and pairs of cycles for
// every pairing of the two.  Sweeps as in the tests above on the finest
// level and level 2, one or none on the levels between.
TEST(Mg, GivesTheBitsOfTheLiteralCycle) {
  const HierarchyCase deep[] = {
      {"uniform_square", [] { return uniform_square(6, 16641); }},
      {"corner_l_shape", [] { return corner_l_shape(6); }},
      {"arc_disk", [] { return arc_disk(6, 12000); }},
  };
  auto same = [](const Buf<double>& u, const Buf<double>& v, i32 nmax) {
    return std::memcmp(u.data(), v.data(), sizeof(double) * static_cast<std::size_t>(nmax)) == 0;
  };
  auto copy = [](const Hierarchy& h, const Buf<double>& v) {
    Buf<double> c(h.nmax);
    std::memcpy(c.data(), v.data(), sizeof(double) * static_cast<std::size_t>(h.nmax));
    return c;
  };
  for (const auto& c : deep) {
    SCOPED_TRACE(c.name);
    Hierarchy h = c.make();
    ASSERT_EQ(h.nlev, 6);
    std::mt19937 gen(31);
    for (const Sweeps& s : kSweeps) {
      h.nsweep = s.nsweep;
      h.lvsweep(2) = s.lvsweep2;
      for (i32 l = 3; l <= 5; ++l) h.lvsweep(l) = (s.nsweep + l) % 2;
      for (i32 lev = 2; lev <= 6; ++lev) {
        SCOPED_TRACE(::testing::Message() << "nsweep " << s.nsweep << ", lvsweep(2) "
                                          << s.lvsweep2 << ", levels " << lev);
        auto start = [&](bool zero) {
          return zero ? zero_vector(h, lev) : level_vector(h, lev, gen, 0.0);
        };
        for (const bool zero : {false, true}) {
          SCOPED_TRACE(zero ? "zero start" : "random start");
          const Buf<double> b = level_vector(h, lev, gen, kNan);
          Buf<double> x = start(zero);
          Buf<double> want = copy(h, x);
          testing::literal_mg(h, b.data(), want.data(), lev, lev);
          h.mg(b.data(), x.data(), lev);
          ASSERT_TRUE(same(x, want, h.nmax));
        }
        for (const int starts : {0, 1, 2, 3}) {  // bit 0: x1 zero, bit 1: x2 zero
          SCOPED_TRACE(::testing::Message() << "pair, starts " << starts);
          const Buf<double> b1 = level_vector(h, lev, gen, kNan);
          const Buf<double> b2 = level_vector(h, lev, gen, kNan);
          Buf<double> x1 = start(starts & 1), x2 = start(starts & 2);
          Buf<double> w1 = copy(h, x1), w2 = copy(h, x2);
          testing::literal_mg(h, b1.data(), w1.data(), lev, lev);
          testing::literal_mg(h, b2.data(), w2.data(), lev, lev);
          h.mg_pair(b1.data(), x1.data(), b2.data(), x2.data(), lev);
          ASSERT_TRUE(same(x1, w1, h.nmax));
          ASSERT_TRUE(same(x2, w2, h.nmax));
        }
      }
    }
  }
}

// A zero start skips the first product only where the product of the
// level matrix with zeros is zero: with an infinite edge value at a free
// node it is NaN there.  With no sweep on the finest level that product
// is its only one, so x comes back finite exactly when it was skipped.
TEST(Mg, ZeroStartKeepsTheProductOfANonFiniteMatrix) {
  Hierarchy h = corner_l_shape(3);
  h.nsweep = 0;
  std::vector<char> free(static_cast<std::size_t>(h.lvnode(3)) + 1, 0);
  for (i32 k = 1; k <= h.lvfree(3); ++k) free[static_cast<std::size_t>(h.mesh.freelist(k))] = 1;
  i32 e = h.cumedge(2) + 1;  // the first edge of level 3 with a free node
  while (!free[static_cast<std::size_t>(h.stke()(e, 1))]) ++e;
  std::mt19937 gen(23);
  const Buf<double> b = level_vector(h, 3, gen, 0.0);
  for (const bool finite : {true, false}) {
    SCOPED_TRACE(finite ? "finite matrix" : "infinite edge value");
    if (!finite) h.stkoff(e) = std::numeric_limits<double>::infinity();
    Buf<double> x = zero_vector(h, 3), y = zero_vector(h, 3), z = zero_vector(h, 3);
    h.mg(b.data(), x.data(), 3);
    bool any_nan = false;
    for (i32 k = 1; k <= h.lvfree(3); ++k) any_nan = any_nan || std::isnan(x(h.mesh.freelist(k)));
    EXPECT_EQ(any_nan, !finite);
    h.mg_pair(b.data(), y.data(), b.data(), z.data(), 3);
    EXPECT_EQ(std::memcmp(x.data(), y.data(), sizeof(double) * h.nmax), 0);
  }
}

// dgesv on a fresh copy of the leading n x n block of a (leading dimension
// ld) with right-hand side c; returns the solution.
std::vector<double> dgesv_copy(const double* a, i32 ld, i32 n, std::vector<double> c) {
  std::vector<double> copy(a, a + static_cast<std::size_t>(ld) * static_cast<std::size_t>(ld));
  std::vector<i32> ipiv(static_cast<std::size_t>(ld));
  c.resize(static_cast<std::size_t>(ld));
  i32 info = -1;
  la::dgesv(n, 1, copy.data(), ld, ipiv.data(), c.data(), ld, info);
  EXPECT_EQ(info, 0);
  c.resize(static_cast<std::size_t>(n));
  return c;
}

// Level 1 alone: x at the free nodes gets the bits of dgesv on the block of
// at as it is at the call, also after at or lvfree(1) have changed.
TEST(Mg, CoarseSolveIsDgesvOnTheCurrentBlock) {
  Hierarchy h = corner_l_shape(2);
  std::mt19937 gen(21);
  const Buf<double> b = level_vector(h, 1, gen, kNan);
  const i32 nf = h.lvfree(1);
  const Mat<double> a = h.atm();
  const double a23 = a(2, 3);
  auto expect_dgesv = [&](const char* what) {
    SCOPED_TRACE(what);
    const i32 n = h.lvfree(1);
    std::vector<double> c;
    for (i32 k = 1; k <= n; ++k) c.push_back(b(h.mesh.freelist(k)));
    const std::vector<double> want = dgesv_copy(h.at.data(), h.ldat, n, c);
    Buf<double> x = level_vector(h, 1, gen, 0.0);
    h.mg(b.data(), x.data(), 1);
    for (i32 k = 1; k <= nf; ++k) {
      const double got = x(h.mesh.freelist(k));
      if (k <= n) {
        EXPECT_EQ(std::memcmp(&got, &want[static_cast<std::size_t>(k - 1)], sizeof got), 0)
            << "entry " << k;
      }
    }
  };
  expect_dgesv("as assembled");
  a(2, 3) = a(3, 2) = a23 + 0.125;
  expect_dgesv("two entries changed");
  a(2, 3) = a(3, 2) = a23;
  expect_dgesv("restored");
  h.lvfree(1) = nf - 1;
  expect_dgesv("one free node fewer");
  h.lvfree(1) = nf;
  expect_dgesv("again as assembled");
}

// dgesv is dgetrf followed by dgetrs on the installed LAPACK: the same
// factors, pivots and solution bits, on random matrices up to the largest
// coarse order and on assembled level-1 matrices.
TEST(Lapack, DgetrfThenDgetrsGivesTheBitsOfDgesv) {
  constexpr i32 ld = 350;
  std::vector<std::pair<std::string, std::vector<double>>> mats;
  std::vector<i32> orders;
  std::mt19937 gen(17);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (i32 n : {1, 2, 17, 100, 350}) {
    std::vector<double> a(static_cast<std::size_t>(ld) * ld, 0.0);
    const Mat<double> am(a.data(), ld);
    for (i32 j = 1; j <= n; ++j)
      for (i32 i = 1; i <= n; ++i) am(i, j) = u(gen);
    mats.emplace_back("random " + std::to_string(n), std::move(a));
    orders.push_back(n);
  }
  std::vector<Hierarchy> hs;
  for (const auto& c : kHierarchies) hs.push_back(c.make());
  // 18 x 18 free nodes of a Dirichlet grid, 18 x 19 with a natural side.
  hs.emplace_back(testing::grid_square(400, 19), 1);
  hs.emplace_back(testing::grid_square(400, 19, {0, 1, 1, 1}), 1);
  for (std::size_t k = 0; k < hs.size(); ++k) {
    if (hs[k].nlev == 0) hs[k].coarse(0);
    mats.emplace_back("mesh " + std::to_string(hs[k].lvfree(1)),
                      std::vector<double>(hs[k].at.data(), hs[k].at.data() + hs[k].at.size()));
    orders.push_back(hs[k].lvfree(1));
  }
  for (std::size_t m = 0; m < mats.size(); ++m) {
    SCOPED_TRACE(mats[m].first);
    const i32 n = orders[m];
    std::vector<double> a1 = mats[m].second, a2 = mats[m].second;
    std::vector<double> c1(ld), c2;
    for (i32 i = 1; i <= ld; ++i) c1[static_cast<std::size_t>(i - 1)] = i <= n ? u(gen) : 0.0;
    c2 = c1;
    std::vector<i32> p1(ld), p2(ld);
    i32 info1 = -1, info2 = -1, info3 = -1;
    la::dgesv(n, 1, a1.data(), ld, p1.data(), c1.data(), ld, info1);
    la::dgetrf(n, n, a2.data(), ld, p2.data(), info2);
    la::dgetrs('N', n, 1, a2.data(), ld, p2.data(), c2.data(), ld, info3);
    ASSERT_EQ(info1, 0);
    ASSERT_EQ(info2, 0);
    ASSERT_EQ(info3, 0);
    EXPECT_EQ(std::memcmp(a1.data(), a2.data(), a1.size() * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(p1.data(), p2.data(), static_cast<std::size_t>(n) * sizeof(i32)), 0);
    EXPECT_EQ(std::memcmp(c1.data(), c2.data(), c1.size() * sizeof(double)), 0);
  }
}

// A zero column j of the level-1 matrix is the zero pivot of column j: the
// run ends with status 1, the one line of the stop on standard output, and
// no ./output.
TEST(MgDeathTest, ZeroPivotStopsTheRun) {
  struct Stop {
    i32 column;
    const char* line;
  };
  for (const Stop& s : {Stop{1, "les error type    1\n"}, Stop{3, "les error type    3\n"}}) {
    SCOPED_TRACE(s.line);
    Hierarchy h = uniform_square(2);
    const Mat<double> a = h.atm();
    for (i32 i = 1; i <= h.lvfree(1); ++i) a(i, s.column) = 0.0;
    std::mt19937 gen(1);
    const Buf<double> b = level_vector(h, 2, gen, 0.0);
    Buf<double> x = level_vector(h, 2, gen, 0.0);
    testing::TempDir dir;
    const std::string out = dir.path() + "/stdout";
    std::fflush(stdout);
    EXPECT_EXIT(
        {
          const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
          if (fd < 0 || ::dup2(fd, 1) < 0 || ::chdir(dir.path().c_str()) != 0) std::_Exit(9);
          h.mg(b.data(), x.data(), 2);
          std::fflush(stdout);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(dir.read("stdout"), s.line);
    EXPECT_FALSE(dir.exists("output"));
  }
}

// ---------------------------------------------------------------------
// A square with every side natural: level 1's matrix is singular, with the
// constant as null vector, and a Dirichlet node nowhere.

Hierarchy natural_square(i32 nlev) {
  Hierarchy h(testing::grid_square(1200, 2, {0, 0, 0, 0}), nlev);
  h.coarse(1);
  while (h.nlev < nlev) h.refine(2);
  return h;
}

double mean_free(const Hierarchy& h, i32 lev, const Buf<double>& v) {
  double s = 0.0;
  for (i32 k = 1; k <= h.lvfree(lev); ++k) s += v(h.mesh.freelist(k));
  return s / h.lvfree(lev);
}

// The coarse solve gives the least-squares solution of least norm: x has
// no mean, and A x is b without its mean.
TEST(Mg, NaturalCoarseSolveIsTheLeastSquaresSolution) {
  Hierarchy h = natural_square(1);
  ASSERT_EQ(h.lvdir(1), 0);
  const i32 n = h.lvfree(1);
  std::mt19937 gen(3);
  Buf<double> b = level_vector(h, 1, gen, 0.0), x = level_vector(h, 1, gen, 0.0);
  for (i32 k = 1; k <= n; ++k) b(h.mesh.freelist(k)) += 0.5;
  h.mg(b.data(), x.data(), 1);
  const double bmean = mean_free(h, 1, b), xmax = max_abs_free(h, 1, x);
  ASSERT_TRUE(std::isfinite(xmax));
  EXPECT_GT(xmax, 0.1);
  EXPECT_LE(std::fabs(mean_free(h, 1, x)), 1e-14 * xmax);
  const Mat<double> a = h.atm();
  for (i32 i = 1; i <= n; ++i) {
    double ax = 0.0;
    for (i32 j = 1; j <= n; ++j) ax += a(i, j) * x(h.mesh.freelist(j));
    EXPECT_NEAR(ax, b(h.mesh.freelist(i)) - bmean, 1e-13 * xmax) << "row " << i;
  }
}

// V-cycles for K x = b with b in the range of K reduce the error apart from
// its constant, as they do with Dirichlet sides, on every number of levels.
TEST(Mg, NaturalVCyclesConverge) {
  for (i32 lev = 2; lev <= 4; ++lev) {
    Hierarchy h = natural_square(lev);
    std::mt19937 gen(5);
    Buf<double> xs = level_vector(h, lev, gen, 0.0), b(h.nmax), x = zero_vector(h, lev),
                e(h.nmax), y(h.nmax);
    h.ap1(xs.data(), b.data(), lev);
    auto error = [&] {
      const double mean = mean_free(h, lev, x) - mean_free(h, lev, xs);
      for (i32 k = 1; k <= h.lvfree(lev); ++k) {
        const i32 f = h.mesh.freelist(k);
        e(f) = x(f) - xs(f) - mean;
      }
      h.ap1(e.data(), y.data(), lev);
      return std::sqrt(dot_free(h, lev, e, y));
    };
    const double e0 = error();
    for (int it = 0; it < 10; ++it) h.mg(b.data(), x.data(), lev);
    EXPECT_LT(error(), 1e-4 * e0) << lev << " levels";
  }
}

// ---------------------------------------------------------------------
// Convergence factor in the energy norm: power iteration on b = 0, whose
// V-cycle maps the error e to E e.

double energy(const Hierarchy& h, i32 lev, const Buf<double>& x, Buf<double>& y) {
  h.ap1(x.data(), y.data(), lev);
  return std::sqrt(dot_free(h, lev, x, y));
}

double convergence_factor(Hierarchy& h, i32 lev, i32 nu) {
  h.nsweep = nu;
  for (i32 l = 1; l <= lev; ++l) h.lvsweep(l) = nu;
  std::mt19937 gen(29);
  Buf<double> x = level_vector(h, lev, gen, 0.0), y(h.nmax);
  const Buf<double> zero = zero_vector(h, lev);
  double norm = energy(h, lev, x, y), rho = 0.0;
  for (int it = 0; it < 30; ++it) {
    for (i32 k = 1; k <= h.lvfree(lev); ++k) x(h.mesh.freelist(k)) /= norm;
    h.mg(zero.data(), x.data(), lev);
    norm = energy(h, lev, x, y);
    rho = norm;
  }
  return rho;
}

TEST(Mg, ConvergenceFactorIsBoundedOverTheLevels) {
  // Bounds by nu = 1, 2, 3 with a margin over the measured factors: about
  // 0.48, 0.31, 0.23 on the squares from 5 levels on; on the corner
  // refinement they still grow by about 0.005 a level at 10 levels, to
  // 0.60, 0.42, 0.32.
  struct Family {
    const char* name;
    Hierarchy h;
    i32 levels;
    double bound[3];
  };
  Family fams[] = {{"uniform_square", uniform_square(7, 16641, 2), 7, {0.56, 0.38, 0.29}},
                   {"corner_l_shape", corner_l_shape(10, 4000), 10, {0.70, 0.50, 0.40}}};
  std::printf("energy-norm factor       nodes    nu=1    nu=2    nu=3\n");
  for (Family& f : fams) {
    for (i32 lev = 2; lev <= f.levels; ++lev) {
      std::printf("%-14s %2d levels %6d", f.name, lev, f.h.lvnode(lev));
      for (i32 nu = 1; nu <= 3; ++nu) {
        const double rho = convergence_factor(f.h, lev, nu);
        std::printf("  %6.4f", rho);
        EXPECT_LE(rho, f.bound[nu - 1]) << f.name << ", " << lev << " levels, nu = " << nu;
      }
      std::printf("\n");
    }
  }
}

}  // namespace
}  // namespace oxlip
