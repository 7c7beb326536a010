// Discrete operators: element matrices and assembly, products with
// edge-form matrices, block orthonormalisation.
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
// on that level's free nodes; x is improved in place (free rows only) and b
// is read only.  Level 1 is solved densely with the lvfree(1) x lvfree(1)
// block of at (ldat x ldat, never changed); a failed solve prints
// "les error type" with its code and ends the run.  The driver calls it with
// lev = nlev, nres = nmax, ncoarse = nnode; nsweep sweeps on level nlev,
// lvsweep(l) on every level l below it.
void mg(const double* b, double* x, const std::int32_t* freelist, const std::int32_t* dirlist,
        const std::int32_t* lvfree, const std::int32_t* lvdir, const std::int32_t& nres,
        const std::int32_t& ncoarse, const std::int32_t& lev, const std::int32_t* cumnode,
        const std::int32_t* lvnode, const std::int32_t* cumpair, const std::int32_t* cumedge,
        const std::int32_t* stkedge, const std::int32_t* pairs, const double* stkdiag,
        const double* stkoff, const std::int32_t& nmax, const std::int32_t& maxedge,
        const double* at, const std::int32_t& maxlev, const std::int32_t& nlev,
        const std::int32_t& nsweep, const std::int32_t* lvsweep, const std::int32_t& ldat,
        const std::int32_t& stknmax, const std::int32_t& stkemax);

// Orthonormalises the nvec columns of vblock (stride nmax, length nnode);
// dependent columns are dropped and nvec counts the rest.
void onb(double* vblock, const std::int32_t& nmax, const std::int32_t& nnode, std::int32_t& nvec);

// As onb, after removing from each column its parts along the nfix
// orthonormal columns of wblock.
void onb1(const double* wblock, double* vblock, const std::int32_t& nmax,
          const std::int32_t& nnode, const std::int32_t& nfix, std::int32_t& nvec);

}  // namespace oxlip
