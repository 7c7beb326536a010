// The element kernels and the two estimator families against the same
// computations written out step by step (literal_estimators.hpp), bit for
// bit: the kernels on triangles with coordinates that are not short binary
// fractions, the estimates and marks on refined meshes with closure pairs
// and nodes on arcs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "call.hpp"
#include "estimators/estimators.hpp"
#include "estimators/families.hpp"
#include "literal_estimators.hpp"
#include "operators/operators.hpp"
#include "support/meshes.hpp"

namespace oxlip::esttest {
namespace {

using testing::Mesh;

bool same_bits(const double* a, const double* b, std::size_t n) {
  return std::memcmp(a, b, n * sizeof(double)) == 0;
}

// Triangles of every shape and size: vertices on circles of radius 1e-3
// to 1e3 around points away from the origin, some nearly degenerate.
std::vector<std::array<double, 6>> triangles() {
  std::mt19937 gen(41);
  std::uniform_real_distribution<double> angle(0.0, 6.283185307179586), unit(-1.0, 1.0);
  std::vector<std::array<double, 6>> out;
  for (const double r : {1e-3, 0.1, 1.0, 7.0, 1e3}) {
    for (int i = 0; i < 40; ++i) {
      const double cx = 3.0 * unit(gen), cy = 3.0 * unit(gen);
      std::array<double, 6> p{};
      for (int v = 0; v < 3; ++v) {
        const double a = angle(gen);
        p[2 * v] = cx + r * std::cos(a);
        p[2 * v + 1] = cy + r * std::sin(a);
      }
      if (i % 10 == 9) {  // the third vertex close to the first edge's midpoint
        p[4] = 0.5 * (p[0] + p[2]) + 1e-9 * r;
        p[5] = 0.5 * (p[1] + p[3]);
      }
      out.push_back(p);
    }
  }
  return out;
}

TEST(LiteralKernels, AmAmrAmr1GiveTheBitsOfTheStepByStepKernels) {
  std::mt19937 gen(43);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (const auto& p : triangles()) {
    SCOPED_TRACE(::testing::Message() << p[0] << " " << p[1] << " " << p[2] << " " << p[3] << " "
                                      << p[4] << " " << p[5]);
    double want[14], got[14];
    literal_am(p.data(), want);
    am(p[0], p[1], p[2], p[3], p[4], p[5], got[0], got[1], got[2], got[3], got[4], got[5],
       got[6]);
    EXPECT_TRUE(same_bits(got, want, 7)) << "am";
    literal_amr(p.data(), want);
    amr(p[0], p[1], p[2], p[3], p[4], p[5], got[0], got[1], got[2], got[3], got[4], got[5],
        got[6], got[7], got[8], got[9], got[10], got[11], got[12], got[13]);
    EXPECT_TRUE(same_bits(got, want, 14)) << "amr";
    const double in[10] = {p[0], p[1], unit(gen), p[2], p[3], unit(gen),
                           p[4], p[5], unit(gen), 40.0 * std::fabs(unit(gen))};
    literal_amr1(in, want);
    amr1(in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7], in[8], in[9], got[0], got[1],
         got[2]);
    EXPECT_TRUE(same_bits(got, want, 3)) << "amr1";
  }
}

struct Start {
  const char* name;
  Mesh (*make)(i32);
};
const Start kStarts[] = {
    {"l_shape", testing::l_shape},
    {"disk", testing::disk},
    {"mixed_disk", testing::mixed_disk},
};

// The residuals of the red-refined mesh, and triest1 to triest5 against
// the literal estimates of their family (the edge bubbles for 1 to 3, the
// red-refined mesh for 4 and 5) and the marks of triest1, triest2 and
// triest4, on two uniform and three adaptive levels.
TEST(LiteralEstimators, EstimatesAndMarksGiveTheBitsOfTheStepByStepEstimators) {
  constexpr i32 kNmax = 3000, kNev = 3;
  const std::vector<i32> isel = {3, 1};
  for (const Start& s : kStarts) {
    SCOPED_TRACE(s.name);
    Mesh m = s.make(kNmax);
    m.refine(2, 0);
    m.refine(2, 0);
    std::mt19937 gen(47);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int level = 0; level < 4; ++level) {
      SCOPED_TRACE(::testing::Message() << "level " << level << ", " << m.nnode << " nodes");
      Buf<double> evec(extent(m.nmax, kNev)), ritz(350);
      for (i32 i = 1; i <= m.nmax * kNev; ++i) evec(i) = unit(gen);
      for (i32 k = 1; k <= kNev; ++k) ritz(k) = 5.0 + 20.0 * std::fabs(unit(gen));
      const std::vector<i32> dir = m.dirichlet_nodes();
      const LiteralMesh lm{m.triedge.data(), m.edgenode.data(), m.edflag.data(), m.xnode.data(),
                           m.ynode.data(),   m.nmax,          m.maxedge,       m.maxtri,
                           m.nnode,          m.nedge,         m.ntri,          dir.data(),
                           static_cast<i32>(dir.size())};
      {
        SCOPED_TRACE("residuals of the red-refined mesh");
        std::vector<double> vres, eres;
        literal_red_residuals(lm, ritz.data(), evec.data(), isel, vres, eres);
        const i32 nsel = static_cast<i32>(isel.size());
        std::vector<double> v(vres.size(), 0.0), e(eres.size(), 0.0);
        frame::red_residuals(Mat<const i32>(m.triedge.data(), m.maxtri),
                             Mat<const i32>(m.edgenode.data(), m.maxedge),
                             Vec<const double>(m.xnode.data()),
                             Vec<const double>(m.ynode.data()), m.ntri,
                             Vec<const double>(ritz.data()), Mat<const double>(evec.data(), m.nmax),
                             Vec<const i32>(isel.data()), nsel, Mat<double>(v.data(), m.nmax),
                             Mat<double>(e.data(), m.maxedge));
        for (i32 k = 1; k <= nsel; ++k) {
          for (i32 i = 1; i <= m.nnode; ++i) {
            const std::size_t at = static_cast<std::size_t>(i - 1 + (k - 1) * m.nmax);
            ASSERT_TRUE(same_bits(&v[at], &vres[at], 1)) << "vres(" << i << ", " << k << ")";
          }
          for (i32 j = 1; j <= m.nedge; ++j) {
            const std::size_t at = static_cast<std::size_t>(j - 1 + (k - 1) * m.maxedge);
            ASSERT_TRUE(same_bits(&e[at], &eres[at], 1)) << "eres(" << j << ", " << k << ")";
          }
        }
      }
      for (const int which : {1, 3, 5, 4, 2}) {  // triest2 last: its marks refine the mesh
        SCOPED_TRACE(::testing::Message() << "triest" << which);
        const int family = which == 1 ? 1 : which <= 3 ? 2 : 4;
        std::vector<double> want;
        std::vector<i32> want_marks;
        literal_estimate(family, lm, ritz.data(), evec.data(), isel, 0.3, want, want_marks);
        Buf<double> est(kNev);
        run_estimator(which, m, ritz.data(), evec.data(), kNev, isel, 0.3, est.data(), dir.data(),
                      static_cast<i32>(dir.size()));
        EXPECT_TRUE(same_bits(est.data(), want.data(), isel.size()));
        if (which != 3 && which != 5) {
          EXPECT_EQ(marks(m, m.nedge), want_marks);
        }
      }
      m.refine(0, 0);
    }
  }
}

}  // namespace
}  // namespace oxlip::esttest
