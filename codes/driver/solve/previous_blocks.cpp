#include "driver/solve/previous_blocks.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "driver/solve/products.hpp"

namespace oxlip {

namespace {

// Exchanges previous blocks a and b, free rows and stamps.
void swap_previous_blocks(DriverState& s, i32 a, i32 b) {
  const Mat<double> pvec = s.pvec_m();
  for (i32 j = 1; j <= s.nev; ++j) {
    const i32 ja = (a - 1) * s.nev + j, jb = (b - 1) * s.nev + j;
    for (i32 p = 1; p <= s.nfree; ++p) {
      const i32 k = s.freelist(p);
      std::swap(pvec(k, ja), pvec(k, jb));
    }
  }
  std::swap(s.pstamp(a), s.pstamp(b));
}

}  // namespace

i32 keep_newest_previous(DriverState& s, i32 np0, i32 np) {
  if (np == np0 || np == 0) return 1;
  // The blocks in use, newest first; blocks never stored (stamp 0) last.
  const i32 nused = np0 / s.nev;
  std::array<i32, kLdat> order{};
  for (i32 b = 1; b <= nused; ++b) order[static_cast<std::size_t>(b - 1)] = b;
  std::stable_sort(order.begin(), order.begin() + nused,
                   [&s](i32 a, i32 b) { return s.pstamp(a) > s.pstamp(b); });
  // The np columns: the h newest blocks, the last of them (the oldest
  // kept) only in part when np is not a multiple of nev.
  const i32 h = (np + s.nev - 1) / s.nev;
  const i32 oldest = order[static_cast<std::size_t>(h - 1)];
  const auto first = order.begin(), last = order.begin() + h;
  const i32 lo = *std::min_element(first, last), hi = *std::max_element(first, last);
  if (hi - lo + 1 == h) {
    // They lie side by side: the part comes from an end of the run.
    if (np % s.nev == 0 || h == 1 || oldest == hi) return (lo - 1) * s.nev + 1;
    if (oldest == lo) return hi * s.nev - np + 1;
  }
  // Elsewhere they move into blocks 1..h, the oldest kept into block h so
  // that its first columns end the run; those already there stay.  at(t):
  // the block that stands at t now, by its place before.
  std::array<i32, kLdat> at{};
  for (i32 b = 1; b <= nused; ++b) at[static_cast<std::size_t>(b - 1)] = b;
  auto place = [&](i32 t, i32 from) {
    swap_previous_blocks(s, t, from);
    std::swap(at[static_cast<std::size_t>(t - 1)], at[static_cast<std::size_t>(from - 1)]);
  };
  auto where = [&](i32 b) {
    return static_cast<i32>(std::find(at.begin(), at.begin() + nused, b) - at.begin()) + 1;
  };
  auto kept = [&](i32 b) { return std::find(first, last, b) != last; };
  if (np % s.nev != 0 && where(oldest) != h) place(h, where(oldest));
  for (i32 t = 1, q = h + 1; t <= h; ++t) {
    if (kept(at[static_cast<std::size_t>(t - 1)])) continue;
    while (!kept(at[static_cast<std::size_t>(q - 1)])) ++q;
    place(t, q);
  }
  return 1;
}

// The U block goes in place of the oldest block (one never stored first)
// among those that the next update counts: with iprev 2 the nstore blocks
// carried from level to level, otherwise the blocks of this level's
// updates and the next free one.  Once the level's updates have filled the
// pool, the blocks after the oldest move up one place and the new one goes
// last, so that blocks stored in turn stand oldest first.  Its stamp is
// the number of this update's dense solve in the run.
void store_u_block(DriverState& s) {
  const i32 nb = s.nblock - 2;
  const i32 counted = s.iprev == 2 ? s.nstore : std::min(s.nit + 1, nb);
  i32 oldest = 1;
  for (i32 b = 2; b <= counted; ++b)
    if (s.pstamp(b) < s.pstamp(oldest)) oldest = b;
  const Mat<double> pvec = s.pvec_m(), rvec = s.rvec_m(), evec = s.evec_m();
  i32 dest = oldest;
  if (s.nit >= nb) {
    for (i32 b = oldest; b < nb; ++b) {
      for (i32 j = 1; j <= s.nev; ++j)
        copy_free_rows(s, pvec.col(b * s.nev + j), pvec.col((b - 1) * s.nev + j));
      s.pstamp(b) = s.pstamp(b + 1);
    }
    dest = nb;
  }
  s.pstamp(dest) = s.nstep + 1;
  for (i32 j = 1; j <= s.nev; ++j) {
    const i32 col = (dest - 1) * s.nev + j;
    for (i32 p = 1; p <= s.nfree; ++p) {
      const i32 k = s.freelist(p);
      pvec(k, col) = rvec(k, j);
      rvec(k, j) = evec(k, j);
    }
  }
}

}  // namespace oxlip
