// Split of the green and blue closure pairs: made again, or taken apart at
// the midpoints of their parent, whose unrefined parts get new pairs.
#include "common/arrays.hpp"
#include "mesh/refine.hpp"

namespace oxlip::refine {

namespace {

// A green pair t, t+1 of the parent (P, Q, R) with R-P bisected at m3.
struct Green {
  i32 p, q, r, m3;
  i32 epq, eqr;  // parent edges
  i32 epm, erm;  // halves P-m3 and R-m3
  i32 g;
};

Green read_green(const Tables& w, i32 t) {
  Green s;
  s.epq = w.te(t, 1);
  s.epm = w.te(t, 3);
  s.eqr = w.te(t + 1, 1);
  s.erm = w.te(t + 1, 2);
  s.p = w.en(s.epm, 1);
  s.r = w.en(s.erm, 1);
  s.m3 = w.en(s.erm, 2);
  s.q = w.en(s.epq, 1) == s.p ? w.en(s.epq, 2) : w.en(s.epq, 1);
  s.g = w.tf(t, 2);
  return s;
}

// A blue pair t, t+1 of the parent (P, Q, R) with Q-R bisected at m2 and
// R-P at m3; the corner at R is not part of it.
struct Blue {
  i32 p, q, m2, m3;
  i32 epq;  // parent edge
  i32 epm;  // half P-m3
  i32 eqm;  // half Q-m2
  i32 emm;  // inner edge m2-m3
  i32 g;
};

Blue read_blue(const Tables& w, i32 t) {
  Blue s;
  s.epq = w.te(t, 1);
  s.epm = w.te(t, 3);
  s.eqm = w.te(t + 1, 1);
  s.emm = w.te(t + 1, 2);
  s.p = w.en(s.epm, 1);
  s.m3 = w.en(s.epm, 2);
  s.q = w.en(s.eqm, 1);
  s.m2 = w.en(s.eqm, 2);
  s.g = w.tf(t, 2);
  return s;
}

// A piece of a red split whose side e = (x, y) is an old edge, refined, and
// whose apex a is a new midpoint joined to y and x by the new edges ya and
// xa: the green pair on the midpoint h of e, cut by the temporary edge a-h:
// (y-a, a-h, y-h) kind 1 and (x-a, x-h, a-h) kind 3.
void green_piece(Tables& w, i32 e, i32 x, i32 y, i32 a, i32 ya, i32 xa, i32 g) {
  const i32 th = w.temp_sorted(a, w.mid(e));
  w.tri(ya, th, w.half(e, y), 1, g);
  w.tri(xa, w.half(e, x), th, 3, g);
}

// What a piece appends: one child, or one temporary edge and two children.
Growth grow_piece(const Tables& w, i32 e) {
  return w.refined(e) ? Growth{1, 2} : Growth{0, 1};
}

void add(Growth& n, const Growth& c) {
  n.edges += c.edges;
  n.tris += c.tris;
}

// Corner at R of a green parent: side R-m3, apex m2, inner edge m3-m2.
void green_corner_r(Tables& w, const Green& s, i32 m2, i32 i32m, i32 rm2) {
  if (!w.refined(s.erm))
    w.tri(w.fresh(s.erm), i32m, rm2, 0, s.g + 1);
  else
    green_piece(w, s.erm, s.r, s.m3, m2, i32m, rm2, s.g + 1);
}

// Corner at P (green or blue parent): side P-m3, apex m1, inner edge m3-m1.
void corner_p(Tables& w, i32 epm, i32 p, i32 m3, i32 m1, i32 pm1, i32 i31, i32 g) {
  if (!w.refined(epm))
    w.tri(pm1, i31, w.fresh(epm), 0, g);
  else
    green_piece(w, epm, m3, p, m1, pm1, i31, g);
}

}  // namespace

Growth grow_green(const Tables& w, i32 t) {
  const Green s = read_green(w, t);
  const bool rpq = w.refined(s.epq), rqr = w.refined(s.eqr);
  if (!rpq && !rqr) return Growth{1, 2};
  Growth n = rpq && rqr ? Growth{3, 2} : Growth{2, 2};
  if (rqr) add(n, grow_piece(w, s.erm));
  if (rpq) add(n, grow_piece(w, s.epm));
  return n;
}

Growth grow_blue(const Tables& w, i32 t) {
  const Blue s = read_blue(w, t);
  if (!w.refined(s.epq)) return Growth{1, 2};
  Growth n{2, 0};
  add(n, grow_piece(w, s.emm));
  add(n, grow_piece(w, s.eqm));
  add(n, grow_piece(w, s.epm));
  return n;
}

void split_green(Tables& w, i32 t) {
  const Green s = read_green(w, t);
  const i32 g = s.g;
  const bool rpq = w.refined(s.epq), rqr = w.refined(s.eqr);

  if (!rpq && !rqr) {  // the pair again, with a fresh temporary edge
    const i32 tq = w.temp_sorted(s.q, s.m3);
    w.tri(w.fresh(s.epq), tq, w.fresh(s.epm), 1, g);
    w.tri(w.fresh(s.eqr), w.fresh(s.erm), tq, 3, g);
    return;
  }

  if (rqr && !rpq) {  // corner at R off, blue pair P, Q, R on the rest
    const i32 m2 = w.mid(s.eqr);
    const i32 i32m = w.inner(s.m3, m2);
    green_corner_r(w, s, m2, i32m, w.half(s.eqr, s.r));
    const i32 tq = w.temp_sorted(s.q, s.m3);
    w.tri(w.fresh(s.epq), tq, w.fresh(s.epm), 2, g);
    w.tri(w.half(s.eqr, s.q), i32m, tq, 3, g);
    return;
  }

  const i32 m1 = w.mid(s.epq);
  const i32 pm1 = w.half(s.epq, s.p);
  if (rpq && !rqr) {  // corner at P off, blue pair Q, R, P on the rest
    const i32 i31 = w.inner(s.m3, m1);
    corner_p(w, s.epm, s.p, s.m3, m1, pm1, i31, g + 1);
    const i32 tr = w.temp(s.r, m1);
    w.tri(w.fresh(s.eqr), tr, w.half(s.epq, s.q), 2, g);
    w.tri(w.fresh(s.erm), i31, tr, 3, g);
    return;
  }

  // Both parent edges refined: red split with the existing m3.
  const i32 m2 = w.mid(s.eqr);
  const i32 i31 = w.inner(s.m3, m1);
  const i32 i12 = w.inner_sorted(m1, m2);
  const i32 i32m = w.inner(s.m3, m2);
  w.tri(w.half(s.eqr, s.q), i12, w.half(s.epq, s.q), 0, g + 1);
  w.tri(i12, i32m, i31, 0, g + 1);
  green_corner_r(w, s, m2, i32m, w.half(s.eqr, s.r));
  corner_p(w, s.epm, s.p, s.m3, m1, pm1, i31, g + 1);
}

void split_blue(Tables& w, i32 t) {
  const Blue s = read_blue(w, t);
  const i32 g = s.g;

  if (!w.refined(s.epq)) {  // the pair again
    const i32 tq = w.temp_sorted(s.q, s.m3);
    w.tri(w.fresh(s.epq), tq, w.fresh(s.epm), 2, g);
    w.tri(w.fresh(s.eqm), w.fresh(s.emm), tq, 3, g);
    return;
  }

  // P-Q refined: the quadrilateral P-Q-m2-m3 becomes the middle and the
  // corners at Q and P, each closed green when its outer side is refined.
  const i32 m1 = w.mid(s.epq);
  const i32 i31 = w.inner(s.m3, m1);
  const i32 i21 = w.inner(s.m2, m1);
  const i32 h = g + 1;
  // Middle: side m2-m3, apex m1.
  if (!w.refined(s.emm))
    w.tri(i21, w.fresh(s.emm), i31, 0, h);
  else
    green_piece(w, s.emm, s.m2, s.m3, m1, i31, i21, h);
  // Corner at Q: side Q-m2, apex m1.
  const i32 qm1 = w.half(s.epq, s.q);
  if (!w.refined(s.eqm))
    w.tri(w.fresh(s.eqm), i21, qm1, 0, h);
  else
    green_piece(w, s.eqm, s.q, s.m2, m1, i21, qm1, h);
  // Corner at P: side P-m3, apex m1.
  corner_p(w, s.epm, s.p, s.m3, m1, w.half(s.epq, s.p), i31, h);
}

}  // namespace oxlip::refine
