// The element kernels am, amr, amr1 and the estimates and marks of the two
// estimator families written out step by step: every array entry and every
// real that the computation names is volatile, so it is stored to memory
// and read back from it where the step writes and reads it (the 32-bit
// program rounds it there), while each expression keeps the precision in
// which the program evaluates it.  No value is kept from one call of a
// kernel to the next.
#pragma once

#include <vector>

#include "common/arrays.hpp"

namespace oxlip::esttest {

// am: k11, k22, k33, k12, k23, k31, mm.
void literal_am(const double* p, double* out);
// amr: outputs 7 to 20 in order.
void literal_amr(const double* p, double* out);
// amr1 on (x1, y1, u1, x2, y2, u2, x3, y3, u3, lambda): r1, r2, r3.
void literal_amr1(const double* in, double* out);

// The arrays of a mesh that the estimators read.
struct LiteralMesh {
  const i32 *triedge, *edgenode, *edflag;
  const double *xnode, *ynode;
  i32 nmax, maxedge, maxtri, nnode, nedge, ntri;
  const i32* dirlist;
  i32 ndir;
};

// The residuals of the red-refined mesh before the Dirichlet entries are
// dropped: vres (nmax x nsel) and eres (maxedge x nsel), zero-filled.
void literal_red_residuals(const LiteralMesh& m, const double* ritz, const double* evec,
                           const std::vector<i32>& isel, std::vector<double>& vres,
                           std::vector<double>& eres);

// est(1..nsel) and the marks of edges 1..nedge that triest1 (family 1,
// the edge-bubble estimate with triangle indicators; the marks that it
// does not set are those of edflag on entry), triest2 (family 2, the same
// estimate with edge indicators) or triest4 (family 4, the residual
// estimate on the red-refined mesh) writes.
void literal_estimate(int family, const LiteralMesh& m, const double* ritz, const double* evec,
                      const std::vector<i32>& isel, double theta, std::vector<double>& est,
                      std::vector<i32>& marks);

}  // namespace oxlip::esttest
