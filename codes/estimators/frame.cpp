#include "estimators/frame.hpp"

#include "common/stored.hpp"

namespace oxlip::frame {

namespace {

// Marks the three edges of triangle t.
void mark_all_three(const Mat<const i32>& triedge, i32 t, const Mat<i32>& edflag) {
  edflag(triedge(t, 1), 2) = 1;
  edflag(triedge(t, 2), 2) = 1;
  edflag(triedge(t, 3), 2) = 1;
}

}  // namespace

i32 dirichlet_edges(const Mat<const i32>& edflag, i32 nedge, const Vec<i32>& diredge) {
  i32 n = 0;
  for (i32 e = 1; e <= nedge; ++e) {
    if (edflag(e, 1) > 0) diredge(++n) = e;
  }
  return n;
}

double threshold(const Mat<const double>& eta, i32 nitems, i32 nsel, double theta) {
  double emax = 0.0, esum = 0.0;
  for (i32 k = 1; k <= nsel; ++k) {
    for (i32 i = 1; i <= nitems; ++i) {
      const double v = eta(i, k);
      // The running sum is a real of its own, rounded as stored at every
      // item (common/stored.hpp), not carried in a register.
      esum = stored(esum + v);
      if (v > emax) emax = v;
    }
  }
  // The count is formed in integers; 64 bits keep it exact for any capacity.
  const std::int64_t count = static_cast<std::int64_t>(nsel) * static_cast<std::int64_t>(nitems);
  if (count <= 0) return 0.0;
  return stored((1.0 - theta) * esum / static_cast<double>(count) + emax * theta);
}

void mark_triangles(const Mat<const double>& eta, i32 ntri, i32 nsel, double tau,
                    const Mat<const i32>& triedge, const Mat<i32>& edflag, const Vec<i32>& trmark) {
  for (i32 t = 1; t <= ntri; ++t) trmark(t) = exceeds(eta, t, nsel, tau) ? 1 : 0;
  for (i32 t = 1; t <= ntri; ++t) {
    if (trmark(t) == 1) mark_all_three(triedge, t, edflag);
  }
}

void mark_edges(const Mat<const double>& eta, i32 nedge, i32 nsel, double tau,
                const Mat<i32>& edflag) {
  for (i32 e = 1; e <= nedge; ++e) edflag(e, 2) = exceeds(eta, e, nsel, tau) ? 1 : 0;
}

void closure_sweep(const Mat<const i32>& triedge, i32 ntri, const Mat<i32>& edflag,
                   const Vec<i32>& clflag) {
  for (i32 t = 1; t <= ntri; ++t) {
    const i32 s = edflag(triedge(t, 1), 2) + edflag(triedge(t, 2), 2) + edflag(triedge(t, 3), 2);
    clflag(t) = s > 0 ? 1 : 0;
  }
  for (i32 t = 1; t <= ntri; ++t) {
    if (clflag(t) == 1) mark_all_three(triedge, t, edflag);
  }
}

}  // namespace oxlip::frame
