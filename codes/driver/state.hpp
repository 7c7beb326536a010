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

  // The data model, in one place.  Every array is 1-based and column-major;
  // only the first `count` rows are in use; all start zero-filled.
  //
  // Mesh (nodes are only appended, so level l is nodes 1..lvnode(l)):
  //   xnode, ynode (nmax)        coordinates.
  //   edgenode (maxedge x 2)     the two nodes of each edge, smaller first.
  //   edflag (maxedge x 2)       column 1 boundary marker (0 interior or
  //                              natural straight, 1 Dirichlet straight,
  //                              M >= 2 Dirichlet on curve M, M <= -2
  //                              natural on curve M, -1 temporary edge of a
  //                              closure pair); column 2 refinement mark.
  //   triedge (maxtri x 3)       three edges per triangle; edges 1 and 2
  //                              share a vertex, edge 3 joins their ends.
  //   trflag (maxtri x 2)        kind (0 regular, 1/2 first of a green/blue
  //                              pair, 3 second of a pair) and generation.
  //   freelist, dirlist (nmax)   free and Dirichlet nodes, ascending within
  //                              each level, appended level by level.
  //   curve (nslot x 3)          centre x, centre y, radius of curve M in
  //                              row M - curve0 + 1; unlisted rows zero.
  Buf<double> xnode, ynode;
  Buf<i32> edgenode, edflag;
  Buf<i32> triedge;
  Buf<i32> trflag;
  Buf<i32> freelist, dirlist;
  Buf<i32> curveid;
  Buf<double> curve;

  // Stiffness (adiag, aedge) and mass (mdiag, medge) of the current mesh in
  // edge form: one real per node (nmax), one per edge (maxedge).
  Buf<double> adiag, mdiag, aedge, medge;

  // Level records (maxlev each) and stacks, written once per level and
  // read by the V-cycle: level l's stiffness diagonal is
  // stkdiag(cumnode(l-1) + i), its edges stkoff/stkedge(cumedge(l-1) + e),
  // its hierarchy pairs (new node, parent) pairs(cumpair(l-1) + k, 1..2);
  // the totals before level 1 are 0.  newpair (maxedge x 2) holds the
  // pairs of the last refinement.  lvsweep(l) is the sweep count of level l
  // in every later V-cycle; lvstep(l) the dense solves up to level l.
  Buf<i32> lvnode, lvfree, lvdir, lvsweep, lvstep, cumnode, cumedge, cumpair;
  Buf<float> lvtime;
  Buf<double> stkdiag, stkoff;  // stknmax, stkemax
  Buf<i32> stkedge;             // stkemax x 2
  Buf<i32> newpair, pairs;      // maxedge x 2

  // Vector blocks of nmax rows, 0 at Dirichlet rows and beyond nnode: evec
  // (nev) eigenvector approximations, inside an outer step the residuals R;
  // rvec (nev) the Ritz vectors U; cvec (nev) the corrections W; pvec
  // ((nblock-2) nev, at least nev) previous U blocks; wvec and wvec3 (1 and
  // 3) work vectors; wpair (3) the conjugate-gradient vectors of the second
  // column of a pair that corrcg runs side by side.  asub, bsub (ldsub x
  // ldsub) the projected stiffness and mass; est (nev) estimates, then
  // tolerances; lvest, lvtol, lvres (maxlev x nsel) their history; ritzhist
  // (15 maxlev x nev) the Ritz values of every dense solve; a1, b1, at (350
  // x 350) level 1's stiffness and mass on its free nodes; ritz (350);
  // dwork (3500).
  Buf<double> evec, rvec, cvec, pvec, wvec, wvec3, wpair;
  // pstamp (nblock-2, at least 1): for each previous block, the dense solve
  // of the run whose update stored it, 0 for one never stored; the larger,
  // the newer.
  Buf<i32> pstamp;
  Buf<double> asub, bsub;
  // aproj, bproj (ldsub x ldsub): the projected stiffness and mass of an
  // update's basis as its products gave them (upper triangles), from which
  // the dense problem of the basis less a dropped column is taken again.
  Buf<double> aproj, bproj;
  Buf<double> est, lvest, lvtol, lvres, ritzhist;
  // selpass (nsel): 1 when selected pair k passed the last convergence
  // test of the current level, 0 when it failed it.
  Buf<i32> selpass;
  Buf<double> a1, b1, at, ritz, dwork;

  // Counts of the current mesh and the curve table.
  i32 nnode = 0, nedge = 0, ntri = 0, nfree = 0, ndir = 0, ncurve = 0, curve0 = 0, nslot = 0;
  // Level loop and eigen-solve bookkeeping.
  i32 npair = 0, nprev = 0, nsweep = 0, nlev = 0, nstep = 0, nstore = 0, irefm = 0;
  i32 nit = 0, npass = 0, degen = 0, nold = 0, nfold = 0;
  // Products with K and M made by the projections of the last rrinit or
  // rrstep.
  i32 nrrprod = 0;
  // The connected parts of the mesh without a Dirichlet node, where the
  // stiffness on the free nodes is singular with the part's constant as
  // null vector: nnatural of them, found on level 1 (refinement keeps
  // them).  Obtained only when nnatural > 0: natural (nmax) the part of
  // each node, 0 for none; natsize (nnatural) the nodes of each part on
  // the current mesh; natsum (nnatural) sums over each part.
  i32 nnatural = 0;
  Buf<i32> natural, natsize;
  Buf<double> natsum;
  // CPU-time readings.
  float t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0;

  // The selected pairs, isel(1..nsel).
  Vec<const i32> isel_v() const { return Vec<const i32>(isel); }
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
  Mat<double> wpair_m() const { return wpair.mat(nmax); }
  Mat<double> asub_m() const { return asub.mat(ldsub); }
  Mat<double> bsub_m() const { return bsub.mat(ldsub); }
  Mat<double> aproj_m() const { return aproj.mat(ldsub); }
  Mat<double> bproj_m() const { return bproj.mat(ldsub); }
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

// The parts of level 1 without a Dirichlet node, after its Dirichlet list.
void find_natural_parts(DriverState& s);
// Gives the new nodes of the last refinement the part of their parents.
void extend_natural_parts(DriverState& s);
// Removes from the free rows of v its mean over each part without a
// Dirichlet node, which makes v orthogonal to the null space of the
// stiffness on the free nodes.
void remove_part_means(DriverState& s, double* v);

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
