// Small starting meshes for the tests, refined by ugs, and the checks of
// what every refined mesh keeps.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/arrays.hpp"

namespace oxlip::testing {

// A mesh with its own arrays, sized from nmax (maxedge = 3 nmax,
// maxtri = 2 nmax), in the layout that the driver hands to ugs.
struct Mesh {
  explicit Mesh(i32 nmax);
  i32 nmax, maxedge, maxtri;
  Buf<double> xnode, ynode;
  Buf<i32> freelist, edgenode, edflag, triedge, trflag, newpair;
  i32 nnode = 0, nedge = 0, ntri = 0, nfree = 0, npair = 0, curve0 = 1, nslot = 1;
  Buf<double> curve;  // nslot x 3

  // One ugs call on this mesh.
  void refine(i32 irefm, i32 nlev);
  // Nodes 1..nnode that are not in freelist, ascending.
  std::vector<i32> dirichlet_nodes() const;
  // This mesh written as a ./domain file; every curve number from curve0
  // to curve0 + nslot - 1 is listed.
  std::string domain_text() const;

  Mat<i32> en() const { return edgenode.mat(maxedge); }
  Mat<i32> ef() const { return edflag.mat(maxedge); }
  Mat<i32> te() const { return triedge.mat(maxtri); }
  Mat<i32> tf() const { return trflag.mat(maxtri); }
  Mat<i32> pairs() const { return newpair.mat(maxedge); }
  Mat<double> curves() const { return curve.mat(nslot); }

  // Vertices P, Q, R of triangle t (Q shared by edges 1 and 2, P the other
  // end of edge 1, R the other end of edge 2).
  std::array<i32, 3> vertices(i32 t) const;
  // Signed area of triangle t, positive when P, Q, R turn counterclockwise.
  double signed_area(i32 t) const;
  // Sum of the absolute areas.
  double area() const;
  // A copy whose arrays are sized from another nmax (at least nnode).
  Mesh clone(i32 nmax) const;
  // Copies the counts and used rows of o into this mesh's arrays, which
  // are kept (nmax at least o.nnode): a reset without new allocations.
  void copy_from(const Mesh& o);
  // Sets every refinement mark to 0.
  void clear_marks();
};

// (0,1)^2: 4 nodes, 2 triangles, every boundary edge Dirichlet (marker 1),
// no free node.
Mesh unit_square(i32 nmax);
// (-1,1)^2 without (0,1]x(0,1]: 8 nodes, 6 triangles, Dirichlet boundary.
Mesh l_shape(i32 nmax);
// Unit disk: a centre node (free) and 6 nodes on the circle; the boundary
// edges lie on curve 2 (centre (0,0), radius 1, Dirichlet marker 2).
Mesh disk(i32 nmax);
// (0,1)^2 on a 3 x 3 grid: the bottom side has marker 0 (natural condition),
// the rest is Dirichlet; free nodes are the centre and the bottom middle.
Mesh natural_square(i32 nmax);
// (0,1)^2 on n x n cells (nmax at least (n+1)^2): nodes row by row from
// (0,0), each cell cut by its rising diagonal into two counterclockwise
// triangles.  The edges leaving each node (east, north, diagonal) are
// numbered in node order, as a refinement leaves them on a grid, so that
// the tables are read in a cache-friendly order.  side holds the markers
// of the bottom, right, top and left sides (0 natural, 1 Dirichlet).
Mesh grid_square(i32 nmax, i32 n, const std::array<i32, 4>& side = {1, 1, 1, 1});
// Unit disk on 8 rim nodes: the upper arc is Dirichlet on curve 2, the
// lower arc natural on curve -2 (curve0 = -2, nslot = 5, rows 1 and 5).
Mesh mixed_disk(i32 nmax);

// What every mesh made by ugs keeps; an empty string when all holds,
// otherwise the first thing found wrong.  Conforming (each edge in one or
// two triangles, a boundary edge in one, no node inside an edge), edges
// smaller first and used, triangle-table invariant, positive signed areas
// (every starting mesh here turns counterclockwise, and ugs keeps the turn
// of a triangle in its children), marks
// 0, kinds paired, temporary edges inside pairs only, freelist ascending =
// the nodes off Dirichlet edges, new nodes on curved edges on their circle.
std::string mesh_problems(const Mesh& m);

}  // namespace oxlip::testing
