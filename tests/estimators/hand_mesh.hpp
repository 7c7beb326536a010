// Small hand-made meshes for the estimator tests: triangles given by their
// vertices A, B, C, with edges 1, 2, 3 joining A-B, A-C and B-C.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "common/arrays.hpp"

namespace oxlip::esttest {

struct HandMesh {
  i32 nmax, maxedge, maxtri;
  i32 nnode = 0, nedge = 0, ntri = 0, ndir = 0;
  Buf<double> xnode, ynode;
  Buf<i32> edgenode, edflag, triedge, dirlist;

  // nodes: coordinates of nodes 1, 2, ...; tris: node numbers A, B, C.
  HandMesh(std::initializer_list<std::pair<double, double>> nodes,
           std::initializer_list<std::array<i32, 3>> tris, i32 capacity = 8)
      : nmax(capacity), maxedge(3 * capacity), maxtri(2 * capacity) {
    xnode.reset(nmax);
    ynode.reset(nmax);
    edgenode.reset(extent(maxedge, 2));
    edflag.reset(extent(maxedge, 2));
    triedge.reset(extent(maxtri, 3));
    dirlist.reset(nmax);
    for (const auto& p : nodes) {
      ++nnode;
      xnode(nnode) = p.first;
      ynode(nnode) = p.second;
    }
    for (const auto& t : tris) {
      ++ntri;
      te()(ntri, 1) = edge(t[0], t[1]);
      te()(ntri, 2) = edge(t[0], t[2]);
      te()(ntri, 3) = edge(t[1], t[2]);
    }
  }

  Mat<i32> en() const { return edgenode.mat(maxedge); }
  Mat<i32> ef() const { return edflag.mat(maxedge); }
  Mat<i32> te() const { return triedge.mat(maxtri); }
  Mat<const i32> cen() const { return Mat<const i32>(edgenode.data(), maxedge); }
  Mat<const i32> cte() const { return Mat<const i32>(triedge.data(), maxtri); }

  // Number of the edge p-q, made when it is new; smaller node first.
  i32 edge(i32 p, i32 q) {
    const i32 lo = std::min(p, q), hi = std::max(p, q);
    for (i32 e = 1; e <= nedge; ++e) {
      if (en()(e, 1) == lo && en()(e, 2) == hi) return e;
    }
    ++nedge;
    en()(nedge, 1) = lo;
    en()(nedge, 2) = hi;
    return nedge;
  }
  i32 find(i32 p, i32 q) const {
    const i32 lo = std::min(p, q), hi = std::max(p, q);
    for (i32 e = 1; e <= nedge; ++e) {
      if (en()(e, 1) == lo && en()(e, 2) == hi) return e;
    }
    return 0;
  }
  void set_marker(i32 p, i32 q, i32 marker) { ef()(find(p, q), 1) = marker; }
  void add_dirichlet_node(i32 v) { dirlist(++ndir) = v; }
};

// Eigenvector block (nmax x nev) and eigenvalues for the estimator calls.
struct Pairs {
  i32 nev;
  Buf<double> evec, ritz, est;
  Pairs(i32 nmax, i32 nev_) : nev(nev_), evec(extent(nmax, nev_)), ritz(350), est(nev_) {}
};

}  // namespace oxlip::esttest
