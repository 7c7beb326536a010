// A real as it reads back after being stored in a double.
//
// The 32-bit x86 program evaluates expressions on the x87 unit in extended
// precision and rounds to double only when a value goes to memory; the
// compiler may keep a value that the code stores in a variable or an array
// in a register, unrounded, and use it from there.  The computation rounds
// to double at every real that it stores in an array or a named variable,
// so a loop that keeps such a value in hand (a residual subtracted as a row
// is read, a result passed on without its store) passes it through
// `stored`, which forces the store and the reload there.  With SSE2 (the
// 64-bit program) every double operation already rounds to double, and
// `stored` is the value itself at no cost.
#pragma once

#include <cfloat>
#include <cmath>

namespace oxlip {

#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD != 0
inline double stored(double v) {
  volatile double s = v;
  return s;
}
#else
constexpr double stored(double v) { return v; }
#endif

// The type in which the build evaluates a real expression: double with
// SSE2, extended on x87.  A part of an expression that the code names (a
// sum shared by several expressions) is held in it, and so are the other
// parts of those expressions: they then keep the expression's precision
// wherever the compiler places them, spilled to memory included.
using wide = std::double_t;

}  // namespace oxlip
