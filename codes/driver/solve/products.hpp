// Products of the eigen-solve on the current mesh and the multigrid
// V-cycle on the finest level, over the driver's arrays.
#pragma once

#include "common/blas_lapack.hpp"
#include "common/stored.hpp"
#include "driver/state.hpp"
#include "operators/operators.hpp"

namespace oxlip {

// y = K x with the stiffness of the current mesh; Dirichlet rows 0.
inline void kprod(const DriverState& s, const double* x, double* y) {
  ap(x, y, s.adiag.data(), s.aedge.data(), s.edgenode.data(), s.nmax, s.maxedge, s.nnode,
     s.nedge, s.dirlist.data(), s.ndir);
}

// y = M x with the mass of the current mesh; Dirichlet rows 0.
inline void mprod(const DriverState& s, const double* x, double* y) {
  ap(x, y, s.mdiag.data(), s.medge.data(), s.edgenode.data(), s.nmax, s.maxedge, s.nnode,
     s.nedge, s.dirlist.data(), s.ndir);
}

// x . y over the rows of the current mesh, the real that ddot returns as
// it reads back stored (on x87 it comes back in an extended register).
inline double dot(const DriverState& s, const double* x, const double* y) {
  return stored(la::ddot(s.nnode, x, 1, y, 1));
}

// to = from on the free rows of the current mesh; the other rows of `to`
// keep what they hold.
inline void copy_free_rows(const DriverState& s, const double* from, double* to) {
  const Vec<const double> src(from);
  const Vec<double> dst(to);
  for (i32 p = 1; p <= s.nfree; ++p) {
    const i32 f = s.freelist(p);
    dst(f) = src(f);
  }
}

// One V-cycle for K x = b on the finest level; x is improved on its free rows.
inline void vcycle(const DriverState& s, const double* b, double* x) {
  const i32 ldat = kLdat;
  mg(b, x, s.freelist.data(), s.dirlist.data(), s.lvfree.data(), s.lvdir.data(), s.nmax, s.nnode,
     s.nlev, s.cumnode.data(), s.lvnode.data(), s.cumpair.data(), s.cumedge.data(),
     s.stkedge.data(), s.pairs.data(), s.stkdiag.data(), s.stkoff.data(), s.nmax, s.maxedge,
     s.at.data(), s.maxlev, s.nlev, s.nsweep, s.lvsweep.data(), ldat, s.stknmax, s.stkemax);
}

// Two V-cycles on the finest level, for (b1, x1) and (b2, x2), each with the
// bits of vcycle on its own.
inline void vcycle_pair(const DriverState& s, const double* b1, double* x1, const double* b2,
                        double* x2) {
  const MgLevels h{s.freelist.data(), s.dirlist.data(), s.lvfree.data(),  s.lvdir.data(),
                   s.cumnode.data(),  s.lvnode.data(),  s.cumpair.data(), s.cumedge.data(),
                   s.stkedge.data(),  s.pairs.data(),   s.stkdiag.data(), s.stkoff.data(),
                   s.at.data(),       s.nmax,           s.maxedge,        s.maxlev,
                   s.nlev,            s.nsweep,         s.lvsweep.data(), kLdat,
                   s.stknmax,         s.stkemax};
  mg_pair(h, b1, x1, b2, x2);
}

}  // namespace oxlip
