// Fixed sizes of the dense work of a run.
#pragma once

#include <cstdint>

namespace oxlip {

// Order and leading dimension of the dense coarse matrices a1, b1, at, and
// the length of ritz: level 1 may have at most this many free nodes, and a
// Rayleigh-Ritz basis at most this many columns.
constexpr std::int32_t kLdat = 350;
// Workspace of every dense eigen solve.
constexpr std::int32_t kLwork = 3500;

}  // namespace oxlip
