// The driver run in-process: a DriverState with the parameters of an
// ./input, in a temporary directory that holds ./domain and is the working
// directory while the object lives.  The phases print their lines on
// standard output as in a run.
#pragma once

#include <string>
#include <vector>

#include "driver/state.hpp"
#include "support/files.hpp"
#include "support/meshes.hpp"
#include "support/run.hpp"

namespace oxlip::testing {

class InProcess {
 public:
  // Sets the parameters and the capacities as the program entry derives
  // them, obtains the work arrays and reads ./domain.
  InProcess(const InputParams& p, const std::string& domain);
  ~InProcess();
  InProcess(const InProcess&) = delete;
  InProcess& operator=(const InProcess&) = delete;

  DriverState s;
  const TempDir& dir() const { return dir_; }

  // The coarse level and its close, as a run begins.
  void start();
  // One level pass; false when the loop would end after it.
  bool pass();

 private:
  TempDir dir_;
  std::string cwd_;
  std::vector<i32> isel_;
};

// The current mesh of a driver state as a test mesh with the same
// capacities (refinement marks included).
Mesh mesh_of(const DriverState& s);

// Nodes 1..nnode of a mesh that lie on an edge with a Dirichlet marker
// (1 or >= 2), ascending: found from the edges, not from freelist.
std::vector<i32> dirichlet_by_edges(const Mesh& m);

}  // namespace oxlip::testing
