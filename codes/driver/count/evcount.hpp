// Limits of the eigenvalue count of the final mesh.
#pragma once

#include <cstdint>

namespace oxlip {

// Largest mesh (free nodes) whose eigenvalues are counted: the
// factorisation grows faster than the run, about 8 us per free node at 2e5.
// A larger final mesh is counted on the space of its largest level within
// the limit.
constexpr std::int32_t kCountLimit = 150000;
// The count is taken below lambda(m) (1 - kCountGap), m the largest
// selected pair: above the algebraic error that the convergence test lets
// through (up to 1e-4 of the value, pair 22 of the disk at 5000 nodes; up
// to 1e-3 for a pair beside a double eigenvalue that nev cuts, which then
// fails its test) and above the split of a double eigenvalue on an
// adaptive mesh (7e-4 on the disk of 600 nodes); below the gap to a missed
// eigenvalue (5e-3 on the L-shape with 12 pairs).
constexpr double kCountGap = 3e-3;
// A returned pair up to m is taken for an eigenpair when the Rayleigh
// quotient of its vector lies within this many times lambda(m) of its value.
// Over 650 pairs of 96 runs (eight domains, iprev 0 to 2, nblock 2 to 5, up
// to 16000 nodes) Ritz pairs stayed within 2.1e-12; the values that nearly
// dependent bases made up before their columns were dropped lay 34 to
// 1900 times lambda(m) off.  The residual itself is no measure here: its
// norm against the inverse mass is dominated by the high frequencies of
// the algebraic error and grows with the mesh on converged pairs (73
// lambda(m) at 64000 nodes on the disk with a natural arc).
constexpr double kQuotientMismatch = 1e-8;
// lambda(m) at most this many times the domain's scale counts as 0.
constexpr double kZeroEigenvalue = 1e-6;

}  // namespace oxlip
