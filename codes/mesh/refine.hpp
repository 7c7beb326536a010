// Shared state of one refinement: the old tables, the new tables being
// built beside them, and the small helpers of the triangle pass.
#pragma once

#include <cstdint>

#include "common/arrays.hpp"

namespace oxlip::refine {

// Rows of new edges and new triangles that a split will append.
struct Growth {
  std::int64_t edges = 0;
  std::int64_t tris = 0;
};

struct Tables {
  // Old tables (after the edge pass, column 1 of ef holds the new edge numbers).
  Mat<i32> en, ef, te, tf;
  // New tables.
  Mat<i32> wedge, wedflag, wtriedge, wtrflag;
  i32 nwedge = 0;  // rows of the new edge table
  i32 nwtri = 0;   // rows of the new triangle table

  // Old edge e is bisected by this call.
  bool refined(i32 e) const { return ef(e, 2) != 0; }
  // New number of old edge e: its row, or its first half.
  i32 fresh(i32 e) const { return ef(e, 1); }
  // Midpoint of the bisected old edge e.
  i32 mid(i32 e) const { return wedge(ef(e, 1), 2); }
  // Half of the bisected edge e that holds its end v.
  i32 half(i32 e, i32 v) const { return v == en(e, 1) ? ef(e, 1) : ef(e, 1) + 1; }

  // Appends the edge (a, b) as given.
  i32 edge(i32 a, i32 b, i32 marker) {
    ++nwedge;
    wedge(nwedge, 1) = a;
    wedge(nwedge, 2) = b;
    wedflag(nwedge, 1) = marker;
    return nwedge;
  }
  // Temporary edge from an old node to a new midpoint (the larger).
  i32 temp(i32 a, i32 b) { return edge(a, b, -1); }
  // Temporary edge whose ends come in either order: the smaller first.
  // Besides two new midpoints, this is Q-m3 of a pair made from a pair:
  // Q is the apex of a green closure, itself a midpoint, and may be
  // numbered above m3.
  i32 temp_sorted(i32 a, i32 b) { return a < b ? edge(a, b, -1) : edge(b, a, -1); }
  // Inner edge from an old node to a new midpoint.
  i32 inner(i32 a, i32 b) { return edge(a, b, 0); }
  // Inner edge between two midpoints: the smaller first.
  i32 inner_sorted(i32 a, i32 b) { return a < b ? edge(a, b, 0) : edge(b, a, 0); }

  void tri(i32 e1, i32 e2, i32 e3, i32 kind, i32 gen) {
    ++nwtri;
    wtriedge(nwtri, 1) = e1;
    wtriedge(nwtri, 2) = e2;
    wtriedge(nwtri, 3) = e3;
    wtrflag(nwtri, 1) = kind;
    wtrflag(nwtri, 2) = gen;
  }
};

// Marking modes.
void mark_every_edge(Tables& w, i32 nedge);
void mark_closure(Tables& w, i32 ntri, i32 nlev);
void mark_pairs_red(Tables& w, i32 ntri);

// What the split of regular triangle t, or of the pair at t, t+1, appends.
Growth grow_regular(const Tables& w, i32 t);
Growth grow_green(const Tables& w, i32 t);
Growth grow_blue(const Tables& w, i32 t);

// The splits themselves.
void split_regular(Tables& w, i32 t);
void split_green(Tables& w, i32 t);
void split_blue(Tables& w, i32 t);

}  // namespace oxlip::refine
