#include "driver/io/fields.hpp"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace oxlip {

namespace {

// The field without its blanks.
std::string squeeze(std::string_view field) {
  std::string s;
  s.reserve(field.size());
  for (char c : field)
    if (c != ' ') s += c;
  return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string_view field_at(std::string_view record, int first, int width) {
  const std::size_t start = static_cast<std::size_t>(first - 1);
  if (start >= record.size()) return {};
  return record.substr(start, static_cast<std::size_t>(width));
}

bool read_int_field(std::string_view field, std::int32_t& value) {
  const std::string s = squeeze(field);
  std::size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i == s.size()) {
    // Blanks only read as 0; a sign without digits is no number.
    if (i != 0) return false;
    value = 0;
    return true;
  }
  std::int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (!is_digit(s[i])) return false;
    v = v * 10 + (s[i] - '0');
    if (v > std::int64_t{1} << 31) return false;
  }
  if (neg) v = -v;
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

bool read_real_field(std::string_view field, int implied, double& value) {
  const std::string s = squeeze(field);
  if (s.empty()) {
    value = 0.0;
    return true;
  }
  std::size_t i = 0;
  bool neg = false;
  if (s[i] == '+' || s[i] == '-') neg = s[i++] == '-';

  // Mantissa: digits with at most one point.
  std::string digits;
  bool point = false;
  long long fraction_digits = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (is_digit(c)) {
      digits += c;
      if (point) ++fraction_digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits.empty()) return false;

  // Exponent: E or D and a signed integer, or a sign and an integer.
  long long exponent = 0;
  if (i < s.size()) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
    if (c == 'E' || c == 'D') ++i;
    else if (c != '+' && c != '-') return false;
    bool eneg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) eneg = s[i++] == '-';
    if (i == s.size()) {
      // A bare letter, or a letter and a sign, with no digits is no exponent.
      return false;
    }
    for (; i < s.size(); ++i) {
      if (!is_digit(s[i])) return false;
      // Any exponent this large already over- or underflows.
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (eneg) exponent = -exponent;
  }

  // Value = digits * 10^(exponent - fraction digits), the implied decimals
  // standing in for a missing point.  strtod rounds it correctly.
  const long long scale = exponent - (point ? fraction_digits : implied);
  std::string text = (neg ? "-" : "") + digits + "e" + std::to_string(scale);
  errno = 0;
  const double v = std::strtod(text.c_str(), nullptr);
  if (std::isinf(v)) return false;
  value = v;
  return true;
}

}  // namespace oxlip
