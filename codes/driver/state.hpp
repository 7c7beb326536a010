// Everything the driver owns during a run: the parameters, the work arrays
// and the scalars that its phases share.
#pragma once

#include <cstdint>

#include "common/arrays.hpp"
#include "common/limits.hpp"

namespace oxlip {

struct DriverState {
  // Parameters of ./input and the derived capacities.
  i32 nstop = 0, nmax = 0, maxedge = 0, maxtri = 0, nev = 0, ldsub = 0, maxlev = 0, nsel = 0;
  const i32* isel = nullptr;
  i32 iest = 0, iout = 0, nunif = 0, maxpass = 0, nsweep0 = 0, nblock = 0, iprev = 0, isolv = 0;
  i32 stknmax = 0, stkemax = 0;
  double theta = 0, tolfac = 0, finfac = 0;

  // Mesh.
  Buf<double> xnode, ynode;
  Buf<i32> edgenode, edflag;  // maxedge x 2
  Buf<i32> triedge;           // maxtri x 3
  Buf<i32> trflag;            // maxtri x 2
  Buf<i32> freelist, dirlist;
  Buf<i32> curveid;
  Buf<double> curve;  // nslot x 3

  // Edge-form stiffness and mass of the current mesh.
  Buf<double> adiag, mdiag, aedge, medge;

  // Level records and stacks.
  Buf<i32> lvnode, lvfree, lvdir, lvsweep, lvstep, cumnode, cumedge, cumpair;
  Buf<float> lvtime;
  Buf<double> stkdiag, stkoff;
  Buf<i32> stkedge;  // stkemax x 2
  Buf<i32> newpair, pairs;  // maxedge x 2

  // Vector blocks and dense work.
  Buf<double> evec, rvec, cvec, pvec, wvec, wvec3;
  Buf<double> asub, bsub;
  Buf<double> est, lvest, lvtol, lvres, ritzhist;
  Buf<double> a1, b1, at, ritz, dwork;

  // Counts of the current mesh and the curve table.
  i32 nnode = 0, nedge = 0, ntri = 0, nfree = 0, ndir = 0, ncurve = 0, curve0 = 0, nslot = 0;
  // Level loop and eigen-solve bookkeeping.
  i32 npair = 0, nprev = 0, nsweep = 0, nlev = 0, nstep = 0, nstore = 0, irefm = 0;
  i32 nit = 0, npass = 0, degen = 0, nold = 0, nfold = 0;
  // CPU-time readings.
  float t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0;

  // Views of the two-dimensional arrays, each with its leading dimension.
  Mat<i32> edgenode_m() const { return edgenode.mat(maxedge); }
  Mat<i32> edflag_m() const { return edflag.mat(maxedge); }
  Mat<i32> triedge_m() const { return triedge.mat(maxtri); }
  Mat<i32> trflag_m() const { return trflag.mat(maxtri); }
  Mat<double> curve_m() const { return curve.mat(nslot); }
  Mat<i32> stkedge_m() const { return stkedge.mat(stkemax); }
  Mat<i32> newpair_m() const { return newpair.mat(maxedge); }
  Mat<i32> pairs_m() const { return pairs.mat(maxedge); }
  Mat<double> evec_m() const { return evec.mat(nmax); }
  Mat<double> rvec_m() const { return rvec.mat(nmax); }
  Mat<double> cvec_m() const { return cvec.mat(nmax); }
  Mat<double> pvec_m() const { return pvec.mat(nmax); }
  Mat<double> wvec3_m() const { return wvec3.mat(nmax); }
  Mat<double> asub_m() const { return asub.mat(ldsub); }
  Mat<double> bsub_m() const { return bsub.mat(ldsub); }
  Mat<double> lvest_m() const { return lvest.mat(maxlev); }
  Mat<double> lvtol_m() const { return lvtol.mat(maxlev); }
  Mat<double> lvres_m() const { return lvres.mat(maxlev); }
  Mat<double> ritzhist_m() const { return ritzhist.mat(15 * maxlev); }
  Mat<double> a1_m() const { return a1.mat(kLdat); }
  Mat<double> b1_m() const { return b1.mat(kLdat); }
  Mat<double> at_m() const { return at.mat(kLdat); }
};

// Obtains every work array, zero-filled, sized from the parameters.
void allocate_work(DriverState& s);
// Reads ./domain into the mesh arrays and the curve table; ends the run
// with exit status 2 on a failed read or a value outside the data model.
void read_domain(DriverState& s);

// Phases of the driver, in the order of a run.
// Uniform refinement to nev free nodes, assembly, dense eigen solve, level 1.
void coarse_level(DriverState& s);
// Estimator, level-1 estimate and time, table header and first row.
void close_coarse(DriverState& s);
// The level passes, until the mesh has nstop nodes.
void level_loop(DriverState& s);
// One level pass: refine, assemble, record and stack the new level, prolong,
// solve, estimate, print its row.  False when the loop is to end.
bool level_pass(DriverState& s);
// Records level nlev + 1 and appends its matrix, edges and pairs to the
// stacks at the offsets of level nlev (0 for level 1).
void stack_level(DriverState& s);
// Carries evec (and with iprev = 2 the stored previous blocks) over the
// last refinement's pairs.
void prolong(DriverState& s);

// The eigen-solve of a refined level.
void evsolve(DriverState& s);
// First Rayleigh-Ritz projection of a level, on the prolongated evec.
void rrinit(DriverState& s);
// Rayleigh-Ritz update at the end of an outer step, in the form nblock names.
void rrstep(DriverState& s);
// Tests the selected pairs; true when every one passes.
bool convtest(DriverState& s);
// One inner pass over all nev columns: conjugate gradients with a V-cycle
// as preconditioner (corrcg) or one V-cycle per column (corrmg).
void corrcg(DriverState& s);
void corrmg(DriverState& s);
// Runs the estimator that iest names (none outside 1..5).
void estimate(DriverState& s);
// Total time, mesh checks and ./output.
void end_of_run(DriverState& s);
// Writes ./output as iout asks.
void write_output(DriverState& s);

}  // namespace oxlip
