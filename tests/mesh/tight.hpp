// A copy of a mesh in arrays of exactly the given capacities, so that a
// refinement that writes one row too many is caught by the sanitizers.
#pragma once

#include <string>

#include "common/arrays.hpp"
#include "mesh/mesh.hpp"
#include "support/meshes.hpp"

namespace oxlip::testing {

struct Tight {
  i32 nmax, maxedge, maxtri;
  i32 nnode, nedge, ntri, nfree, npair = 0;
  Buf<double> x, y;
  Buf<i32> fl, en, ef, te, tf, np;

  Tight(const Mesh& m, i32 nmax_, i32 maxedge_, i32 maxtri_)
      : nmax(nmax_), maxedge(maxedge_), maxtri(maxtri_), nnode(m.nnode), nedge(m.nedge),
        ntri(m.ntri), nfree(m.nfree), x(nmax_), y(nmax_), fl(nmax_),
        en(extent(maxedge_, 2)), ef(extent(maxedge_, 2)), te(extent(maxtri_, 3)),
        tf(extent(maxtri_, 2)), np(extent(maxedge_, 2)) {
    for (i32 n = 1; n <= m.nnode; ++n) {
      x(n) = m.xnode(n);
      y(n) = m.ynode(n);
    }
    for (i32 k = 1; k <= m.nfree; ++k) fl(k) = m.freelist(k);
    for (i32 c = 1; c <= 2; ++c)
      for (i32 e = 1; e <= m.nedge; ++e) {
        en.mat(maxedge)(e, c) = m.en()(e, c);
        ef.mat(maxedge)(e, c) = m.ef()(e, c);
      }
    for (i32 t = 1; t <= m.ntri; ++t) {
      for (i32 c = 1; c <= 3; ++c) te.mat(maxtri)(t, c) = m.te()(t, c);
      for (i32 c = 1; c <= 2; ++c) tf.mat(maxtri)(t, c) = m.tf()(t, c);
    }
  }

  void refine(const Mesh& m, i32 irefm, i32 nlev) {
    ugs(x.data(), y.data(), fl.data(), en.data(), ef.data(), te.data(), tf.data(), np.data(),
        nmax, maxedge, maxtri, nnode, nedge, ntri, nfree, irefm, npair, nlev, m.curve0, m.nslot,
        m.curve.data());
  }

  // The first thing in which this copy differs from m, or "".
  std::string differs(const Mesh& m) const {
    if (nnode != m.nnode || nedge != m.nedge || ntri != m.ntri || nfree != m.nfree ||
        npair != m.npair)
      return "counts";
    for (i32 n = 1; n <= nnode; ++n)
      if (x(n) != m.xnode(n) || y(n) != m.ynode(n)) return "node " + std::to_string(n);
    for (i32 k = 1; k <= nfree; ++k)
      if (fl(k) != m.freelist(k)) return "freelist";
    for (i32 c = 1; c <= 2; ++c) {
      for (i32 e = 1; e <= nedge; ++e)
        if (en.mat(maxedge)(e, c) != m.en()(e, c) || ef.mat(maxedge)(e, c) != m.ef()(e, c))
          return "edge " + std::to_string(e);
      for (i32 k = 1; k <= npair; ++k)
        if (np.mat(maxedge)(k, c) != m.pairs()(k, c)) return "pair " + std::to_string(k);
      for (i32 t = 1; t <= ntri; ++t)
        if (tf.mat(maxtri)(t, c) != m.tf()(t, c)) return "flags " + std::to_string(t);
    }
    for (i32 c = 1; c <= 3; ++c)
      for (i32 t = 1; t <= ntri; ++t)
        if (te.mat(maxtri)(t, c) != m.te()(t, c)) return "triangle " + std::to_string(t);
    return "";
  }
};

}  // namespace oxlip::testing
