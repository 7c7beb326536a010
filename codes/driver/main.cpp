/*
 * Sets up one run of the solver and runs its stages. The input limits are copied into a single
 * DriverState, and the work arrays are sized from them. The stages then run in order on that
 * shared state: read the domain, solve the coarse level, close it, refine level by level, and end
 * the run.
 */
#include <cstdio>

#include "common/format.hpp"
#include "driver/io/console.hpp"
#include "driver/cputime.hpp"
#include "driver/driver.hpp"
#include "driver/state.hpp"

namespace oxlip {

// Every size here comes from the limit fields of s, so those fields must be set before this is
// called.
void allocate_work(DriverState& s) {
  const i32 nmax = s.nmax, maxedge = s.maxedge, maxtri = s.maxtri, maxlev = s.maxlev;
  const i32 nev = s.nev;
  s.xnode.reset(nmax);
  s.ynode.reset(nmax);
  s.edgenode.reset(extent(maxedge, 2));
  s.edflag.reset(extent(maxedge, 2));
  s.triedge.reset(extent(maxtri, 3));
  s.trflag.reset(extent(maxtri, 2));
  s.freelist.reset(nmax);
  s.dirlist.reset(nmax);
  s.adiag.reset(nmax);
  s.mdiag.reset(nmax);
  s.aedge.reset(maxedge);
  s.medge.reset(maxedge);
  for (Buf<i32>* b : {&s.lvnode, &s.lvfree, &s.lvdir, &s.lvsweep, &s.lvstep, &s.cumnode,
                      &s.cumedge, &s.cumpair})
    b->reset(maxlev);
  s.lvtime.reset(maxlev);
  s.stkdiag.reset(s.stknmax);
  s.stkoff.reset(s.stkemax);
  s.stkedge.reset(extent(s.stkemax, 2));
  s.newpair.reset(extent(maxedge, 2));
  s.pairs.reset(extent(maxedge, 2));
  s.evec.reset(extent(nmax, nev));
  s.rvec.reset(extent(nmax, nev));
  s.cvec.reset(extent(nmax, nev));
  // pvec holds nev columns for each of the nblock - 2 previous blocks, with at least one block.
  // For example, nblock 4 gives 2*nev columns, while nblock 1 or 2 still gives nev columns.
  s.pvec.reset(extent(nmax, nev * (s.nblock - 2 > 1 ? s.nblock - 2 : 1)));
  s.pstamp.reset(s.nblock - 2 > 1 ? s.nblock - 2 : 1);
  s.wvec.reset(nmax);
  s.wvec3.reset(extent(nmax, 3));
  s.wpair.reset(extent(nmax, 3));
  s.asub.reset(extent(s.ldsub, s.ldsub));
  s.bsub.reset(extent(s.ldsub, s.ldsub));
  s.aproj.reset(extent(s.ldsub, s.ldsub));
  s.bproj.reset(extent(s.ldsub, s.ldsub));
  s.est.reset(nev);
  s.lvest.reset(extent(maxlev, s.nsel));
  s.lvtol.reset(extent(maxlev, s.nsel));
  s.lvres.reset(extent(maxlev, s.nsel));
  s.selpass.reset(s.nsel);
  // One row per dense solve, with room for 15 per level.
  s.ritzhist.reset(extent(15 * maxlev, nev));
  s.a1.reset(extent(kLdat, kLdat));
  s.b1.reset(extent(kLdat, kLdat));
  s.at.reset(extent(kLdat, kLdat));
  s.ritz.reset(kLdat);
  s.dwork.reset(kLwork);
}

void main(const i32& nstop, const i32& nmax, const i32& maxedge, const i32& maxtri,
          const i32& nev, const i32& ldsub, const i32& maxlev, const i32& nsel, const i32* isel,
          const i32& iest, const i32& iout, const i32& nunif, const i32& maxpass,
          const i32& nsweep0, const i32& nblock, const i32& iprev, const i32& isolv,
          const i32& stknmax, const i32& stkemax, const double& theta, const double& tolfac,
          const double& finfac) {
  // The fields are filled before allocate_work, which reads them.
  DriverState s;
  s.nstop = nstop;
  s.nmax = nmax;
  s.maxedge = maxedge;
  s.maxtri = maxtri;
  s.nev = nev;
  s.ldsub = ldsub;
  s.maxlev = maxlev;
  s.nsel = nsel;
  s.isel = isel;
  s.iest = iest;
  s.iout = iout;
  s.nunif = nunif;
  s.maxpass = maxpass;
  s.nsweep0 = nsweep0;
  s.nblock = nblock;
  s.iprev = iprev;
  s.isolv = isolv;
  s.stknmax = stknmax;
  s.stkemax = stkemax;
  s.theta = theta;
  s.tolfac = tolfac;
  s.finfac = finfac;

  allocate_work(s);
  // CPU time is counted from this point, after allocation.
  s.t0 = cputime();
  put_line(line_started());
  read_domain(s);
  coarse_level(s);
  close_coarse(s);
  // Refinement runs only if the coarse mesh has fewer than nstop nodes. Otherwise the run goes
  // straight to end_of_run.
  if (s.nnode < s.nstop) level_loop(s);
  end_of_run(s);
}

}  // namespace oxlip
