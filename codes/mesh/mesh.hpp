// Mesh refinement and the mesh checks.
#pragma once

#include <cstdint>

namespace oxlip {

// Refines the triangulation once, in place, by red-green-blue rules with
// removable closure pairs; irefm chooses how the marks are completed.
void ugs(double* xnode, double* ynode, std::int32_t* freelist, std::int32_t* edgenode,
         std::int32_t* edflag, std::int32_t* triedge, std::int32_t* trflag, std::int32_t* newpair,
         const std::int32_t& nmax, const std::int32_t& maxedge, const std::int32_t& maxtri,
         std::int32_t& nnode, std::int32_t& nedge, std::int32_t& ntri, std::int32_t& nfree,
         const std::int32_t& irefm, std::int32_t& npair, const std::int32_t& nlev,
         const std::int32_t& curve0, const std::int32_t& nslot, const double* curve);

// New node on the circle (xc, yc, r) for the edge from (xa, ya) to (xb, yb).
void mp(const double& xc, const double& yc, const double& r, const double& xa, const double& xb,
        const double& ya, const double& yb, double& xm, double& ym);

// Checks that every edge holds its smaller node first.
void ept(const std::int32_t* edgenode, const std::int32_t& maxedge, const std::int32_t& nedge);

// Checks that the edges of every triangle name exactly three nodes.
void trt(const std::int32_t* triedge, const std::int32_t* edgenode, const std::int32_t& maxedge,
         const std::int32_t& maxtri, const std::int32_t& nedge, const std::int32_t& ntri);

// Looks for a triangle turned over: an edge whose two triangles lie on the
// same side of it.  triedge (maxtri x 3), edgenode (maxedge x 2), xnode,
// ynode: the mesh, read only.  On return iedge is the first such edge met
// in triangle order and itri1 < itri2 its two triangles, or all three are
// 0.  A triangle of zero area takes no part: the assembly reports it.
// Time linear in ntri and nedge, scratch of nedge bytes.
void trturn(const std::int32_t* triedge, const std::int32_t* edgenode, const double* xnode,
            const double* ynode, const std::int32_t& maxedge, const std::int32_t& maxtri,
            const std::int32_t& nedge, const std::int32_t& ntri, std::int32_t& iedge,
            std::int32_t& itri1, std::int32_t& itri2);

}  // namespace oxlip
