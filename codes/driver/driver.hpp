// Program entry and the driver.
#pragma once

#include <cstdint>

namespace oxlip {

// The main program unit: reads ./input, derives the capacities, calls main
// and returns the exit status of a normal end.
int mainprog();

// The driver: runs the whole computation on the parameters of ./input.
void main(const std::int32_t& nstop, const std::int32_t& nmax, const std::int32_t& maxedge,
          const std::int32_t& maxtri, const std::int32_t& nev, const std::int32_t& ldsub,
          const std::int32_t& maxlev, const std::int32_t& nsel, const std::int32_t* isel,
          const std::int32_t& iest, const std::int32_t& iout, const std::int32_t& nunif,
          const std::int32_t& maxpass, const std::int32_t& nsweep0, const std::int32_t& nblock,
          const std::int32_t& iprev, const std::int32_t& isolv, const std::int32_t& stknmax,
          const std::int32_t& stkemax, const double& theta, const double& tolfac,
          const double& finfac);

}  // namespace oxlip
