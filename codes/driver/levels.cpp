// The level loop.
#include <cstdio>
#include <cstdlib>

#include "driver/state.hpp"

namespace oxlip {

void level_loop(DriverState& /*s*/) {
  std::fflush(stdout);
  std::fprintf(stderr, "oxlip: refinement beyond the coarse level is not available yet\n");
  std::exit(4);
}

}  // namespace oxlip
