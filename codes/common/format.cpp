/*
 * Pads and truncates values into fixed-width output fields, and writes console lines to standard
 * output. put_line flushes every line it writes. On the first failed write it records an errno
 * value in a file-local variable, which stdout_error later returns. Both routines leave the
 * caller's errno as they found it, so reporting a write failure never disturbs other error
 * handling.
 */
#include "format.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>

namespace oxlip {

std::string fmt_i(std::int64_t v, int w) {
  std::string s = std::to_string(v);
  // An integer too long for its field fills the field with asterisks, for example fmt_i(12345, 4)
  // gives "****".
  if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

std::string fmt_f(double v, int w, int d) {
  std::string s;
  if (std::isnan(v)) {
    s = "NaN";
  } else if (std::isinf(v)) {
    s = v > 0 ? "Infinity" : "-Infinity";
    // In width 5, "Infinity" (8 characters) shortens to "Inf", and "-Infinity" to "-Inf"; a
    // narrower field still falls to asterisks below.
    if (static_cast<int>(s.size()) > w) s = v > 0 ? "Inf" : "-Inf";
  } else {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", d, v);
    s = buf;
    // Example: fmt_f(0.25, 3, 2) prints "0.25" (4 characters), drops the zero to give ".25", and
    // then fits.
    if (static_cast<int>(s.size()) > w) {
      // Without room for it, the zero before the point goes.
      if (s.compare(0, 2, "0.") == 0) {
        s.erase(0, 1);
      } else if (s.compare(0, 3, "-0.") == 0) {
        s.erase(1, 1);
      }
    }
  }
  if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

std::string fmt_a(const std::string& s, int w) {
  // A text exactly w long comes back whole; a longer one keeps its first w characters.
  if (static_cast<int>(s.size()) >= w) return s.substr(0, static_cast<std::size_t>(w));
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

std::string fmt_x(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

std::string free_text(const std::string& text) { return " " + text; }

std::string free_ints(const std::int32_t* v, int n) {
  std::string s;
  s.reserve(static_cast<std::size_t>(12 * n));
  for (int i = 0; i < n; ++i) s += " " + fmt_i(v[i], 11);
  return s;
}

std::string line_error_type(const std::string& what, std::int32_t info) {
  return what + fmt_i(info, 5);
}

namespace {

int g_stdout_errno = 0;  // cause of the first failed write to standard output

void note_stdout_failure() {
  // Only the first failure is kept; a failure that left errno at 0 is recorded as EIO.
  if (g_stdout_errno == 0) g_stdout_errno = errno != 0 ? errno : EIO;
}

}  // namespace

void put_line(const std::string& line) {
  const int saved = errno;
  // Cleared so that a failure's errno comes from these calls and not from an earlier one.
  errno = 0;
  bool ok = std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
  // The newline and the flush run even after a failed fwrite, so that each failure is still noted.
  ok = std::fputc('\n', stdout) != EOF && ok;
  // Each line goes out at once, also into a file or a pipe: a run that is
  // watched or killed shows every line printed so far.
  ok = std::fflush(stdout) == 0 && ok;
  if (!ok) note_stdout_failure();
  errno = saved;
}

int stdout_error() {
  const int saved = errno;
  errno = 0;
  if (std::fflush(stdout) != 0) note_stdout_failure();
  // The stream's error flag catches a failed write whose errno went unrecorded.
  if (g_stdout_errno == 0 && std::ferror(stdout)) g_stdout_errno = EIO;
  errno = saved;
  return g_stdout_errno;
}

std::string str_g(double v, int digits) {
  char b[40];
  std::snprintf(b, sizeof b, "%.*g", digits, v);
  return b;
}

}  // namespace oxlip
