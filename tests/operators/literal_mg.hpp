// The V-cycle written out step by step for one vector: every array that the
// cycle forms is stored in full before it is read, no step is fused or
// skipped, and the coarse solve is dgesv on a fresh copy of the block of
// at.  Every array is accessed as volatile: each entry is stored to
// memory and read back from it where the step writes and reads it, so the
// 32-bit program rounds it there, while each expression keeps the
// precision in which the program evaluates it.
#pragma once

#include "support/hierarchy.hpp"

namespace oxlip::testing {

// One cycle on level lev of h for K x = b, nlev being the finest level
// (nsweep sweeps there, lvsweep(l) below).  A failed coarse solve throws.
void literal_mg(const Hierarchy& h, const double* b, double* x, i32 lev, i32 nlev);

}  // namespace oxlip::testing
