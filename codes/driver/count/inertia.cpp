#include "driver/count/inertia.hpp"

#include <dmumps_c.h>

namespace oxlip {

namespace {

constexpr MUMPS_INT kUseCommWorld = -987654;  // the sequential library's only communicator
constexpr MUMPS_INT kJobInit = -1, kJobEnd = -2, kJobFactor = 2, kJobAnalyseFactor = 4;

// Fortran-style access to the control and information arrays: icntl(7) is
// ICNTL(7) of the solver's documentation.
struct Controls {
  DMUMPS_STRUC_C& id;
  MUMPS_INT& icntl(int i) { return id.icntl[i - 1]; }
  MUMPS_INT infog(int i) const { return id.infog[i - 1]; }
};

}  // namespace

Inertia inertia_ldlt(std::int32_t n, std::int64_t nz, std::int32_t* irn, std::int32_t* jcn,
                     double* a) {
  DMUMPS_STRUC_C id{};
  Controls c{id};
  id.sym = 2;  // symmetric, indefinite
  id.par = 1;
  id.comm_fortran = kUseCommWorld;
  id.job = kJobInit;
  dmumps_c(&id);
  Inertia r;
  if (c.infog(1) < 0) {
    r.info = c.infog(1);
    return r;
  }
  // Silent: the caller reports.
  c.icntl(1) = -1;
  c.icntl(2) = -1;
  c.icntl(3) = -1;
  c.icntl(4) = 0;
  // Approximate minimum fill: on an L-shape mesh of 2e5 free nodes a fifth
  // more operations than the fewest (the nested dissection of PORD) at a
  // ninth of its analysis time; AMD, QAMD and SCOTCH needed more operations
  // and more time in all.
  c.icntl(7) = 2;
  // The root node is factorised like every other node, so its pivots count.
  c.icntl(13) = 1;
  c.icntl(24) = 0;  // no null-pivot detection: every pivot keeps its sign
  id.n = n;
  id.nnz = nz;
  id.irn = irn;
  id.jcn = jcn;
  id.a = a;
  id.job = kJobAnalyseFactor;
  dmumps_c(&id);
  // Too little working space for the delayed pivots: more, and again.
  for (int tries = 0; tries < 4 && (c.infog(1) == -8 || c.infog(1) == -9); ++tries) {
    c.icntl(14) = 2 * (c.icntl(14) > 0 ? c.icntl(14) : 20) + 20;
    id.job = kJobFactor;
    dmumps_c(&id);
  }
  if (c.infog(1) < 0) {
    r.info = c.infog(1);
  } else {
    r.negative = c.infog(12);
  }
  id.job = kJobEnd;
  dmumps_c(&id);
  return r;
}

}  // namespace oxlip
