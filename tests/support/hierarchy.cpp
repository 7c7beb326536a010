/*
 * Builds the multigrid level hierarchy of a test mesh. coarse() refines uniformly, assembles, and
 * stores the dense coarse matrix at on the free nodes; each later refine() adds one level. After
 * every assembly, record() appends the level's counts and copies its edge-form stiffness and its
 * pairs into the stacks at cumulative offsets, so level l fills entries cumnode(l-1)+1 to
 * cumnode(l). dirlist only grows, and a level reads its first lvdir(l) entries. mg, mg_pair and
 * ap1 only read these arrays and need coarse() to have run.
 */
#include "support/hierarchy.hpp"

#include <stdexcept>
#include <string>
#include <utility>

#include "operators/operators.hpp"

namespace oxlip::testing {

Hierarchy::Hierarchy(Mesh start, i32 levels)
    : mesh(std::move(start)),
      nmax(mesh.nmax),
      maxedge(mesh.maxedge),
      stknmax(6 * mesh.nmax),
      stkemax(18 * mesh.nmax),
      maxlev(levels),
      lvnode(levels),
      lvfree(levels),
      lvdir(levels),
      cumnode(levels),
      cumedge(levels),
      cumpair(levels),
      lvsweep(levels),
      dirlist(mesh.nmax),
      stkedge(extent(stkemax, 2)),
      pairs(extent(mesh.maxedge, 2)),
      stkdiag(stknmax),
      stkoff(stkemax),
      at(extent(ldat, ldat)),
      adiag(mesh.nmax),
      aedge(mesh.maxedge),
      mdiag(mesh.nmax),
      medge(mesh.maxedge) {}

void Hierarchy::assemble() {
  i32 degen = 0;
  // Capacities and current counts go separately. Only the finest mesh is assembled; earlier levels
  // survive only in the stacks.
  tr2am(mesh.triedge.data(), mesh.edgenode.data(), mesh.xnode.data(), mesh.ynode.data(), nmax,
        maxedge, mesh.maxtri, mesh.nnode, mesh.nedge, mesh.ntri, adiag.data(), mdiag.data(),
        aedge.data(), medge.data(), degen);
  // A nonzero count of zero-area triangles aborts before record(), so no stack receives that
  // level.
  if (degen != 0) throw std::runtime_error("hierarchy: a triangle of zero area");
}

// Record and stacks of level nlev + 1, at the offsets of level nlev.
void Hierarchy::record(i32 npair) {
  // The level records hold maxlev entries each.
  if (nlev >= maxlev) throw std::runtime_error("hierarchy: more than maxlev levels");
  const i32 l = nlev + 1;
  // Level 1 starts at offset 0, and later levels continue after the previous totals: a level 1 of
  // 9 nodes gives cumnode(1) = 9, and a level 2 of 25 nodes then fills stkdiag(10..34) with
  // cumnode(2) = 34.
  const i32 noff = l == 1 ? 0 : cumnode(nlev), eoff = l == 1 ? 0 : cumedge(nlev);
  const i32 poff = l == 1 ? 0 : cumpair(nlev);
  // Capacities are checked before any write, so a throwing record leaves the stacks and nlev as
  // they were.
  if (noff + mesh.nnode > stknmax || eoff + mesh.nedge > stkemax || poff + npair > maxedge)
    throw std::runtime_error("hierarchy: stacks beyond their capacity");
  lvnode(l) = mesh.nnode;
  lvfree(l) = mesh.nfree;
  lvdir(l) = ndir;
  cumnode(l) = noff + mesh.nnode;
  cumedge(l) = eoff + mesh.nedge;
  cumpair(l) = poff + npair;
  lvsweep(l) = nsweep;
  const Mat<i32> se = stke(), en = mesh.en(), p = pr(), np = mesh.pairs();
  for (i32 i = 1; i <= mesh.nnode; ++i) stkdiag(noff + i) = adiag(i);
  for (i32 e = 1; e <= mesh.nedge; ++e) {
    stkoff(eoff + e) = aedge(e);
    se(eoff + e, 1) = en(e, 1);
    se(eoff + e, 2) = en(e, 2);
  }
  for (i32 k = 1; k <= npair; ++k) {
    p(poff + k, 1) = np(k, 1);
    p(poff + k, 2) = np(k, 2);
  }
  // nlev advances only after all copies are done.
  nlev = l;
}

void Hierarchy::coarse(i32 nunif) {
  const Mat<i32> tf = mesh.tf();
  // Generation 1 is set on every triangle before the uniform refinements and again after them, so
  // level 1 starts at generation 1 whatever ugs set.
  for (i32 t = 1; t <= mesh.ntri; ++t) tf(t, 2) = 1;
  mesh.npair = 0;
  nprev = 0;
  // nprev ends as the node count before the last uniform refinement, the base of refine()'s first
  // growth comparison.
  for (i32 k = 1; k <= nunif; ++k) {
    nprev = mesh.nnode;
    mesh.refine(2, 0);
  }
  for (i32 t = 1; t <= mesh.ntri; ++t) tf(t, 2) = 1;
  assemble();
  // at is ldat x ldat, so the free nodes must fit in it.
  if (mesh.nfree > ldat) throw std::runtime_error("hierarchy: level 1 above 350 free nodes");

  // at on the free nodes: position k of node freelist(k).
  Buf<i32> pos(nmax);
  // pos maps a node to its free position; nodes left at 0 are treated as Dirichlet, both here for
  // at and below for dirlist.
  for (i32 k = 1; k <= mesh.nfree; ++k) pos(mesh.freelist(k)) = k;
  const Mat<double> a = atm();
  for (i32 i = 1; i <= mesh.nnode; ++i)
    if (pos(i) > 0) a(pos(i), pos(i)) = adiag(i);
  const Mat<i32> en = mesh.en();
  for (i32 e = 1; e <= mesh.nedge; ++e) {
    const i32 p = pos(en(e, 1)), q = pos(en(e, 2));
    // Only edges with both ends free enter at, each filling both symmetric entries.
    if (p > 0 && q > 0) a(p, q) = a(q, p) = aedge(e);
  }
  ndir = 0;
  for (i32 i = 1; i <= mesh.nnode; ++i)
    if (pos(i) == 0) dirlist(++ndir) = i;
  record(mesh.npair);
  irefm = 1;
}

void Hierarchy::refine(i32 mode) {
  const i32 nold = mesh.nnode, nfold = mesh.nfree;
  mesh.refine(mode, nlev);
  // Growth rule: with nprev 60 and nold 100, the previous pass added 40 nodes, so a new nnode of
  // 150 (50 added) sets irefm 1 and 130 (30 added) sets 0.
  irefm = mesh.nnode - nold > nold - nprev ? 1 : 0;
  nprev = nold;
  assemble();
  // The new nodes that are not new free nodes, ascending.
  i32 j = nold + 1;
  // Walks the new free entries nfree_old+1..nfree in order and sends each gap of node numbers
  // before them to dirlist. With nold 10, new free nodes 12 and 14 and nnode 15, dirlist gains 11,
  // 13 and 15. The walk assumes those entries ascend and exceed nold.
  for (i32 k = nfold + 1; k <= mesh.nfree; ++k) {
    const i32 f = mesh.freelist(k);
    for (; j < f; ++j) dirlist(++ndir) = j;
    j = f + 1;
  }
  for (; j <= mesh.nnode; ++j) dirlist(++ndir) = j;
  record(mesh.npair);
}

void Hierarchy::mg(const double* b, double* x, i32 lev) const {
  const i32 ncoarse = lvnode(lev);
  // The whole stacks are passed; the block each level uses comes from the offsets record() wrote,
  // so lev must be a recorded level.
  oxlip::mg(b, x, mesh.freelist.data(), dirlist.data(), lvfree.data(), lvdir.data(), nmax, ncoarse,
            lev, cumnode.data(), lvnode.data(), cumpair.data(), cumedge.data(), stkedge.data(),
            pairs.data(), stkdiag.data(), stkoff.data(), nmax, maxedge, at.data(), maxlev, lev,
            nsweep, lvsweep.data(), ldat, stknmax, stkemax);
}

void Hierarchy::mg_pair(const double* b1, double* x1, const double* b2, double* x2,
                        i32 lev) const {
  const MgLevels h{mesh.freelist.data(), dirlist.data(), lvfree.data(),  lvdir.data(),
                   cumnode.data(),       lvnode.data(),  cumpair.data(), cumedge.data(),
                   stkedge.data(),       pairs.data(),   stkdiag.data(), stkoff.data(),
                   at.data(),            nmax,           maxedge,        maxlev,
                   lev,                  nsweep,         lvsweep.data(), ldat,
                   stknmax,              stkemax};
  oxlip::mg_pair(h, b1, x1, b2, x2);
}

void Hierarchy::ap1(const double* x, double* y, i32 lev) const {
  // Level lev's block starts after level lev-1's totals, and ne counts level lev's edges alone:
  // cumedge(1) = 16 and cumedge(2) = 56 give eoff 16 and ne 40 for level 2.
  const i32 noff = lev == 1 ? 0 : cumnode(lev - 1), eoff = lev == 1 ? 0 : cumedge(lev - 1);
  const i32 ne = cumedge(lev) - eoff;
  oxlip::ap1(x, y, stkdiag.data(), stkoff.data(), stkedge.data(), nmax, maxedge, lvnode(lev), ne,
             stknmax, stkemax, noff, eoff, dirlist.data(), lvdir(lev));
}

// The test uses the edge midpoint and is strict, so a midpoint exactly r away is cleared. Column
// 1, the boundary marker, is untouched.
void mark_within(Mesh& m, double x0, double y0, double r) {
  const Mat<i32> en = m.en(), ef = m.ef();
  for (i32 e = 1; e <= m.nedge; ++e) {
    const i32 a = en(e, 1), b = en(e, 2);
    const double dx = 0.5 * (m.xnode(a) + m.xnode(b)) - x0;
    const double dy = 0.5 * (m.ynode(a) + m.ynode(b)) - y0;
    ef(e, 2) = dx * dx + dy * dy < r * r ? 1 : 0;
  }
}

}  // namespace oxlip::testing
