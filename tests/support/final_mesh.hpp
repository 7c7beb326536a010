// The final mesh of a result file (iout >= 2), laid out as the program has
// it, with its stiffness and mass assembled again, for independent checks
// of the eigenpairs that the run reports.
#pragma once

#include <vector>

#include "common/arrays.hpp"
#include "support/output.hpp"

namespace oxlip::testing {

struct FinalMesh {
  // Reads the mesh, evec (nev columns) and ritz(1..nev) of `o`; the free
  // nodes are those of the file (iout >= 4) or else the nodes not in
  // dirlist; the edge flags only with iout >= 4.
  FinalMesh(const Output& o, int nev);

  i32 nnode, nedge, ntri, nfree, ndir, nev;
  Buf<i32> triedge, edgenode, edflag, freelist, dirlist;  // ntri x 3, nedge x 2 (twice), ...
  Buf<double> xnode, ynode, adiag, mdiag, aedge, medge, evec, ritz;  // evec nnode x nev, ritz 350

  Mat<i32> te() const { return triedge.mat(ntri); }
  Mat<i32> en() const { return edgenode.mat(nedge); }
  Mat<i32> ef() const { return edflag.mat(nedge); }
  Mat<double> ev() const { return evec.mat(nnode); }

  // x . M y over all nodes.
  double mass(const double* x, const double* y) const;
  // The largest deviation of evec^T M evec from the identity.
  double mass_orthonormality_defect() const;
};

// Eigenvalues, ascending, of the dense problem on the free nodes of `f`,
// solved here; empty when the dense solve fails.
std::vector<double> dense_eigenvalues(const FinalMesh& f);

// For each eigenvector of the dense problem of `f` with its eigenvalue
// below sigma, ascending, the part of its squared M-norm inside the span
// of the returned pairs `pairs` (numbers 1..nev): the M-orthogonal
// projection onto their span, formed from their own Gram matrix.  Empty
// when the dense solve fails.
std::vector<double> span_fractions(const FinalMesh& f, double sigma, const std::vector<int>& pairs);

}  // namespace oxlip::testing
