// Eigenvalue counts of the discrete problem of a final mesh, for checking
// the index of an eigenvalue on meshes too large for a dense solve: the
// number of negative pivots of an LDL^T factorisation of K - sigma M on the
// free nodes (Sylvester's law of inertia), in envelope storage after a
// reverse Cuthill-McKee ordering, without pivoting, as the Sturm checks of
// structural codes do.  Meant for shifts that lie clear of the eigenvalues.
#pragma once

#include <string>
#include <vector>

#include "support/final_mesh.hpp"

namespace oxlip::testing {

class EigenvalueCount {
 public:
  explicit EigenvalueCount(const FinalMesh& f);
  // The number of eigenvalues of the final mesh below sigma.
  int below(double sigma) const;

 private:
  const FinalMesh& f_;
  std::vector<int> order_;    // new position of each free node, 0-based by freelist index
  std::vector<int> first_;    // first column of each row's envelope
  std::vector<long> start_;   // offset of each row's envelope in the storage
  std::vector<int> row_of_;   // position of node n (1-based) among the free nodes, or -1
};

// Whether ritz(i) of a run's final mesh is the mesh's i-th eigenvalue:
// at least i eigenvalues below ritz(i) plus rounding (a value below its
// eigenvalue, as a spurious value before it makes it, fails) and no more
// than i - 1 below ritz(i) minus `rel` (a value that stands in for the
// next eigenvalue fails), both relative to the larger of |ritz(i)| and
// ritz(nev).  Empty when it is, else what is wrong.
std::string index_problem(const EigenvalueCount& count, const FinalMesh& f, int i, double rel);

}  // namespace oxlip::testing
