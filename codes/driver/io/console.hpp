// The driver's lines on standard output: start line, progress table,
// messages and the total line.
#pragma once

#include <cstdint>
#include <string>

namespace oxlip {

std::string line_started();                // " program started"
std::string line_degenerated();            // coarse mesh with a zero-area triangle
std::string line_numerically_degenerated();  // refined mesh with a zero-area triangle
std::string line_header();
// Row of level 1: "#steps" and "ref" blank.
std::string line_first_row(std::int32_t nlev, std::int32_t nnode, std::int32_t nfree, double ritz1,
                           float tevp, float test);
// Row of a refined level.
std::string line_row(std::int32_t nlev, std::int32_t nnode, std::int32_t nfree, double ritz1,
                     std::int32_t nit, std::int32_t npass, std::int32_t nsweep, float tref,
                     float tevp, float test);
std::string line_total(float t);
// A Ritz value of a refined level that no eigenvalue of the level can have:
// not finite, or 0 or below with Dirichlet nodes (a fatal stop).
std::string line_impossible_ritz(std::int32_t nlev, std::int32_t pair, double value);
// A Rayleigh-Ritz basis that kept fewer than nev columns (a fatal stop).
std::string line_basis_too_small(std::int32_t nbas, std::int32_t nev);

// The eigenvalue count of the final mesh (level 0), or of the space of an
// earlier level with nfree free nodes: it holds; or the mesh has `below`
// eigenvalues below sigma where the run returned `returned` valid values,
// `invalid` more pairs (eigenpair numbers) failing the vector checks; or it
// was not made, for `cause`.
std::string line_count_checked(std::int32_t level, std::int32_t nfree);
std::string line_count_failed(std::int32_t level, std::int32_t nfree, std::int64_t below,
                              std::int64_t returned, double sigma, const std::int32_t* invalid,
                              std::int32_t ninvalid);
// Pairs that fail the vector checks where the count itself was not made.
std::string line_count_failed_unmade(std::int32_t level, std::int32_t nfree,
                                    const std::int32_t* invalid, std::int32_t ninvalid,
                                    const std::string& cause);
std::string line_count_not_made(std::int32_t level, std::int32_t nfree, const std::string& cause);
// Selected pairs (their eigenpair numbers) that failed their last
// convergence test on the final level.
std::string line_not_converged(const std::int32_t* pairs, std::int32_t n);

// `one` for n = 1, `many` otherwise: a word in the number of n things.
std::string inflected(std::int64_t n, const std::string& one, const std::string& many);
// "1 eigenvalue", "2 eigenvalues": the count and the noun in its number.
std::string counted(std::int64_t n, const std::string& one, const std::string& many);
// "3", "3 and 4", "3, 4 and 7".
std::string listed(const std::int32_t* v, std::int32_t n);
// "pair 3", "pairs 3 and 4".
std::string pairs_named(const std::int32_t* v, std::int32_t n);

}  // namespace oxlip
