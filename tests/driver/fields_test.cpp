// Readers of the fixed-column fields of ./input and ./domain.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "driver/io/fields.hpp"

namespace oxlip {
namespace {

struct IntCase {
  const char* field;
  bool ok;
  std::int32_t value;
};

TEST(IntField, ReadsBlanksSignsAndRange) {
  const IntCase cases[] = {
      {"         7", true, 7},           // right-justified
      {"7         ", true, 7},           // left-justified
      {"    1 2   ", true, 12},          // blanks inside are ignored
      {"", true, 0},                     // empty line
      {"          ", true, 0},           // blanks only
      {"       -42", true, -42},
      {"+5", true, 5},
      {"- 3", true, -3},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},  // wider than I10, but a valid field view
      {"2147483648", false, 0},          // beyond 32 bits
      {"99999999999", false, 0},
      {"       1.0", false, 0},          // a point is no integer
      {"       abc", false, 0},
      {"-", false, 0},                   // a sign alone
      {"1-2", false, 0},
      {"\t7", false, 0},
  };
  for (const auto& c : cases) {
    std::int32_t v = -99;
    EXPECT_EQ(read_int_field(c.field, v), c.ok) << '"' << c.field << '"';
    if (c.ok) {
      EXPECT_EQ(v, c.value) << '"' << c.field << '"';
    }
  }
}

struct RealCase {
  const char* field;
  int implied;
  bool ok;
  double value;
};

TEST(RealField, ReadsPointsImpliedDecimalsAndExponents) {
  const RealCase cases[] = {
      {"0.25", 5, true, 0.25},
      {"       500", 5, true, 0.005},   // no point: the last five digits are the fraction
      {"2.5E-1", 5, true, 0.25},
      {"2.5D-1", 5, true, 0.25},
      {"2.5d-1", 5, true, 0.25},
      {"2.5-1", 5, true, 0.25},        // a sign alone starts the exponent
      {"2.5+1", 5, true, 25.0},
      {"25E-1", 5, true, 25e-6},       // implied decimals apply before the exponent
      {"-.5", 5, true, -0.5},
      {"  1 . 5  ", 5, true, 1.5},
      {"", 5, true, 0.0},
      {"      ", 5, true, 0.0},
      {"1.", 5, true, 1.0},
      {"+3.0E+2", 5, true, 300.0},
      {"1.5", 15, true, 1.5},
      {"15", 15, true, 15e-15},
      {"1E400", 5, false, 0.0},        // overflows
      {"1E-400", 5, true, 0.0},        // underflows to zero
      {"abc", 5, false, 0.0},
      {".", 5, false, 0.0},
      {"1.2.3", 5, false, 0.0},
      {"1E", 5, false, 0.0},
      {"1E+", 5, false, 0.0},
      {"E5", 5, false, 0.0},
      {"1.0x", 5, false, 0.0},
      {"--1", 5, false, 0.0},
  };
  for (const auto& c : cases) {
    double v = -99;
    EXPECT_EQ(read_real_field(c.field, c.implied, v), c.ok) << '"' << c.field << '"';
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << '"' << c.field << '"';
    }
  }
}

TEST(RealField, RoundsDecimalsCorrectly) {
  double v = 0;
  ASSERT_TRUE(read_real_field("0.1", 5, v));
  EXPECT_EQ(v, 0.1);
  ASSERT_TRUE(read_real_field("    0.333333333333333E+00", 15, v));
  EXPECT_EQ(v, 0.333333333333333);
  ASSERT_TRUE(read_real_field("      1", 5, v));
  EXPECT_EQ(v, 1e-5);
}

TEST(FieldAt, CutsColumnsAndPadsShortRecords) {
  const std::string rec = "         1        22  33";
  EXPECT_EQ(field_at(rec, 1, 10), "         1");
  EXPECT_EQ(field_at(rec, 11, 10), "        22");
  EXPECT_EQ(field_at(rec, 21, 10), "  33");
  EXPECT_EQ(field_at(rec, 31, 10), "");
  EXPECT_EQ(field_at("", 1, 10), "");
}

}  // namespace
}  // namespace oxlip
