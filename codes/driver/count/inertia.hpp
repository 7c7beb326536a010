// Inertia of a sparse symmetric matrix from a direct LDL^T factorisation
// (Sylvester's law: the negative pivots are the negative eigenvalues).
#pragma once

#include <cstdint>

namespace oxlip {

// The solver's code for a failed allocation, also given when the matrix
// for it cannot be formed.
constexpr int kInertiaNoMemory = -13;

struct Inertia {
  // 0 when the factorisation succeeded; otherwise the solver's error code
  // (INFOG(1), negative), and `negative` is not set.
  int info = 0;
  // Number of negative eigenvalues.
  std::int64_t negative = 0;
};

// The matrix of order n given by the nz entries (irn(k), jcn(k), a(k)) of
// one triangle, 1-based; the arrays are read only.  The factorisation uses
// an approximate-minimum-fill ordering and keeps nothing once it returns.
Inertia inertia_ldlt(std::int32_t n, std::int64_t nz, std::int32_t* irn, std::int32_t* jcn,
                     double* a);

}  // namespace oxlip
