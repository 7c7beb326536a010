// Limits of the eigenvalue count of the final mesh.
#pragma once

#include <cstdint>

namespace oxlip {

// Largest final mesh (free nodes) whose eigenvalues are counted: the
// factorisation grows faster than the run, about 8 us per free node at 2e5.
constexpr std::int32_t kCountLimit = 200000;
// The count is taken below lambda(m) (1 - kCountGap), m the largest
// selected pair: above the algebraic error that the convergence test lets
// through and above the split of a double eigenvalue on adaptive meshes.
constexpr double kCountGap = 1e-3;
// A returned pair up to m is an eigenpair when an eigenvalue lies within
// this many times lambda(m) of its value: kTightRadius for a selected pair
// that passed its last test, kLooseRadius for the others.
constexpr double kTightRadius = 0.5;
constexpr double kLooseRadius = 2.0;
// lambda(m) at most this many times the domain's scale counts as 0.
constexpr double kZeroEigenvalue = 1e-6;

}  // namespace oxlip
