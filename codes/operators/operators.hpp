// Discrete operators: element matrices and assembly, products with
// edge-form matrices, the multigrid V-cycle, block orthonormalisation.
#pragma once

#include <cstdint>

namespace oxlip {

// Stiffness entries and the off-diagonal mass entry of the linear element
// on the triangle (x1, y1), (x2, y2), (x3, y3).
void am(const double& x1, const double& y1, const double& x2, const double& y2, const double& x3,
        const double& y3, double& k11, double& k22, double& k33, double& k12, double& k23,
        double& k31, double& mm);

// Assembles stiffness and consistent mass in edge form; degen = 1 when some
// triangle has zero area.
void tr2am(const std::int32_t* triedge, const std::int32_t* edgenode, const double* xnode,
           const double* ynode, const std::int32_t& nmax, const std::int32_t& maxedge,
           const std::int32_t& maxtri, const std::int32_t& nnode, const std::int32_t& nedge,
           const std::int32_t& ntri, double* adiag, double* mdiag, double* aedge, double* medge,
           std::int32_t& degen);

// y = A x for the edge-form matrix (d, o); Dirichlet rows are cleared.
void ap(const double* x, double* y, const double* d, const double* o,
        const std::int32_t* edgenode, const std::int32_t& nmax, const std::int32_t& maxedge,
        const std::int32_t& n, const std::int32_t& ne, const std::int32_t* dirlist,
        const std::int32_t& ndir);

// y = A x for the stacked stiffness matrix of one level.
void ap1(const double* x, double* y, const double* stkdiag, const double* stkoff,
         const std::int32_t* stkedge, const std::int32_t& nmax, const std::int32_t& maxedge,
         const std::int32_t& n, const std::int32_t& ne, const std::int32_t& stknmax,
         const std::int32_t& stkemax, const std::int32_t& noff, const std::int32_t& eoff,
         const std::int32_t* dirlist, const std::int32_t& ndir);

// One multigrid V-cycle for K x = b on level lev of the stacked hierarchy,
// restricted to that level's free nodes; x is improved in place.  Level 1
// is solved densely with at; levels 2 and above smooth by weighted Jacobi
// (weight the single-precision 2/3) before and after the correction from
// the level below, which is reached through the level's pair rows with the
// factor 1/2.  A failed dense solve prints "les error type" with its INFO
// and ends the run with exit status 1.  On a part of level 1 without a
// Dirichlet node, where the matrix is singular (its null space holds the
// constant of the part), the dense solve gives the least-squares solution
// of least norm.
//
// Level l is described by the driver's records, written once per level and
// only read here: n(l) = lvnode(l) nodes, numbered 1..n(l) on every finer
// level too; free nodes freelist(1..lvfree(l)); Dirichlet nodes
// dirlist(1..lvdir(l)); stiffness matrix in edge form at the offsets of the
// level before (cumnode(0) = cumedge(0) = cumpair(0) = 0 for level 1).
//
//   b        (in)     real, at least lvnode(lev): right-hand side, read at
//                     the free nodes of the level only.
//   x        (in/out) real, at least lvnode(lev): on entry the starting
//                     guess, on exit the improved solution at the free
//                     nodes (on level 1 the dense solution, whatever x
//                     held there); no other entry is written.
//   freelist (in)     int (nmax): free nodes, level by level, ascending.
//   dirlist  (in)     int (nmax): Dirichlet nodes, level by level; the
//                     products of level l clear rows dirlist(1..lvdir(l)).
//   lvfree, lvdir, lvnode (in) int (maxlev): free, Dirichlet and all nodes
//                     of each level.
//   nres     (in)     length of the residual scratch, at least lvnode(lev)
//                     (the driver passes nmax); the levels below share it,
//                     as a level's residual is dead while they run.
//   ncoarse  (in)     length of the coarse scratch of this call, at least
//                     lvnode(lev-1) (the driver passes nnode).
//   lev      (in)     the level of this call, 1..nlev.
//   cumnode, cumedge, cumpair (in) int (maxlev): running totals of nodes,
//                     edges and pair rows; level l occupies entries
//                     cumnode(l-1)+1..cumnode(l) of stkdiag, rows
//                     cumedge(l-1)+1..cumedge(l) of stkoff and stkedge, and
//                     rows cumpair(l-1)+1..cumpair(l) of pairs.
//   stkedge  (in)     int (stkemax x 2): the two nodes of each stacked edge.
//   pairs    (in)     int (maxedge x 2): hierarchy pairs, (new node of level
//                     l, one of its two parents on level l-1) per row.
//   stkdiag, stkoff (in) real (stknmax), real (stkemax): stacked diagonals
//                     and edge values of the level stiffness matrices.
//   nmax, stknmax (in) capacities, passed on to ap1.
//   maxedge  (in)     leading dimension of pairs, passed on to ap1.
//   at       (in)     real (ldat x ldat): level 1's stiffness matrix on its
//                     free nodes, row and column k for node freelist(k),
//                     k = 1..lvfree(1) <= ldat; never changed.
//   maxlev   (in)     capacity of the per-level arrays; not used.
//   nlev     (in)     the finest level.
//   nsweep   (in)     smoothing sweeps on level nlev.
//   lvsweep  (in)     int (maxlev): smoothing sweeps of each level below nlev.
//   ldat     (in)     order and leading dimension of at (350).
//   stkemax  (in)     leading dimension of stkedge, passed on to ap1.
//
// The driver calls it with lev = nlev, nres = nmax, ncoarse = nnode.  The
// LU factors of at are kept from call to call and made again only when the
// leading lvfree(1) block of at differs from the block they came from, so
// every coarse solve gives the bits of dgesv on a fresh copy of that block.
// Every level below the finest starts from x = +0; from such a start, on a
// level whose matrix has finite entries and a diagonal of clear sign bits,
// the first product is +0 in every row and is not formed.
void mg(const double* b, double* x, const std::int32_t* freelist, const std::int32_t* dirlist,
        const std::int32_t* lvfree, const std::int32_t* lvdir, const std::int32_t& nres,
        const std::int32_t& ncoarse, const std::int32_t& lev, const std::int32_t* cumnode,
        const std::int32_t* lvnode, const std::int32_t* cumpair, const std::int32_t* cumedge,
        const std::int32_t* stkedge, const std::int32_t* pairs, const double* stkdiag,
        const double* stkoff, const std::int32_t& nmax, const std::int32_t& maxedge,
        const double* at, const std::int32_t& maxlev, const std::int32_t& nlev,
        const std::int32_t& nsweep, const std::int32_t* lvsweep, const std::int32_t& ldat,
        const std::int32_t& stknmax, const std::int32_t& stkemax);

// The hierarchy that mg reads: its arguments other than b, x, nres, ncoarse
// and lev, with the same names and meaning.
struct MgLevels {
  const std::int32_t *freelist, *dirlist, *lvfree, *lvdir, *cumnode, *lvnode, *cumpair, *cumedge,
      *stkedge, *pairs;
  const double *stkdiag, *stkoff, *at;
  std::int32_t nmax, maxedge, maxlev, nlev, nsweep;
  const std::int32_t* lvsweep;
  std::int32_t ldat, stknmax, stkemax;
};

// Two V-cycles on the finest level nlev at once, for (b1, x1) and (b2, x2):
// each x comes back with the bits of mg on the finest level (nres = nmax,
// ncoarse = lvnode(nlev)), and each level's matrix and pair rows are read
// once for both.
void mg_pair(const MgLevels& h, const double* b1, double* x1, const double* b2, double* x2);

// The connected parts of a mesh without a Dirichlet node, on which the
// stiffness of the free nodes is singular: its null space is spanned by
// the constant of each such part.
//
//   n        (in)  nodes 1..n of the mesh.
//   node1, node2 (in) int (ne each): the two nodes of each edge.
//   ne       (in)  number of edges.
//   dirlist  (in)  int (ndir): the Dirichlet nodes.
//   label    (out) int (n): k for every node of the k-th part without a
//                  Dirichlet node (numbered in the order of their smallest
//                  nodes), 0 for every node of a part that has one.
// Returns the number of parts without a Dirichlet node.  Two triangles
// that share only a vertex are one part: a continuous function takes one
// value there.
std::int32_t natural_components(const std::int32_t& n, const std::int32_t* node1,
                                const std::int32_t* node2, const std::int32_t& ne,
                                const std::int32_t* dirlist, const std::int32_t& ndir,
                                std::int32_t* label);

// Removes from x its mean on each such part, which makes x orthogonal to
// the null space of the stiffness there.
//
//   n        (in)  number of rows taken.
//   rows     (in)  int (n): the rows of x taken, or null for rows 1..n.
//   part     (in)  int: the part of each row of x (1..nparts), 0 for none.
//   nparts   (in)  number of parts.
//   size     (in)  int (nparts): the rows taken of each part.
//   sum      (out) real (nparts): scratch; the means on return.
//   x        (in/out) real: its rows taken lose their part's mean.
void remove_part_means(const std::int32_t& n, const std::int32_t* rows, const std::int32_t* part,
                       const std::int32_t& nparts, const std::int32_t* size, double* sum,
                       double* x);

// Orthonormalises the nvec columns of vblock (stride nmax, length nnode);
// dependent columns are dropped and nvec counts the rest.
void onb(double* vblock, const std::int32_t& nmax, const std::int32_t& nnode, std::int32_t& nvec);

// As onb, after removing from each column its parts along the nfix
// orthonormal columns of wblock.
void onb1(const double* wblock, double* vblock, const std::int32_t& nmax,
          const std::int32_t& nnode, const std::int32_t& nfix, std::int32_t& nvec);

}  // namespace oxlip
