// Readers of the fixed-column fields of ./input and ./domain.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace oxlip {

// Columns first..first+width-1 (1-based) of a record; a record shorter than
// the field gives the part it has, which reads as if padded with blanks.
std::string_view field_at(std::string_view record, int first, int width);

// Iw field: blanks anywhere are ignored, then an optional sign and decimal
// digits; blanks only read as 0.  False when the field is not such an
// integer or lies outside the 32-bit range.
bool read_int_field(std::string_view field, std::int32_t& value);

// Fw.d / Ew.d field: blanks anywhere are ignored, then an optional sign,
// digits with an optional decimal point and an optional exponent (E or D and
// an optionally signed integer, or a sign and an integer); blanks only read
// as 0.  Without a decimal point the last `implied` digits are the fraction.
// False when the field is not such a number or its value overflows.
bool read_real_field(std::string_view field, int implied, double& value);

}  // namespace oxlip
