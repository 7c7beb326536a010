// Triangles turned over by a refinement: the test after each refinement
// and the line on standard error that explains it.
#pragma once

#include <string>

#include "driver/state.hpp"

namespace oxlip {

// An edge whose two triangles lie on the same side of it; edge 0 when the
// mesh has none.
struct Turn {
  i32 edge = 0, tri1 = 0, tri2 = 0;
};

// Tests the current mesh (trturn).
Turn find_turn(const DriverState& s);

// Prints on standard error one line naming the refinement (`what`, for
// example "the refinement to level 4"), the two triangles and their nodes,
// the curve next to them and what to change in ./domain.
void report_turn(const DriverState& s, const Turn& t, const std::string& what);

}  // namespace oxlip
