// The element kernels amr and amr1.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "estimators/estimators.hpp"
#include "operators/operators.hpp"
#include "quadrature.hpp"

namespace oxlip::esttest {
namespace {

// Outputs 7..15 carry this factor instead of -4/3; the two differ by about 3e-8 relative to each
// other, far more than the 4 ULPs EXPECT_DOUBLE_EQ allows, so the expectations must use kC.
constexpr double kC = -1.3333333730697632;  // -4/3 in single precision

// Output i + 7 of amr lands in o[i]; the six inputs are x1, y1, x2, y2, x3, y3.
std::array<double, 14> call_amr(const std::array<double, 6>& p) {
  std::array<double, 14> o{};
  amr(p[0], p[1], p[2], p[3], p[4], p[5], o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8],
      o[9], o[10], o[11], o[12], o[13]);
  return o;
}

TEST(Amr, WorkedTrianglesOutputByOutput) {
  // s = -kC / 2. Unit right triangle: E1 = (-1, 1), E2 = (0, -1), E3 = (1, 0) and adet 1, so hb13
  // = kC (E1 . E3) / 2 = s, hb11 = kC, and output 16 = (|E1|^2 - E2 . E3) / (0.75 adet) = 8/3.
  const double s = 0.6666666865348816;
  struct Case {
    const char* name;
    std::array<double, 6> p;
    std::array<double, 14> want;  // outputs 7..20
  };
  const std::vector<Case> cases = {
      {"unit right triangle",
       {0, 0, 1, 0, 0, 1},
       {s, 0, -s, kC, s, s, s, -s, 0, 8.0 / 3, -4.0 / 3, 0, -4.0 / 3, 1}},
      // Mirrored: clockwise, the same couplings.
      {"unit right triangle, mirrored",
       {0, 0, -1, 0, 0, 1},
       {s, 0, -s, kC, s, s, s, -s, 0, 8.0 / 3, -4.0 / 3, 0, -4.0 / 3, 1}},
      {"stretched right triangle",
       {0, 0, 2, 0, 0, 1},
       // hb from K = (E_i . E_j)/4: E1 = (-2,1), E2 = (0,-1), E3 = (2,0).
       {-4.0 / 4 * kC, 0, 4.0 / 4 * kC, 5.0 / 4 * kC, -1.0 / 4 * kC, -4.0 / 4 * kC, -1.0 / 4 * kC,
        1.0 / 4 * kC, 0, 10.0 / 3, -8.0 / 3, 0, -2.0 / 3, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::array<double, 14> o = call_amr(c.p);
    for (int i = 0; i < 14; ++i) EXPECT_DOUBLE_EQ(o[i], c.want[i]) << "output " << i + 7;
  }
  // The factor of outputs 7..15 is the single-precision -4/3.
  EXPECT_EQ(call_amr(cases[0].p)[3], kC);
  EXPECT_NE(kC, -4.0 / 3);
}

// amr against hats and bubbles integrated by quadrature: hb_ik is -4/3 K_ik
// with the single-precision factor, the bubble entries are exact.
TEST(Amr, AgreesWithQuadratureOnGeneralTriangles) {
  // The third triangle has sides near 1e-3, so the tolerances below scale with output 16 instead
  // of being absolute.
  const std::vector<std::array<double, 6>> tris = {
      {0.1, 0.2, 1.3, -0.4, 0.7, 1.9}, {-2, 1, 3, 0.5, 0.2, 4}, {0, 0, 1e-3, 2e-3, -1e-3, 3e-3}};
  for (const auto& p : tris) {
    const std::array<double, 14> o = call_amr(p);
    const Element el({p[0], p[1]}, {p[2], p[3]}, {p[4], p[5]});
    // Outputs 7..15: a(phi_i, b_k) for (i, k) = (1,3) (2,3) (3,3) (1,1) (2,1)
    // (3,1) (1,2) (2,2) (3,2).
    const int ik[9][2] = {{0, 2}, {1, 2}, {2, 2}, {0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
    // scale turns the exact coupling -4/3 K_ik into the single-precision kC K_ik.
    const double scale = kC / (-4.0 / 3);
    for (int n = 0; n < 9; ++n) {
      const double want = el.a_hat_bubble(ik[n][0], ik[n][1]) * scale;
      EXPECT_NEAR(o[n], want, 1e-11 * (1 + std::fabs(o[9]))) << "output " << n + 7;
    }
    // Output 16 is the single diagonal bubble entry, so it is matched against all three quadrature
    // diagonals; output 20 is twice the area.
    const double tol = 1e-11 * std::fabs(o[9]);
    EXPECT_NEAR(o[9], el.a_bubble_bubble(0, 0), tol);
    EXPECT_NEAR(o[9], el.a_bubble_bubble(1, 1), tol);
    EXPECT_NEAR(o[9], el.a_bubble_bubble(2, 2), tol);
    EXPECT_NEAR(o[10], el.a_bubble_bubble(0, 2), tol);
    EXPECT_NEAR(o[11], el.a_bubble_bubble(1, 2), tol);
    EXPECT_NEAR(o[12], el.a_bubble_bubble(0, 1), tol);
    EXPECT_NEAR(o[13], 2 * el.area(), 1e-14 * o[13]);
  }
}

struct Amr1Case {
  const char* name;
  std::array<double, 6> p;
  std::array<double, 3> u;
  double lambda;
  std::array<double, 3> r;
};

// Worked case: u = (1, 2, 4) with lambda 3 gives K u = (-2, 0.5, 1.5) and M u = (8, 9, 11) / 24,
// so r = K u - 3 M u = (-3, -0.625, 0.125). Swapping nodes 2 and 3 swaps r2 and r3, and a constant
// u has K u = 0, which leaves -lambda M u.
TEST(Amr1, WorkedResiduals) {
  // K = [1 -1/2 -1/2; -1/2 1/2 0; -1/2 0 1/2], M = [2 1 1; 1 2 1; 1 1 2]/24.
  const std::vector<Amr1Case> cases = {
      {"right triangle", {0, 0, 1, 0, 0, 1}, {1, 2, 4}, 3, {-3, -0.625, 0.125}},
      {"right triangle, clockwise", {0, 0, 0, 1, 1, 0}, {1, 4, 2}, 3, {-3, 0.125, -0.625}},
      {"constant u, no mass", {0, 0, 1, 0, 0, 1}, {5, 5, 5}, 0, {0, 0, 0}},
      {"constant u", {0, 0, 0.5, 0, 0, 0.5}, {1, 1, 1}, 1, {-1.0 / 24, -1.0 / 24, -1.0 / 24}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 9 is no expected value, so any output the kernel leaves unwritten fails.
    double r1 = 9, r2 = 9, r3 = 9;
    amr1(c.p[0], c.p[1], c.u[0], c.p[2], c.p[3], c.u[1], c.p[4], c.p[5], c.u[2], c.lambda, r1, r2,
         r3);
    EXPECT_DOUBLE_EQ(r1, c.r[0]);
    EXPECT_DOUBLE_EQ(r2, c.r[1]);
    EXPECT_DOUBLE_EQ(r3, c.r[2]);
  }
}

// amr1 is element stiffness times u minus lambda times the consistent
// element mass times u, here formed from the assembly's am.
TEST(Amr1, IsStiffnessMinusLambdaMassFromTheElementMatrices) {
  const std::array<double, 6> p = {0.3, -0.1, 2.2, 0.4, 1.1, 1.7};
  const std::array<double, 3> u = {0.7, -1.9, 2.5};
  const double lambda = 13.25;
  double k11, k22, k33, k12, k23, k31, mm;
  am(p[0], p[1], p[2], p[3], p[4], p[5], k11, k22, k33, k12, k23, k31, mm);
  // am gives the six distinct entries of the symmetric K; the consistent mass is mm off the
  // diagonal and 2 mm on it.
  const double k[3][3] = {{k11, k12, k31}, {k12, k22, k23}, {k31, k23, k33}};
  double r[3];
  amr1(p[0], p[1], u[0], p[2], p[3], u[1], p[4], p[5], u[2], lambda, r[0], r[1], r[2]);
  for (int i = 0; i < 3; ++i) {
    double want = 0;
    for (int j = 0; j < 3; ++j) want += (k[i][j] - lambda * mm * (i == j ? 2 : 1)) * u[j];
    EXPECT_NEAR(r[i], want, 1e-13 * 40) << i;
  }
}

}  // namespace
}  // namespace oxlip::esttest
