// The level loop: refinement, assembly, the level records and stacks that
// the multigrid reads, prolongation, the eigen-solve, the estimator and the
// level's row.
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/format.hpp"
#include "common/stop.hpp"
#include "driver/io/console.hpp"
#include "driver/cputime.hpp"
#include "driver/state.hpp"
#include "driver/turned.hpp"
#include "mesh/mesh.hpp"
#include "operators/operators.hpp"

namespace oxlip {

namespace {


// Appends to dirlist, ascending, the new nodes nold+1..nnode that are not
// among the new free nodes freelist(nfold+1..nfree): a merge walk over the
// two ascending sequences.
void merge_dirichlet(DriverState& s) {
  const Vec<i32> dl = s.dirlist.vec(), fl = s.freelist.vec();
  i32 j = s.nold + 1;
  for (i32 k = s.nfold + 1; k <= s.nfree; ++k) {
    for (const i32 f = fl(k); j < f; ++j) dl(++s.ndir) = j;
    j = fl(k) + 1;
  }
  for (; j <= s.nnode; ++j) dl(++s.ndir) = j;
}

// The line on standard error of a loop that can refine no further; with
// nsel = 0 no pair is estimated, so nothing is marked.
void report_stall(const DriverState& s) {
  std::fflush(stdout);
  std::fprintf(stderr,
               "oxlip: refinement stopped below nstop = %d at level %d: the last refinement "
               "added no node (%siest = %d, theta = %g, nunif = %d)\n",
               s.nstop, s.nlev, s.nsel == 0 ? "nsel = 0, " : "", s.iest, s.theta, s.nunif);
}

// True when the next refinement can add a node: some edge is marked, or
// a closure pair is left for the mode-0 pass that follows a pass that
// added no node (a mode-1 pass drops the marks of temporary edges).
bool can_refine(const DriverState& s) {
  const Mat<i32> ef = s.edflag_m(), tf = s.trflag_m();
  for (i32 e = 1; e <= s.nedge; ++e)
    if (ef(e, 2) == 1) return true;
  for (i32 t = 1; t <= s.ntri; ++t)
    if (tf(t, 1) == 1 || tf(t, 1) == 2) return true;
  return false;
}

}  // namespace

void stack_level(DriverState& s) {
  const i32 l = s.nlev + 1;
  const i32 node0 = s.nlev > 0 ? s.cumnode(s.nlev) : 0;
  const i32 edge0 = s.nlev > 0 ? s.cumedge(s.nlev) : 0;
  const i32 pair0 = s.nlev > 0 ? s.cumpair(s.nlev) : 0;
  const std::int64_t nodes = std::int64_t{node0} + s.nnode, edges = std::int64_t{edge0} + s.nedge,
                     pairs = std::int64_t{pair0} + s.npair;
  const bool fits = l <= s.maxlev && nodes <= s.stknmax && edges <= s.stkemax && pairs <= s.maxedge;
  if (!fits) {
    // A degenerate level is never read: the run ends normally without it.
    if (s.degen == 1) return;
    if (l > s.maxlev)
      capacity_stop("maxlev = " + str(s.maxlev) + " levels", "level " + str(l) + " is needed",
                    "maxlev");
    if (nodes > s.stknmax)
      capacity_stop("stknmax = 6*nmax = " + str(s.stknmax) + " stacked nodes",
                    "level " + str(l) + " needs " + str(nodes), "nmax");
    if (edges > s.stkemax)
      capacity_stop("stkemax = 18*nmax = " + str(s.stkemax) + " stacked edges",
                    "level " + str(l) + " needs " + str(edges), "nmax");
    capacity_stop("maxedge = 3*nmax = " + str(s.maxedge) + " hierarchy pairs",
                  "level " + str(l) + " needs " + str(pairs), "nmax");
  }
  s.lvdir(l) = s.ndir;
  s.lvfree(l) = s.nfree;
  s.lvnode(l) = s.nnode;
  s.cumnode(l) = static_cast<i32>(nodes);
  s.cumedge(l) = static_cast<i32>(edges);
  s.cumpair(l) = static_cast<i32>(pairs);

  for (i32 i = 1; i <= s.nnode; ++i) s.stkdiag(node0 + i) = s.adiag(i);
  const Mat<i32> en = s.edgenode_m(), stke = s.stkedge_m();
  for (i32 e = 1; e <= s.nedge; ++e) {
    s.stkoff(edge0 + e) = s.aedge(e);
    stke(edge0 + e, 1) = en(e, 1);
    stke(edge0 + e, 2) = en(e, 2);
  }
  const Mat<i32> np = s.newpair_m(), pr = s.pairs_m();
  for (i32 k = 1; k <= s.npair; ++k) {
    pr(pair0 + k, 1) = np(k, 1);
    pr(pair0 + k, 2) = np(k, 2);
  }
}

void prolong(DriverState& s) {
  const Mat<i32> np = s.newpair_m();
  // A new node starts from 0 and receives half of each parent's value; the
  // parents are old nodes, so the order of the rows changes nothing.
  auto carry = [&](const Mat<double>& v, i32 ncol) {
    for (i32 j = 1; j <= ncol; ++j) {
      const Vec<double> c(v.col(j));
      for (i32 k = 1; k <= s.npair; ++k) c(np(k, 1)) = c(np(k, 1)) + 0.5 * c(np(k, 2));
    }
  };
  carry(s.evec_m(), s.nev);
  if (s.iprev == 2 && s.nstore * s.nev > 0) carry(s.pvec_m(), s.nstore * s.nev);
}

bool level_pass(DriverState& s) {
  // Start: the counts of the mesh before the refinement.
  s.t1 = cputime();
  s.nold = s.nnode;
  s.nfold = s.nfree;
  // The first nunif refinements of the loop bisect every edge.
  if (s.nunif >= s.nlev) s.irefm = 2;
  // Refine by the marks of the last estimator.
  ugs(s.xnode.data(), s.ynode.data(), s.freelist.data(), s.edgenode.data(), s.edflag.data(),
      s.triedge.data(), s.trflag.data(), s.newpair.data(), s.nmax, s.maxedge, s.maxtri, s.nnode,
      s.nedge, s.ntri, s.nfree, s.irefm, s.npair, s.nlev, s.curve0, s.nslot, s.curve.data());
  // A triangle turned over by it ends the loop as one of zero area does.
  const Turn turn = find_turn(s);
  // Growth rule: one closure pass in generation order after a refinement
  // that grew faster than the one before it, every pair resolved otherwise.
  s.irefm = (s.nnode - s.nold) > (s.nold - s.nprev) ? 1 : 0;
  s.t2 = cputime();
  // Assemble stiffness and mass on the new mesh.
  tr2am(s.triedge.data(), s.edgenode.data(), s.xnode.data(), s.ynode.data(), s.nmax, s.maxedge,
        s.maxtri, s.nnode, s.nedge, s.ntri, s.adiag.data(), s.mdiag.data(), s.aedge.data(),
        s.medge.data(), s.degen);
  if (turn.edge != 0) s.degen = 1;
  // The new Dirichlet nodes, the level's records and its stack blocks.
  merge_dirichlet(s);
  extend_natural_parts(s);
  stack_level(s);
  s.nlev = s.nlev + 1;
  prolong(s);
  // A zero-area triangle ends the loop; the last completed level stands.
  if (s.degen == 1) {
    put_line(line_numerically_degenerated());
    s.nlev = s.nlev - 1;
    if (turn.edge != 0) report_turn(s, turn, "the refinement to level " + str(s.nlev + 1));
    return false;
  }
  // Solve, then estimate and mark the edges for the next refinement.
  evsolve(s);
  s.t3 = cputime();
  estimate(s);
  const Mat<double> lvest = s.lvest_m();
  for (i32 k = 1; k <= s.nsel; ++k) lvest(s.nlev, k) = s.est(k);
  s.t4 = cputime();
  s.lvtime(s.nlev) = s.t4 - s.t1;
  put_line(line_row(s.nlev, s.nnode, s.nfree, s.ritz(1), s.nit, s.npass, s.nsweep, s.t2 - s.t1,
                    s.t3 - s.t2, s.t4 - s.t3));
  if (s.nnode >= s.nstop) return false;
  // A refinement that added no node would repeat itself for ever unless
  // marks or closure pairs are left for the next one.
  if (s.nnode == s.nold && !can_refine(s)) {
    report_stall(s);
    return false;
  }
  s.nprev = s.nold;
  return true;
}

void level_loop(DriverState& s) {
  while (level_pass(s)) {
  }
}

}  // namespace oxlip
