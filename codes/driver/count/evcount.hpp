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
// A returned pair up to m is taken for an eigenpair when its residual
// radius (an eigenvalue lies that close to its value) is at most this many
// times lambda(m): kTightRadius for a selected pair that passed its last
// test, kLooseRadius for the others.  The radius is measured against the
// inverse mass, which the high frequencies of the algebraic error
// dominate: converged pairs reach 0.03 lambda(m) on the examples and 1.06
// on a coarse annulus of slivers, a spurious value 248.
constexpr double kTightRadius = 2.0;
constexpr double kLooseRadius = 8.0;
// lambda(m) at most this many times the domain's scale counts as 0.
constexpr double kZeroEigenvalue = 1e-6;

}  // namespace oxlip
