// Layout of the lines on standard output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "common/format.hpp"
#include "driver/io/console.hpp"

namespace oxlip {
namespace {

// Each case pairs a formatted field with the text it must equal; a value that does not fit its
// width fills the whole field with asterisks, so 100000 in width 5 gives five of them while 99999
// fits.
TEST(Fields, IntegerRealAndText) {
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {fmt_i(7, 5), "    7"},
      {fmt_i(-7, 5), "   -7"},
      {fmt_i(99999, 5), "99999"},
      {fmt_i(100000, 5), "*****"},
      {fmt_i(-9999, 5), "-9999"},
      {fmt_i(-10000, 5), "*****"},
      {fmt_i(1000, 3), "***"},
      {fmt_f(0.25, 9, 2), "     0.25"},
      {fmt_f(12.345, 9, 2), "    12.35"},   // 12.345 is stored just above: rounds up
      {fmt_f(-0.5, 6, 2), " -0.50"},
      {fmt_f(0.5, 3, 2), ".50"},            // no room for the leading zero
      {fmt_f(-0.5, 4, 2), "-.50"},
      {fmt_f(999999.994, 9, 2), "999999.99"},
      {fmt_f(999999.996, 9, 2), "*********"},  // rounds to a million
      {fmt_f(3.14159265358979, 12, 9), " 3.141592654"},
      {fmt_f(99.5, 12, 9), "99.500000000"},
      {fmt_f(123.4, 12, 9), "************"},
      {fmt_f(-9.5, 12, 9), "-9.500000000"},
      {fmt_f(-10.0, 12, 9), "************"},
      {fmt_f(std::nan(""), 9, 2), "      NaN"},
      {fmt_f(std::numeric_limits<double>::infinity(), 9, 2), " Infinity"},
      {fmt_f(-std::numeric_limits<double>::infinity(), 5, 2), " -Inf"},
      {fmt_a("evp", 9), "      evp"},
      {fmt_a("lambda(1)", 12), "   lambda(1)"},
      {fmt_a("toolong", 3), "too"},
      {free_text("program started"), " program started"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Fields, FreeFormatIntegers) {
  // The smallest 32-bit integer is written as -2147483647 - 1 because the literal 2147483648 does
  // not fit in an int.
  const std::int32_t v[] = {5, 3, -2147483647 - 1};
  // Each integer takes a field of 12 characters, right-aligned, so two values give 24 characters
  // and a count of 0 gives an empty string.
  EXPECT_EQ(free_ints(v, 2), "           5           3");
  EXPECT_EQ(free_ints(v + 2, 1), " -2147483648");
  EXPECT_EQ(free_ints(v, 0), "");
}

TEST(Lines, MessagesAndErrorCodes) {
  EXPECT_EQ(line_started(), " program started");
  EXPECT_EQ(line_degenerated(), " some triangles are degenerated");
  EXPECT_EQ(line_numerically_degenerated(), " some triangles are numerically degenerated");
  // The label is followed by a field of width 5: -12 becomes "  -12", and 123456 needs six
  // characters and turns into five asterisks.
  EXPECT_EQ(line_error_type("evp error type", 3), "evp error type    3");
  EXPECT_EQ(line_error_type("les error type", -12), "les error type  -12");
  EXPECT_EQ(line_error_type("evp error type", 123456), "evp error type*****");
  // The 16 characters of the label plus a 10-character field with two decimals make the 26 checked
  // below.
  EXPECT_EQ(line_total(12.34f), " total cpu time:     12.34");
  EXPECT_EQ(line_total(12.34f).size(), 26u);
}

TEST(Lines, TableHeaderAndRows) {
  const std::string header = line_header();
  EXPECT_EQ(header,
            " level      #nodes      d.o.f.      lambda(1)      #steps      ref      evp      est");
  EXPECT_EQ(header.size(), 84u);

  // First row: "#steps" and "ref" blank, then evp and est times.
  const float t1 = 1.00f, t2 = 1.25f, t3 = 1.30f;
  const std::string first = line_first_row(1, 25, 9, 19.7392088, t2 - t1, t3 - t2);
  EXPECT_EQ(first.size(), 84u);
  // Level takes characters 0-5, nodes 6-17, degrees of freedom 18-29 and lambda(1) 30-44, the last
  // a 12-wide field with nine decimals after three blanks.
  EXPECT_EQ(first.substr(0, 45), "     1          25           9   19.739208800");
  EXPECT_EQ(first.substr(45, 21), std::string(21, ' '));
  EXPECT_EQ(first.substr(66), "     0.25     0.05");

  // Arguments follow the columns: level 2, 81 nodes, 49 degrees of freedom, lambda 3.5, then three
  // integers of width 3 and the three times.
  const std::string row = line_row(2, 81, 49, 3.5, 16, 0, 2, 0.5f, 1.5f, 0.25f);
  EXPECT_EQ(row.size(), 84u);
  EXPECT_EQ(row.substr(33, 12), " 3.500000000");
  EXPECT_EQ(row.substr(48, 9), " 16  0  2");
  EXPECT_EQ(row.substr(57), "     0.50     1.50     0.25");

  // Values that do not fit fill their fields with asterisks; the width stays.
  const std::string wide = line_row(123456, 1234567890, -123456789, 123.4, 1000, -100, 7,
                                    1.0e6f, 0.0f, -0.001f);
  EXPECT_EQ(wide.size(), 84u);
  EXPECT_EQ(wide.substr(1, 5), "*****");
  EXPECT_EQ(wide.substr(9, 9), "*********");
  EXPECT_EQ(wide.substr(21, 9), "*********");  // ten characters with the sign
  EXPECT_EQ(wide.substr(33, 12), "************");
  // 1000 and -100 each overflow their width-3 field, while 7 still fits beside them.
  EXPECT_EQ(wide.substr(48, 9), "******  7");
  EXPECT_EQ(wide.substr(57, 9), "*********");
  EXPECT_EQ(wide.substr(66, 9), "     0.00");
  // A negative time that rounds to zero keeps its sign, unlike lambda(1) in the next test.
  EXPECT_EQ(wide.substr(75, 9), "    -0.00");
}

// lambda(1) of a mesh part without a Dirichlet node is 0 to rounding, of
// either sign: whatever rounds to zero shows as 0.000000000.
TEST(Lines, LambdaThatRoundsToZeroHasNoSign) {
  // Each of these values has a magnitude below 5e-10, so it rounds to zero at nine decimals; the
  // sign is then dropped in both kinds of row.
  for (double v : {-0.0, -2.5e-15, -4.9e-10, 0.0, 3e-16}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(line_row(2, 81, 81, v, 0, 0, 2, 0.0f, 0.0f, 0.0f).substr(33, 12), " 0.000000000");
    EXPECT_EQ(line_first_row(1, 25, 25, v, 0.0f, 0.0f).substr(33, 12), " 0.000000000");
  }
  // -6e-10 rounds away from zero to the last decimal and so keeps its minus sign.
  EXPECT_EQ(line_row(2, 81, 81, -6e-10, 0, 0, 2, 0.0f, 0.0f, 0.0f).substr(33, 12), "-0.000000001");
  EXPECT_EQ(line_row(2, 81, 81, -0.5, 0, 0, 2, 0.0f, 0.0f, 0.0f).substr(33, 12), "-0.500000000");
}

// The count's lines in the singular and the plural, on the final mesh and
// on a level.
TEST(Lines, CountLinesInTheirNumber) {
  const std::int32_t one[] = {3}, two[] = {3, 4}, three[] = {1, 3, 4};
  // Level 0 leaves out the "on level" clause, and a null pair list leaves out the vector-check
  // clause; a count of 0 takes the plural, as in "0 returned values".
  EXPECT_EQ(line_count_failed(0, 900, 1, 0, 9.5, nullptr, 0),
            " eigenvalue count failed: 1 eigenvalue below 9.5, 0 returned values below it");
  EXPECT_EQ(line_count_failed(0, 900, 12, 11, 72.0570445, nullptr, 0),
            " eigenvalue count failed: 12 eigenvalues below 72.0570445, 11 returned values below it");
  EXPECT_EQ(line_count_failed(7, 73042, 2, 1, 9.5, one, 1),
            " eigenvalue count failed on level 7 (73042 free nodes): 2 eigenvalues below 9.5, 1 "
            "returned value below it; pair 3 fails the vector checks");
  EXPECT_EQ(line_count_failed(0, 900, 2, 2, 9.5, two, 2),
            " eigenvalue count failed: 2 eigenvalues below 9.5, 2 returned values below it; pairs 3 "
            "and 4 fail the vector checks");
  // Items are joined with commas, with "and" before the last one.
  EXPECT_EQ(listed(three, 3), "1, 3 and 4");
  EXPECT_EQ(line_count_not_made(0, 900, "not enough memory"),
            " eigenvalue count not made: not enough memory");
  // Unlike listed, pair numbers here are separated by single spaces, and the noun changes between
  // "pair" and "pairs" with the count.
  EXPECT_EQ(line_not_converged(one, 1), " pair not converged on the final level: 3");
  EXPECT_EQ(line_not_converged(two, 2), " pairs not converged on the final level: 3 4");
}

}  // namespace
}  // namespace oxlip
