// Dense reference solves on the free nodes of a mesh, independent of the
// driver.
#pragma once

#include <vector>

#include "common/arrays.hpp"

namespace oxlip::testing {

// An edge-form matrix (diag per node, off per edge of `edgenode`, leading
// dimension ld) on the free nodes: the full symmetric n x n matrix,
// column-major, row and column p for node freelist(p).
std::vector<double> free_block(i32 nfree, const i32* freelist, i32 nnode, i32 nedge,
                               const i32* edgenode, i32 ld, const double* diag,
                               const double* off);

// The eigenvalues, ascending, of the generalised problem of the stiffness
// (adiag, aedge) and mass (mdiag, medge) blocks on the free nodes; empty
// when the dense solve fails.
std::vector<double> free_eigenvalues(i32 nfree, const i32* freelist, i32 nnode, i32 nedge,
                                     const i32* edgenode, i32 ld, const double* adiag,
                                     const double* aedge, const double* mdiag,
                                     const double* medge);

// Solves A z = rhs for such a block; rhs comes back as z.
void dense_solve(i32 n, std::vector<double> a, std::vector<double>& rhs);

}  // namespace oxlip::testing
