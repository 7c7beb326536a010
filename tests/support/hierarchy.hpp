// A level hierarchy made from a test mesh by ugs and tr2am and stacked as
// the driver stacks its levels, with the arrays and counts that mg reads.
#pragma once

#include "common/arrays.hpp"
#include "support/meshes.hpp"

namespace oxlip::testing {

struct Hierarchy {
  // Nothing is recorded until coarse(); room for maxlev levels, and the
  // driver's capacities from the mesh's nmax (stknmax = 6 nmax,
  // stkemax = 18 nmax, ldat = 350).
  Hierarchy(Mesh start, i32 maxlev);

  Mesh mesh;  // the mesh of the finest level
  i32 nmax, maxedge, stknmax, stkemax, maxlev, ldat = 350;
  i32 nlev = 0, ndir = 0;
  i32 nsweep = 2;  // sweeps on the finest level; each level records it in lvsweep
  i32 irefm = 1;   // the driver's mode for the next refinement (growth rule)
  // Level records (maxlev each) and the stacks.
  Buf<i32> lvnode, lvfree, lvdir, cumnode, cumedge, cumpair, lvsweep;
  Buf<i32> dirlist, stkedge, pairs;  // nmax; stkemax x 2; maxedge x 2
  Buf<double> stkdiag, stkoff, at;   // stknmax; stkemax; ldat x ldat
  // Stiffness and mass of the finest mesh, in edge form.
  Buf<double> adiag, aedge, mdiag, medge;

  // Level 1 as the coarse level makes it: nunif uniform refinements (the
  // pairs of the last one fill pairs(1..cumpair(1))), generations reset to
  // 1, assembly, at on the free nodes, the Dirichlet list.
  void coarse(i32 nunif);
  // One level pass with the marks now in the mesh: ugs in mode `mode`,
  // the growth rule for irefm, assembly, the Dirichlet list extended by a
  // merge walk, the level's record and stacks.
  void refine(i32 mode);

  // mg on level lev as the finest (nlev = lev, nres = nmax,
  // ncoarse = lvnode(lev)), with nsweep there and lvsweep below.
  void mg(const double* b, double* x, i32 lev) const;
  // mg_pair on level lev as the finest, for (b1, x1) and (b2, x2).
  void mg_pair(const double* b1, double* x1, const double* b2, double* x2, i32 lev) const;
  // ap1 with the matrix and the Dirichlet rows of level lev.
  void ap1(const double* x, double* y, i32 lev) const;

  Mat<i32> stke() const { return stkedge.mat(stkemax); }
  Mat<i32> pr() const { return pairs.mat(maxedge); }
  Mat<double> atm() const { return at.mat(ldat); }

 private:
  i32 nprev = 0;  // nnode at the start of the previous level pass
  void assemble();
  void record(i32 npair);
};

// Sets the refinement mark of every edge whose midpoint lies within r of
// (x0, y0), and clears the others.
void mark_within(Mesh& m, double x0, double y0, double r);

}  // namespace oxlip::testing
