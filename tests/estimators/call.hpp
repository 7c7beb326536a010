// Calls one of the five estimators on a mesh that has the shared tables.
#pragma once

#include <cstdint>
#include <vector>

#include "common/arrays.hpp"
#include "estimators/estimators.hpp"

namespace oxlip::esttest {

// Any value of which other than 1 to 4, including 0 or 6, runs triest5. Only triest4 and triest5
// receive dirlist and ndir; triest1 to triest3 never see them.
template <class M>
void run_estimator(int which, M& m, const double* ritz, const double* evec, i32 nev,
                   const std::vector<i32>& isel, double theta, double* est,
                   const i32* dirlist = nullptr, i32 ndir = 0) {
  // A function-local static, so its address stays valid and the estimator gets a non-null pointer
  // even when nothing is selected.
  static const i32 none = 0;
  // An empty isel passes the address of the zero with nsel = 0, never a null data pointer.
  const i32* sel = isel.empty() ? &none : isel.data();
  const i32 nsel = static_cast<i32>(isel.size());
  const i32* dl = dirlist != nullptr ? dirlist : &none;
  switch (which) {
    case 1:
      triest1(m.triedge.data(), m.edgenode.data(), m.edflag.data(), m.xnode.data(), m.ynode.data(),
              m.nmax, m.maxedge, m.maxtri, m.nnode, m.nedge, m.ntri, ritz, evec, nev, sel, nsel,
              theta, est);
      break;
    case 2:
      triest2(m.triedge.data(), m.edgenode.data(), m.edflag.data(), m.xnode.data(), m.ynode.data(),
              m.nmax, m.maxedge, m.maxtri, m.nnode, m.nedge, m.ntri, ritz, evec, nev, sel, nsel,
              theta, est);
      break;
    case 3:
      triest3(m.triedge.data(), m.edgenode.data(), m.edflag.data(), m.xnode.data(), m.ynode.data(),
              m.nmax, m.maxedge, m.maxtri, m.nnode, m.nedge, m.ntri, ritz, evec, nev, sel, nsel,
              theta, est);
      break;
    case 4:
      triest4(m.triedge.data(), m.edgenode.data(), m.edflag.data(), m.xnode.data(), m.ynode.data(),
              m.nmax, m.maxedge, m.maxtri, m.nnode, m.nedge, m.ntri, ritz, evec, nev, sel, nsel,
              theta, est, dl, ndir);
      break;
    default:
      triest5(m.triedge.data(), m.edgenode.data(), m.edflag.data(), m.xnode.data(), m.ynode.data(),
              m.nmax, m.maxedge, m.maxtri, m.nnode, m.nedge, m.ntri, ritz, evec, nev, sel, nsel,
              theta, est, dl, ndir);
      break;
  }
}

// Column 2 of edflag, rows 1..n.
template <class M>
std::vector<i32> marks(const M& m, i32 n) {
  std::vector<i32> out;
  // Views edflag as a 1-based matrix with maxedge rows, so rows above nedge can be read too.
  const Mat<i32> ef = m.edflag.mat(m.maxedge);
  // Entry e-1 of the result holds mark ef(e, 2); for n = 3 the result is {ef(1,2), ef(2,2),
  // ef(3,2)}.
  for (i32 e = 1; e <= n; ++e) out.push_back(ef(e, 2));
  return out;
}

}  // namespace oxlip::esttest
