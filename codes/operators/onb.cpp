// Block orthonormalisation by one pass of modified Gram-Schmidt.
#include "common/arrays.hpp"
#include "operators/operators.hpp"

namespace oxlip {

// The same pass as onb1 with no fixed block to project out first.
void onb(double* vblock, const i32& nmax, const i32& nnode, i32& nvec) {
  const i32 nofix = 0;
  onb1(vblock, vblock, nmax, nnode, nofix, nvec);
}

}  // namespace oxlip
