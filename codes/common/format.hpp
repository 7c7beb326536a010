// Fixed-width fields of formatted output lines (I, F and A edit forms)
// and the free-format lines of the console.
#pragma once

#include <cstdint>
#include <string>

namespace oxlip {

// An integer in the words of a message, as few digits as it takes.
inline std::string str(std::int64_t v) { return std::to_string(v); }
// A real in a message, with `digits` significant digits (printf's %g).
std::string str_g(double v, int digits);

// Iw: right-justified integer; asterisks when it does not fit.
std::string fmt_i(std::int64_t v, int w);
// Fw.d: rounded to d decimals, right-justified; the leading 0 before the
// point is dropped when only that makes it fit; asterisks when it does not.
std::string fmt_f(double v, int w, int d);
// Aw: a shorter text is preceded by blanks; a longer one keeps its first w.
std::string fmt_a(const std::string& s, int w);
// nX.
std::string fmt_x(int n);

// Free-format message line: one blank, then the text.
std::string free_text(const std::string& text);
// Free-format line of integers: 12 columns each, a blank and the number
// right-justified in 11.
std::string free_ints(const std::int32_t* v, int n);

// "(A,I5)" line of a failed dense solve: "evp error type" or
// "les error type", then the code right-justified in 5 columns.
std::string line_error_type(const std::string& what, std::int32_t info);

// Writes one line (the text and a newline) to standard output at once.  A
// write that fails (a full disk, a closed descriptor) does not stop the run:
// the first failure's cause is kept for stdout_error.
void put_line(const std::string& line);

// The cause (an errno value) of the first write to standard output that
// failed, 0 while none has; flushes standard output first.
int stdout_error();

}  // namespace oxlip
