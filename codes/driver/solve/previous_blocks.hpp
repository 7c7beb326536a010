// The pool of previous blocks of the Rayleigh-Ritz update [P, U, W]: the U
// blocks of earlier updates in pvec, each with the dense solve that stored
// it (pstamp), kept and replaced by age.
#pragma once

#include "driver/state.hpp"

namespace oxlip {

// The first of the np columns of the previous blocks that an update keeps
// where only np of the np0 columns of the blocks in use fit: the newest
// blocks by pstamp, the oldest of them in part when np is not a multiple
// of nev.  Where those do not lie side by side in pvec they move to its
// front first.  1 when all fit.
i32 keep_newest_previous(DriverState& s, i32 np0, i32 np);

// Stores the U block of this update (all nev columns of rvec, free rows)
// in place of the oldest of the blocks that the next update counts, and
// lets rvec take the new Ritz vectors of evec.
void store_u_block(DriverState& s);

}  // namespace oxlip
