// The checks after the final level: the selected pairs' convergence, and
// the eigenvalue count of the final mesh with its limits.
#pragma once

#include <cstdint>

#include "driver/count/inertia.hpp"
#include "driver/state.hpp"

namespace oxlip {

// Largest mesh (free nodes) whose eigenvalues are counted: the
// factorisation grows faster than the run, about 8 us per free node at 2e5.
// A larger final mesh is counted on the space of its largest level within
// the limit.
constexpr std::int32_t kCountLimit = 150000;
// The count is taken below lambda(m) (1 - kCountGap), m the largest
// selected pair: above the algebraic error that the convergence test lets
// through on fine meshes solved to tolfac and finfac (up to 1e-4 of the
// value, pair 22 of the disk at 5000 nodes; the test follows the error
// estimate, so a coarse final mesh or one left unscaled by finfac lets
// through more: 8.5e-4, pair 4 of the square at nstop 3653, its final
// count) and above the split of a double eigenvalue on an adaptive mesh
// (7e-4 on the disk of 600 nodes); below the gap to a missed eigenvalue
// (5e-3 on the L-shape with 12 pairs).  A returned value further than this
// above the mesh's eigenvalue of its index fails the count as a missed
// eigenvalue does.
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
// The returned vectors up to m are taken for M-orthonormal when every entry
// of U^T M U lies within this of the identity's.  The solver's Ritz vectors
// stayed within 3.3e-13 over 648 runs (the square, disk and L-shape with 4
// and 8 pairs, and three domains with a part without Dirichlet nodes; iest
// 1 to 5, isolv 1 and 2, iprev 0 to 2, nblock 2 to 5, 3000 to 9000 nodes);
// two near copies of one eigenvector differ by about 1 there.  Well below
// the count's gap: m vectors within d of orthonormal bound the eigenvalues
// of their index from above to about m d of their values.
constexpr double kGramMismatch = 1e-8;
// A domain whose size (the square root of its area) lies below this or
// above its inverse is far from the size 1 that the absolute tolerances of
// the convergence test are made for.
constexpr double kSizeFar = 1e-2;
// lambda(m) at most this many times the domain's scale counts as 0.
constexpr double kZeroEigenvalue = 1e-6;

// The factorisation that counts the eigenvalues below a shift: inertia_ldlt
// in a run; a test may put another in its place.
using Factorisation = Inertia (*)(std::int32_t n, std::int64_t nz, std::int32_t* irn,
                                  std::int32_t* jcn, double* a);

struct CountSetup {
  // Free nodes above which a level's space is counted in place of the final
  // mesh.
  std::int32_t limit = kCountLimit;
  Factorisation factorise = inertia_ldlt;
};

// Names on both streams the selected pairs that did not pass their last
// convergence test on the final level; the status stays as it is.
void report_unconverged(const DriverState& s);

// Checks the returned pairs up to the largest selected one, m, against the
// final mesh (each vector's Rayleigh quotient, U^T M U and U^T K U) and
// counts the mesh's eigenvalues below lambda(m) (1 - kCountGap).  Prints
// " eigenvalue count checked"; or " eigenvalue count not made: ..." when
// the factorisation fails or after the degenerate exit (status unchanged);
// or " eigenvalue count failed..." and ends the run with status 4, also
// where pairs fail the vector checks and the factorisation fails.  A
// failed count on the final mesh is counted a second time, on the vectors
// M-orthogonal to every returned pair that passes the checks, to tell a
// missed eigenvalue from inexact values where the counts prove which.
void eigencount(DriverState& s, const CountSetup& setup = {});

}  // namespace oxlip
