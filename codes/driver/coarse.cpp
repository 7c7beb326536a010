// The coarse level: uniform refinement until the mesh has nev free nodes,
// assembly, the dense eigenproblem on the free nodes, and level 1 in the
// level records and stacks.
#include <string>

#include "common/blas_lapack.hpp"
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

// Refines uniformly while the mesh has fewer than nev free nodes.
void initial_refinement(DriverState& s) {
  const i32 mode = 2, nolev = 0;
  for (i32 pass = 1; s.nfree < s.nev; ++pass) {
    s.nprev = s.nnode;
    ugs(s.xnode.data(), s.ynode.data(), s.freelist.data(), s.edgenode.data(), s.edflag.data(),
        s.triedge.data(), s.trflag.data(), s.newpair.data(), s.nmax, s.maxedge, s.maxtri, s.nnode,
        s.nedge, s.ntri, s.nfree, mode, s.npair, nolev, s.curve0, s.nslot, s.curve.data());
    // A node moved onto a circle beyond the opposite side of its triangle
    // turns the triangle over: the mesh covers some of the plane twice.
    const Turn turn = find_turn(s);
    if (turn.edge != 0) {
      put_line(line_degenerated());
      report_turn(s, turn, "the refinement to level 1 (uniform refinement " + std::to_string(pass) +
                               " of ./domain)");
      fatal_stop();
    }
    // A mesh without edges never gains a node: it can never carry nev free nodes.
    if (s.nnode == s.nprev)
      file_error("./domain", "the mesh gains no node by refinement and has only " +
                                 std::to_string(s.nfree) + " free nodes for nev = " +
                                 std::to_string(s.nev));
  }
}

// The dense stiffness and mass on the free nodes, and the Dirichlet list.
void fill_dense(DriverState& s) {
  Vec<i32> pos = s.dirlist.vec(), fl = s.freelist.vec();
  for (i32 p = 1; p <= s.nfree; ++p) pos(fl(p)) = p;
  const Mat<double> a1 = s.a1_m(), b1 = s.b1_m(), at = s.at_m();
  for (i32 i = 1; i <= s.nnode; ++i) {
    const i32 p = pos(i);
    if (p > 0) {
      a1(p, p) = s.adiag(i);
      b1(p, p) = s.mdiag(i);
      at(p, p) = s.adiag(i);
    }
  }
  const Mat<i32> en = s.edgenode_m();
  for (i32 e = 1; e <= s.nedge; ++e) {
    const i32 p = pos(en(e, 1)), q = pos(en(e, 2));
    if (p > 0 && q > 0) {
      a1(p, q) = s.aedge(e);
      b1(p, q) = s.medge(e);
      at(p, q) = s.aedge(e);
      at(q, p) = s.aedge(e);
    }
  }
  // The map becomes the list of the nodes that are not free, ascending.
  s.ndir = 0;
  i32 k = 1;
  for (i32 i = 1; i <= s.nnode; ++i) {
    if (k <= s.nfree && fl(k) == i) {
      ++k;
    } else {
      pos(++s.ndir) = i;
    }
  }
}

}  // namespace

void coarse_level(DriverState& s) {
  s.npair = 0;
  s.nprev = 0;
  s.nsweep = s.nsweep0;
  s.lvsweep(1) = s.nsweep0;
  // The generations of ./domain are never used: level 1 starts them at 1.
  // They are reset before the uniform refinements too, whose red splits
  // would otherwise count up from whatever the file held.
  const Mat<i32> tf = s.trflag_m();
  for (i32 t = 1; t <= s.ntri; ++t) tf(t, 2) = 1;
  initial_refinement(s);
  for (i32 t = 1; t <= s.ntri; ++t) tf(t, 2) = 1;

  s.t1 = cputime();
  tr2am(s.triedge.data(), s.edgenode.data(), s.xnode.data(), s.ynode.data(), s.nmax, s.maxedge,
        s.maxtri, s.nnode, s.nedge, s.ntri, s.adiag.data(), s.mdiag.data(), s.aedge.data(),
        s.medge.data(), s.degen);
  if (s.degen == 1) {
    put_line(line_degenerated());
    fatal_stop();
  }
  if (s.nfree > kLdat)
    capacity_stop_fixed("350 free nodes of level 1",
                        "level 1 has " + std::to_string(s.nfree) + " free nodes",
                        "lower nev in ./input or start from a coarser ./domain");
  fill_dense(s);
  find_natural_parts(s);
  s.nlev = 0;
  stack_level(s);
  s.nlev = 1;
  s.lvsweep(1) = s.nsweep0;

  i32 info = 0;
  la::dsygv(1, 'V', 'U', s.nfree, s.a1.data(), kLdat, s.b1.data(), kLdat, s.ritz.data(),
            s.dwork.data(), kLwork, info);
  if (info != 0) {
    put_line(line_error_type("evp error type", info));
    fatal_stop();
  }
  s.lvstep(1) = 1;
  s.nstep = 1;
  const Mat<double> hist = s.ritzhist_m();
  for (i32 i = 1; i <= s.nev; ++i) hist(1, i) = s.ritz(i);

  const Mat<double> evec = s.evec_m(), a1 = s.a1_m();
  for (i32 i = 1; i <= s.nev; ++i)
    for (i32 k = 1; k <= s.nfree; ++k) evec(s.freelist(k), i) = a1(k, i);
  s.t2 = cputime();
}

void close_coarse(DriverState& s) {
  estimate(s);
  const Mat<double> lvest = s.lvest_m();
  for (i32 k = 1; k <= s.nsel; ++k) lvest(1, k) = s.est(k);
  s.irefm = 1;
  s.t3 = cputime();
  s.lvtime(1) = s.t3 - s.t1;
  put_line(line_header());
  put_line(line_first_row(s.nlev, s.nnode, s.nfree, s.ritz(1), s.t2 - s.t1, s.t3 - s.t2));
  s.nstore = 0;
  s.nstep = 1;
}

}  // namespace oxlip
