// One refinement of the triangulation: marking, edge pass, triangle pass
// and copy back.
#include <cassert>
#include <cstdint>
#include <string>

#include "common/arrays.hpp"
#include "common/stop.hpp"
#include "mesh/mesh.hpp"
#include "mesh/refine.hpp"

namespace oxlip {

namespace {

using refine::Growth;
using refine::Tables;

void fits(std::int64_t need, i32 cap, const char* capname, const char* what) {
  if (need > cap)
    capacity_stop(capname, "the refined mesh needs " + std::to_string(need) + " " + what + ", " +
                               capname + " is " + std::to_string(cap),
                  "nmax");
}

// Curve mu of the bisected edge e needs its circle in the curve table.
// ./domain leaves the rows of unlisted curve numbers zero, and mp would put
// the new node at the centre of a circle of radius 0: the run stops before
// any node is placed.
void need_circle(const Tables& w, i32 e, i32 mu, i32 curve0, i32 nslot,
                 const Mat<const double>& circle) {
  const std::int64_t row = static_cast<std::int64_t>(mu) - curve0 + 1;
  if (row >= 1 && row <= nslot) {
    const i32 r = static_cast<i32>(row);
    if (circle(r, 1) != 0.0 || circle(r, 2) != 0.0 || circle(r, 3) != 0.0) return;
  }
  file_error("./domain", "edge " + std::to_string(e) + " (nodes " + std::to_string(w.en(e, 1)) +
                             "-" + std::to_string(w.en(e, 2)) +
                             ") of the mesh being refined lies on curve " + std::to_string(mu) +
                             ", which has no circle (no curve record, or a record of three "
                             "zeros), and is to be bisected");
}

// Counts of the refined mesh, which follow from the marks and the kinds
// alone, and the circle of every curved edge to be bisected; the run stops
// here when the counts do not fit or a circle is missing.  Returns the rows
// of the new edge and triangle tables.
Growth check_refinement(const Tables& w, i32 nmax, i32 maxedge, i32 maxtri, i32 nnode, i32 nedge,
                      i32 ntri, i32 nfree, i32 curve0, i32 nslot, const Mat<const double>& circle) {
  std::int64_t nodes = 0, freenodes = 0;
  Growth n;
  for (i32 e = 1; e <= nedge; ++e) {
    const i32 mu = w.ef(e, 1);
    if (mu == -1) continue;
    if (!w.refined(e)) {
      n.edges += 1;
      continue;
    }
    if (mu >= 2 || mu <= -2) need_circle(w, e, mu, curve0, nslot, circle);
    n.edges += 2;
    ++nodes;
    if (mu == 0 || mu <= -2) ++freenodes;
  }
  for (i32 t = 1; t <= ntri; ++t) {
    Growth c;
    switch (w.tf(t, 1)) {
      case 0:
        c = refine::grow_regular(w, t);
        break;
      case 1:
        c = refine::grow_green(w, t);
        break;
      case 2:
        c = refine::grow_blue(w, t);
        break;
      default:
        break;
    }
    n.edges += c.edges;
    n.tris += c.tris;
  }
  fits(nnode + nodes, nmax, "nmax", "nodes");
  fits(nfree + freenodes, nmax, "nmax", "free nodes");
  fits(n.edges, maxedge, "maxedge", "edges");
  fits(n.tris, maxtri, "maxtri", "triangles");
  fits(2 * freenodes, maxedge, "maxedge", "hierarchy pairs");
  return n;
}

}  // namespace

void ugs(double* xnode, double* ynode, std::int32_t* freelist, std::int32_t* edgenode,
         std::int32_t* edflag, std::int32_t* triedge, std::int32_t* trflag, std::int32_t* newpair,
         const std::int32_t& nmax, const std::int32_t& maxedge, const std::int32_t& maxtri,
         std::int32_t& nnode, std::int32_t& nedge, std::int32_t& ntri, std::int32_t& nfree,
         const std::int32_t& irefm, std::int32_t& npair, const std::int32_t& nlev,
         const std::int32_t& curve0, const std::int32_t& nslot, const double* curve) {
  Tables w;
  w.en = Mat<i32>(edgenode, maxedge);
  w.ef = Mat<i32>(edflag, maxedge);
  w.te = Mat<i32>(triedge, maxtri);
  w.tf = Mat<i32>(trflag, maxtri);
  const Vec<double> x(xnode), y(ynode);
  const Vec<i32> fl(freelist);
  const Mat<i32> np(newpair, maxedge);
  const Mat<const double> circle(curve, nslot);
  const i32 nedge0 = nedge, ntri0 = ntri;

  // Step 0: complete the marks.
  switch (irefm) {
    case 2:
      refine::mark_every_edge(w, nedge0);
      break;
    case 1:
      refine::mark_closure(w, ntri0, nlev);
      break;
    case 0:
      refine::mark_pairs_red(w, ntri0);
      break;
    default:
      break;
  }

  const Growth rows =
      check_refinement(w, nmax, maxedge, maxtri, nnode, nedge0, ntri0, nfree, curve0, nslot, circle);

  // The new tables hold exactly the rows of the refined mesh, so that the
  // scratch of every call is one dense block.  Uninitialised: every row is
  // written before it is read.
  // The counts fit maxedge and maxtri, checked above.
  const i32 ledge = rows.edges > 0 ? static_cast<i32>(rows.edges) : 1;
  const i32 ltri = rows.tris > 0 ? static_cast<i32>(rows.tris) : 1;
  Scratch<i32> wedge, wedflag, wtriedge, wtrflag;
  obtain_scratch("ugs", {{"edges", rows.edges}, {"triangles", rows.tris}}, [&] {
    wedge.reset(extent(ledge, 2));
    wedflag.reset(extent(ledge));
    wtriedge.reset(extent(ltri, 3));
    wtrflag.reset(extent(ltri, 2));
  });
  w.wedge = wedge.mat(ledge);
  w.wedflag = wedflag.mat(ledge);
  w.wtriedge = wtriedge.mat(ltri);
  w.wtrflag = wtrflag.mat(ltri);

  // Step 1: edge pass.  Column 1 of edflag takes each edge's new number.
  i32 nn = nnode, nf = nfree, npr = 0;
  for (i32 e = 1; e <= nedge0; ++e) {
    const i32 a = w.en(e, 1), b = w.en(e, 2), mu = w.ef(e, 1);
    if (mu == -1) continue;  // temporary edge: dropped
    if (!w.refined(e)) {
      w.ef(e, 1) = w.edge(a, b, mu);
      continue;
    }
    const i32 m = ++nn;
    if (mu == 0 || mu == 1) {
      x(m) = (x(a) + x(b)) * 0.5;
      y(m) = (y(a) + y(b)) * 0.5;
    } else {
      const i32 row = mu - curve0 + 1;
      const double xc = circle(row, 1), yc = circle(row, 2), r = circle(row, 3);
      mp(xc, yc, r, x(a), x(b), y(a), y(b), x(m), y(m));
    }
    if (mu == 0 || mu <= -2) {  // free node, interpolated from both ends
      fl(++nf) = m;
      ++npr;
      np(npr, 1) = m;
      np(npr, 2) = a;
      ++npr;
      np(npr, 1) = m;
      np(npr, 2) = b;
    }
    w.ef(e, 1) = w.edge(a, m, mu);
    w.edge(b, m, mu);
  }
  nnode = nn;
  nfree = nf;
  npair = npr;

  // Step 2: triangle pass.
  for (i32 t = 1; t <= ntri0; ++t) {
    switch (w.tf(t, 1)) {
      case 0:
        refine::split_regular(w, t);
        break;
      case 1:
        refine::split_green(w, t);
        break;
      case 2:
        refine::split_blue(w, t);
        break;
      default:  // second of a pair: done with its first
        break;
    }
  }
  assert(w.nwedge <= ledge && w.nwtri <= ltri);

  // Step 3: copy back.
  for (i32 k = 1; k <= w.nwedge; ++k) {
    w.en(k, 1) = w.wedge(k, 1);
    w.en(k, 2) = w.wedge(k, 2);
    w.ef(k, 1) = w.wedflag(k, 1);
    w.ef(k, 2) = 0;
  }
  for (i32 k = 1; k <= w.nwtri; ++k) {
    for (i32 c = 1; c <= 3; ++c) w.te(k, c) = w.wtriedge(k, c);
    w.tf(k, 1) = w.wtrflag(k, 1);
    w.tf(k, 2) = w.wtrflag(k, 2);
  }
  nedge = w.nwedge;
  ntri = w.nwtri;
}

}  // namespace oxlip
