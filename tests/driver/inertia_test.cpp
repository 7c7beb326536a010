// The inertia of the sparse LDL^T factorisation against the eigenvalues of
// the same matrices solved densely.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "common/blas_lapack.hpp"
#include "driver/count/inertia.hpp"

namespace oxlip::testing {
namespace {

// A symmetric matrix as the count hands it over: entries of the upper
// triangle, 1-based, and the same matrix dense for the reference.
struct Triplets {
  std::int32_t n = 0;
  std::vector<std::int32_t> irn, jcn;
  std::vector<double> a;
  std::vector<double> dense;  // n x n, column-major
  explicit Triplets(std::int32_t order)
      : n(order), dense(static_cast<std::size_t>(order) * static_cast<std::size_t>(order), 0.0) {}
  void put(std::int32_t i, std::int32_t j, double v) {
    irn.push_back(i < j ? i : j);
    jcn.push_back(i < j ? j : i);
    a.push_back(v);
    dense[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(n)] += v;
    if (i != j)
      dense[static_cast<std::size_t>(j - 1) + static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(n)] += v;
  }
};

// The number of negative eigenvalues of the dense matrix (B = I).
std::int64_t dense_negative(const Triplets& t) {
  std::vector<double> a = t.dense, b(a.size(), 0.0), w(static_cast<std::size_t>(t.n));
  for (std::int32_t i = 0; i < t.n; ++i)
    b[static_cast<std::size_t>(i) * (static_cast<std::size_t>(t.n) + 1)] = 1.0;
  std::int32_t info = 0;
  std::vector<double> work(static_cast<std::size_t>(3 * t.n + 64));
  la::dsygv(1, 'N', 'U', t.n, a.data(), t.n, b.data(), t.n, w.data(), work.data(),
            static_cast<std::int32_t>(work.size()), info);
  EXPECT_EQ(info, 0);
  std::int64_t k = 0;
  for (const double x : w) k += x < 0;
  return k;
}

// The 1-D stiffness of n interior nodes on (0, 1), shifted by sigma times
// the lumped mass: eigenvalues (2 - 2 cos(k pi h)) / h - sigma h.
Triplets shifted_chain(std::int32_t n, double sigma) {
  Triplets t(n);
  const double h = 1.0 / (n + 1);
  for (std::int32_t i = 1; i <= n; ++i) {
    t.put(i, i, 2.0 / h - sigma * h);
    if (i < n) t.put(i, i + 1, -1.0 / h);
  }
  return t;
}

// The chain's k-th eigenvalue relative to the lumped mass.
double chain_eigenvalue(std::int32_t n, std::int32_t k) {
  const double h = 1.0 / (n + 1);
  return (2.0 - 2.0 * std::cos(k * M_PI * h)) / (h * h);
}

// The chain of 40 nodes shifted between its 7th and 8th eigenvalues and
// bordered as the second count borders K - sigma M: the columns M u = h u
// of the chain's eigenvectors `modes` (sin(k pi x), M-normalised), each with
// a zero diagonal of its own.  Its inertia is that of the chain restricted
// to the vectors M-orthogonal to them plus one eigenvalue of each sign per
// column: 7 - (modes below the shift) + modes.size() negative ones.
Triplets bordered_chain(const std::vector<std::int32_t>& modes) {
  const std::int32_t n = 40, m = static_cast<std::int32_t>(modes.size());
  const double h = 1.0 / (n + 1);
  const double sigma = 0.5 * (chain_eigenvalue(n, 7) + chain_eigenvalue(n, 8));
  const Triplets chain = shifted_chain(n, sigma);
  Triplets t(n + m);
  for (std::size_t k = 0; k < chain.a.size(); ++k) t.put(chain.irn[k], chain.jcn[k], chain.a[k]);
  for (std::int32_t c = 1; c <= m; ++c) {
    for (std::int32_t i = 1; i <= n; ++i)
      t.put(i, n + c, h * std::sqrt(2.0) * std::sin(modes[static_cast<std::size_t>(c - 1)] * M_PI * i * h));
    t.put(n + c, n + c, 0.0);
  }
  return t;
}

// Bordered by eigenvectors below and above the shift: each one below takes
// its eigenvalue out of the restriction.
TEST(InertiaBordered, NegativeCountIsTheRestrictionsPlusTheBorder) {
  for (const auto& modes : std::vector<std::vector<std::int32_t>>{{2, 5, 20}, {1, 2, 3, 4, 5, 6, 7}, {8, 9}}) {
    Triplets t = bordered_chain(modes);
    std::int64_t inside = 0;
    for (const std::int32_t k : modes) inside += k <= 7;
    const Inertia in = inertia_ldlt(t.n, static_cast<std::int64_t>(t.a.size()), t.irn.data(),
                                    t.jcn.data(), t.a.data());
    ASSERT_EQ(in.info, 0);
    EXPECT_EQ(in.negative, 7 - inside + static_cast<std::int64_t>(modes.size())) << modes.size();
    EXPECT_EQ(in.negative, dense_negative(t));
  }
}

struct Matrix {
  const char* name;
  Triplets (*make)();
};

void PrintTo(const Matrix& m, std::ostream* os) { *os << m.name; }

class InertiaLdlt : public ::testing::TestWithParam<Matrix> {};

TEST_P(InertiaLdlt, NegativePivotsAreTheNegativeEigenvalues) {
  Triplets t = GetParam().make();
  const std::int64_t want = dense_negative(t);
  const Inertia in = inertia_ldlt(t.n, static_cast<std::int64_t>(t.a.size()), t.irn.data(),
                                  t.jcn.data(), t.a.data());
  ASSERT_EQ(in.info, 0);
  EXPECT_EQ(in.negative, want);
}

INSTANTIATE_TEST_SUITE_P(
    Matrices, InertiaLdlt,
    ::testing::Values(
        // Positive definite and a shift among the eigenvalues.
        Matrix{"chain_unshifted", [] { return shifted_chain(40, 0.0); }},
        Matrix{"chain_between_eigenvalues", [] { return shifted_chain(40, 0.5 * (chain_eigenvalue(40, 7) + chain_eigenvalue(40, 8))); }},
        // A shift next to an eigenvalue, on either side of it, by a few
        // hundred rounding units of the matrix.
        Matrix{"chain_just_below_eigenvalue", [] { return shifted_chain(40, chain_eigenvalue(40, 9) * (1 - 1e-11)); }},
        Matrix{"chain_just_above_eigenvalue", [] { return shifted_chain(40, chain_eigenvalue(40, 9) * (1 + 1e-11)); }},
        // A zero diagonal: every pivot must be a 2 x 2 block.
        Matrix{"zero_diagonal_pairs",
               [] {
                 Triplets t(10);
                 for (std::int32_t i = 1; i <= 10; i += 2) {
                   t.put(i, i, 0.0);
                   t.put(i + 1, i + 1, 0.0);
                   t.put(i, i + 1, 1.0 + 0.1 * i);
                 }
                 return t;
               }},
        // Tiny diagonal beside large off-diagonal entries, coupled along a
        // chain: 1 x 1 pivots would be unstable.
        Matrix{"small_diagonal_coupled",
               [] {
                 Triplets t(30);
                 for (std::int32_t i = 1; i <= 30; ++i) {
                   t.put(i, i, (i % 3 == 0 ? -1e-9 : 1e-9) * i);
                   if (i < 30) t.put(i, i + 1, 1.0 + 0.01 * i);
                   if (i + 4 <= 30) t.put(i, i + 4, 0.3);
                 }
                 return t;
               }},
        // Bordered by dense columns that mix the chain's modes: the zero
        // diagonal block needs 2 x 2 pivots across the border.
        Matrix{"bordered_mixed_columns",
               [] {
                 Triplets t = bordered_chain({});
                 Triplets b(43);
                 for (std::size_t k = 0; k < t.a.size(); ++k) b.put(t.irn[k], t.jcn[k], t.a[k]);
                 for (std::int32_t c = 1; c <= 3; ++c) {
                   for (std::int32_t i = 1; i <= 40; ++i) b.put(i, 40 + c, std::cos(0.37 * c * i) / 41.0);
                   b.put(40 + c, 40 + c, 0.0);
                 }
                 return b;
               }},
        // An entry given twice counts summed.
        Matrix{"duplicate_entries", [] {
                 Triplets t(6);
                 for (std::int32_t i = 1; i <= 6; ++i) {
                   t.put(i, i, 1.0 - 0.5 * i);
                   t.put(i, i, 0.25);
                   if (i < 6) t.put(i, i + 1, 0.4);
                 }
                 return t;
               }}),
    [](const ::testing::TestParamInfo<Matrix>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace oxlip::testing
