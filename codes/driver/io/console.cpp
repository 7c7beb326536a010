/*
 * Builds each line that the driver writes to standard output as a string, from the fixed-width
 * field helpers, and writes nothing itself. Every table row starts with row_start's level, node,
 * free-node and lambda(1) fields, whose widths repeat line_header's, so values sit under their
 * headings. Messages go through free_text, and the count and convergence messages share inflected,
 * counted, listed and pairs_named to put nouns and verbs in the number of their count.
 */
#include "driver/io/console.hpp"

#include <cstdio>
#include <string>

#include "common/format.hpp"

namespace oxlip {

namespace {

// lambda(1) in F12.9.  A value that rounds to zero, such as the eigenvalue
// 0 of a mesh part without a Dirichlet node as the solver finds it (to
// rounding, of either sign), shows as 0.000000000, without a minus sign.
std::string lambda_field(double ritz1) {
  std::string f = fmt_f(ritz1, 12, 9);
  const std::size_t minus = f.find('-');
  // Only a field made of blanks, one minus, zeros and the point loses its sign: -0.000000000 turns
  // into 0.000000000, while -0.000000001 keeps its minus.
  if (minus != std::string::npos && f.find_first_not_of(" -0.") == std::string::npos)
    f[minus] = ' ';
  return f;
}

// The columns that every table line shares: level, nodes, d.o.f., lambda(1).
std::string row_start(std::int32_t nlev, std::int32_t nnode, std::int32_t nfree, double ritz1) {
  // Widths 1, 5, 3, 9, 3, 9, 3, 12 and 3 repeat line_header's, so level, #nodes, d.o.f. and
  // lambda(1) line up with their headings.
  return fmt_x(1) + fmt_i(nlev, 5) + fmt_x(3) + fmt_i(nnode, 9) + fmt_x(3) + fmt_i(nfree, 9) +
         fmt_x(3) + lambda_field(ritz1) + fmt_x(3);
}

}  // namespace

std::string line_started() { return free_text("program started"); }
std::string line_degenerated() { return free_text("some triangles are degenerated"); }
std::string line_numerically_degenerated() {
  return free_text("some triangles are numerically degenerated");
}

std::string line_header() {
  return fmt_x(1) + fmt_a("level", 5) + fmt_x(3) + fmt_a("#nodes", 9) + fmt_x(3) +
         fmt_a("d.o.f.", 9) + fmt_x(3) + fmt_a("lambda(1)", 12) + fmt_x(3) + fmt_a("#steps", 9) +
         fmt_a("ref", 9) + fmt_a("evp", 9) + fmt_a("est", 9);
}

std::string line_first_row(std::int32_t nlev, std::int32_t nnode, std::int32_t nfree, double ritz1,
                           float tevp, float test) {
  // Blank fields 3, 3, 3 and 9 wide stand where line_row puts the three step counts and the ref
  // time, keeping tevp and test under evp and est.
  return row_start(nlev, nnode, nfree, ritz1) + fmt_a(" ", 3) + fmt_a(" ", 3) + fmt_a(" ", 3) +
         fmt_a(" ", 9) + fmt_f(tevp, 9, 2) + fmt_f(test, 9, 2);
}

std::string line_row(std::int32_t nlev, std::int32_t nnode, std::int32_t nfree, double ritz1,
                     std::int32_t nit, std::int32_t npass, std::int32_t nsweep, float tref,
                     float tevp, float test) {
  // The three 3-wide counts nit, npass and nsweep together fill the 9 columns under #steps.
  return row_start(nlev, nnode, nfree, ritz1) + fmt_i(nit, 3) + fmt_i(npass, 3) +
         fmt_i(nsweep, 3) + fmt_f(tref, 9, 2) + fmt_f(tevp, 9, 2) + fmt_f(test, 9, 2);
}

std::string line_basis_too_small(std::int32_t nbas, std::int32_t nev) {
  return free_text("rayleigh-ritz basis keeps " + std::to_string(nbas) +
                   " columns, fewer than nev = " + std::to_string(nev));
}

std::string line_impossible_ritz(std::int32_t nlev, std::int32_t pair, double value) {
  char v[32];
  // %.9E gives ten significant digits in scientific form and prints inf or nan for a non-finite
  // value; 32 characters hold the longest such text.
  std::snprintf(v, sizeof v, "%.9E", value);
  return free_text("rayleigh-ritz value " + std::to_string(pair) + " of level " +
                   std::to_string(nlev) + " is " + v + ", which no eigenvalue of the level can be");
}

namespace {

// " on level 10 (80506 free nodes)" for a count on an earlier level.
std::string count_place(std::int32_t level, std::int32_t nfree) {
  // Level 0 is the final mesh, which the messages name by adding nothing.
  if (level == 0) return "";
  return " on level " + std::to_string(level) + " (" + std::to_string(nfree) + " free nodes)";
}

}  // namespace

std::string line_count_checked(std::int32_t level, std::int32_t nfree) {
  return free_text("eigenvalue count checked" + count_place(level, nfree));
}

std::string inflected(std::int64_t n, const std::string& one, const std::string& many) {
  return n == 1 ? one : many;
}

std::string counted(std::int64_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + inflected(n, one, many);
}

std::string listed(const std::int32_t* v, std::int32_t n) {
  std::string s;
  for (std::int32_t k = 0; k < n; ++k)
    s += (k == 0 ? "" : k == n - 1 ? " and " : ", ") + std::to_string(v[k]);
  return s;
}

std::string pairs_named(const std::int32_t* v, std::int32_t n) {
  return inflected(n, "pair ", "pairs ") + listed(v, n);
}

std::string line_count_failed(std::int32_t level, std::int32_t nfree, std::int64_t below,
                              std::int64_t returned, double sigma, const std::int32_t* invalid,
                              std::int32_t ninvalid) {
  // With below = 1 and returned = 2 this reads "1 eigenvalue below ..., 2 returned values below
  // it".
  std::string s = "eigenvalue count failed" + count_place(level, nfree) + ": " +
                  counted(below, "eigenvalue", "eigenvalues") + " below " + str_g(sigma, 9) +
                  ", " + counted(returned, "returned value", "returned values") + " below it";
  // The clause on failed pairs is added only when some pair failed; one pair "fails", more "fail".
  if (ninvalid > 0)
    s += "; " + pairs_named(invalid, ninvalid) + inflected(ninvalid, " fails", " fail") +
         " the vector checks";
  return free_text(s);
}

std::string line_count_failed_unmade(std::int32_t level, std::int32_t nfree,
                                    const std::int32_t* invalid, std::int32_t ninvalid,
                                    const std::string& cause) {
  return free_text("eigenvalue count failed" + count_place(level, nfree) + ": " +
                   pairs_named(invalid, ninvalid) + inflected(ninvalid, " fails", " fail") +
                   " the vector checks; the count not made: " + cause);
}

std::string line_count_not_made(std::int32_t level, std::int32_t nfree, const std::string& cause) {
  return free_text("eigenvalue count not made" + count_place(level, nfree) + ": " + cause);
}

std::string line_not_converged(const std::int32_t* pairs, std::int32_t n) {
  std::string s = n == 1 ? "pair not converged on the final level:"
                         : "pairs not converged on the final level:";
  for (std::int32_t k = 0; k < n; ++k) s += " " + std::to_string(pairs[k]);
  return free_text(s);
}

// Not passed through free_text: a 16-wide label, one blank and the time in F9.2.
std::string line_total(float t) { return fmt_a("total cpu time:", 16) + fmt_x(1) + fmt_f(t, 9, 2); }

}  // namespace oxlip
