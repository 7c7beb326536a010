// Reading of ./domain, the initial triangulation.
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

#include "common/arrays.hpp"
#include "common/format.hpp"
#include "common/stop.hpp"
#include "driver/io/recfile.hpp"
#include "driver/state.hpp"
#include "mesh/mesh.hpp"

namespace oxlip {

namespace {

constexpr int kIw = 10;  // I10
constexpr int kEw = 25;  // E25.15
constexpr int kEd = 15;


// Reads one count of block 1 and checks it against its capacity.
i32 read_count(RecordFile& in, const char* name, i32 lo, i32 hi, const char* capname) {
  const i32 v = in.read_int();
  if (v < lo) in.reject(std::string(name) + " = " + str(v) + " must be at least " + str(lo));
  if (v > hi)
    in.reject(std::string(name) + " = " + str(v) + " exceeds " + capname + " = " + str(hi));
  return v;
}

// A free-node count below the length of its list shifts every later block,
// and the reading would stop at some later record for a reason that is not
// the fault.  Such a count shows right after the nfree free nodes: more
// records with an integer in columns 1-10 than the ncurve curve numbers,
// the extra ones going on with the free nodes in ascending order, and then
// exactly ncurve circle records (whose first field, a real with its point or
// exponent, reads as no integer).  It is named at its own record; otherwise
// the records are read again from where the curve numbers start.
void check_free_count(RecordFile& in, const DriverState& s) {
  RecordFile::Mark start;
  if (!in.mark(start)) return;
  i32 last = s.nfree >= 1 ? s.freelist(s.nfree) : 0;
  i32 run = 0;       // integer records from here
  i32 ascending = 0;  // how many of them go on with the free nodes
  bool more = false;
  i32 v = 0;
  while ((more = in.next_or_end()) && in.is_int_field(1, kIw, v)) {
    if (ascending == run && v > last && v <= s.nnode) {
      ++ascending;
      last = v;
    }
    ++run;
  }
  const i32 extra = run - s.ncurve;
  if (extra >= 1 && extra <= ascending) {
    i32 circles = more ? 1 : 0;
    while (circles <= s.ncurve && in.next_or_end() && !in.is_int_field(1, kIw, v)) ++circles;
    if (circles == s.ncurve)
      in.reject_at(4, "nfree = " + str(s.nfree) + " is too small: the free-node list goes on " +
                          "for " + str(extra) + " more record" + (extra == 1 ? "" : "s") +
                          ", to record " + str(start.record + extra) +
                          ", before the curve numbers");
  }
  in.rewind(start);
}

// The first record of the blocks that the whole-mesh checks name.
struct Blocks {
  i32 free = 0, edges = 0, tris = 0;  // blocks 4, 7 and 9
};

std::string edge_text(const Mat<i32>& en, i32 e) {
  return str(e) + " (nodes " + str(en(e, 1)) + "-" + str(en(e, 2)) + ")";
}

// No two edges join the same two nodes.  The edges are grouped by their
// smaller node (a counting pass); going through group a, last(p) is the
// edge seen last that ends at node p, one of group a when its smaller node
// is a.  Names the lowest-numbered edge that repeats an earlier one.
void check_edges_distinct(const RecordFile& in, const DriverState& s, const Blocks& b) {
  const Mat<i32> en = s.edgenode_m();
  Buf<i32> start_b, order_b, last_b;
  obtain_scratch("the ./domain checks", {{"nnode", s.nnode}, {"nedge", s.nedge}}, [&] {
    start_b.reset(static_cast<std::int64_t>(s.nnode) + 1);
    order_b.reset(s.nedge);
    last_b.reset(s.nnode);
  });
  const Vec<i32> start = start_b.vec(), order = order_b.vec(), last = last_b.vec();
  // start(a + 1) counts the edges of smaller node a, then becomes where
  // group a + 1 starts; order lists the edges group by group, ascending.
  for (i32 e = 1; e <= s.nedge; ++e) ++start(en(e, 1) + 1);
  start(1) = 1;
  for (i32 a = 1; a <= s.nnode; ++a) start(a + 1) += start(a);
  for (i32 e = 1; e <= s.nedge; ++e) {
    const i32 a = en(e, 1);
    order(start(a)) = e;
    ++start(a);
  }
  // start(a) is now where group a + 1 starts.
  i32 repeat = 0, earlier = 0;
  for (i32 a = 1, k = 1; a <= s.nnode; ++a)
    for (; k < start(a); ++k) {
      const i32 e = order(k), p = en(e, 2), f = last(p);
      if (f != 0 && en(f, 1) == a && (repeat == 0 || e < repeat)) {
        repeat = e;
        earlier = f;
      }
      last(p) = e;
    }
  if (repeat != 0)
    in.reject_at(b.edges + repeat - 1, "edge " + edge_text(en, repeat) +
                                           " joins the same two nodes as edge " + str(earlier));
}

// Edges 1 and 2 of every triangle share one node and edge 3 joins their
// other two ends: three distinct nodes, as every routine that derives the
// vertices from the edges takes for granted.
void check_triangles_close(const RecordFile& in, const DriverState& s, const Blocks& b) {
  const Mat<i32> en = s.edgenode_m(), te = s.triedge_m();
  for (i32 t = 1; t <= s.ntri; ++t) {
    const i32 e1 = te(t, 1), e2 = te(t, 2), e3 = te(t, 3);
    const i32 a1 = en(e1, 1), b1 = en(e1, 2), a2 = en(e2, 1), b2 = en(e2, 2);
    std::string why;
    if (a1 == a2 && b1 == b2) {
      why = "the first two join the same two nodes";
    } else if (a1 != a2 && a1 != b2 && b1 != a2 && b1 != b2) {
      why = "the first two share no node";
    } else {
      // The ends that edges 1 and 2 do not share.
      const i32 p = a1 == a2 || a1 == b2 ? b1 : a1;
      const i32 q = a2 == a1 || a2 == b1 ? b2 : a2;
      if (en(e3, 1) != std::min(p, q) || en(e3, 2) != std::max(p, q))
        why = "the third does not join nodes " + str(p) + " and " + str(q) +
              ", the other ends of the first two";
    }
    if (!why.empty())
      in.reject_at(b.tris + t - 1, "triangle " + str(t) + ": edges " + edge_text(en, e1) + ", " +
                                       edge_text(en, e2) + " and " + edge_text(en, e3) +
                                       " do not close into a triangle: " + why);
  }
}

// Every edge is a side of one or two triangles.  Names the first edge that
// is not, with the first three triangles of an edge in more.
void check_edge_uses(const RecordFile& in, const DriverState& s, const Blocks& b) {
  const Mat<i32> en = s.edgenode_m(), te = s.triedge_m();
  Buf<i32> uses_b;
  obtain_scratch("the ./domain checks", {{"nedge", s.nedge}}, [&] { uses_b.reset(s.nedge); });
  const Vec<i32> uses = uses_b.vec();
  for (i32 t = 1; t <= s.ntri; ++t)
    for (i32 c = 1; c <= 3; ++c) ++uses(te(t, c));
  for (i32 e = 1; e <= s.nedge; ++e) {
    if (uses(e) == 0)
      in.reject_at(b.edges + e - 1, "edge " + edge_text(en, e) + " lies in no triangle");
    if (uses(e) <= 2) continue;
    i32 first[3] = {0, 0, 0}, listed = 0;
    for (i32 t = 1; t <= s.ntri && listed < 3; ++t)
      if (te(t, 1) == e || te(t, 2) == e || te(t, 3) == e) first[listed++] = t;
    const std::string tris =
        uses(e) == 3 ? str(first[0]) + ", " + str(first[1]) + " and " + str(first[2])
                     : str(first[0]) + ", " + str(first[1]) + ", " + str(first[2]) + " and " +
                           str(uses(e) - 3) + " more";
    in.reject_at(b.edges + e - 1, "edge " + edge_text(en, e) + " lies in " + str(uses(e)) +
                                      " triangles, " + tris + "; an edge lies in one or two");
  }
}

// No node of a Dirichlet edge (marker 1, or M >= 2) is listed free: such a
// node is held at 0.
void check_free_nodes(const RecordFile& in, const DriverState& s, const Blocks& b) {
  const Mat<i32> en = s.edgenode_m(), ef = s.edflag_m();
  Buf<i32> held_b;  // per node the first Dirichlet edge at it, 0 for none
  obtain_scratch("the ./domain checks", {{"nnode", s.nnode}}, [&] { held_b.reset(s.nnode); });
  const Vec<i32> held = held_b.vec();
  for (i32 e = s.nedge; e >= 1; --e)
    if (ef(e, 1) >= 1) held(en(e, 1)) = held(en(e, 2)) = e;
  for (i32 k = 1; k <= s.nfree; ++k) {
    const i32 n = s.freelist(k), e = held(n);
    if (e != 0)
      in.reject_at(b.free + k - 1, "free node " + str(n) + " lies on the Dirichlet edge " +
                                       str(e) + " (nodes " + str(en(e, 1)) + "-" +
                                       str(en(e, 2)) + ", marker " + str(ef(e, 1)) +
                                       "): a node of a Dirichlet edge is held at 0, not free");
  }
}

// The checks of the mesh as a whole, once every block is read; each names
// the record of the first fault it finds.
void check_mesh(const RecordFile& in, const DriverState& s, const Blocks& b) {
  check_edges_distinct(in, s, b);
  check_triangles_close(in, s, b);
  check_edge_uses(in, s, b);
  check_free_nodes(in, s, b);

  const Mat<i32> en = s.edgenode_m(), ef = s.edflag_m(), te = s.triedge_m(), tf = s.trflag_m();
  // A temporary edge (marker -1) is the edge that joins the two triangles of
  // a closure pair: edge 2 of the first, edge 3 of the second, and no other.
  for (i32 t = 1; t <= s.ntri; ++t) {
    const i32 kind = tf(t, 1);
    for (i32 c = 1; c <= 3; ++c) {
      const bool joint = ((kind == 1 || kind == 2) && c == 2) || (kind == 3 && c == 3);
      if (ef(te(t, c), 1) == -1 && !joint)
        in.reject_at(b.tris + t - 1,
                     "triangle " + str(t) + ": edge " + str(te(t, c)) +
                         " is a temporary edge outside the joint of a closure pair");
    }
  }

  // No triangle turned over: the two triangles of an interior edge lie on
  // opposite sides of it, or the mesh covers some of the plane twice.
  i32 fold = 0, tri1 = 0, tri2 = 0;
  trturn(s.triedge.data(), s.edgenode.data(), s.xnode.data(), s.ynode.data(), s.maxedge, s.maxtri,
         s.nedge, s.ntri, fold, tri1, tri2);
  if (fold != 0)
    in.reject_at(b.tris + tri2 - 1,
                 "triangle " + str(tri2) + " lies on the same side of its edge " +
                     edge_text(en, fold) + " as triangle " + str(tri1) +
                     ": one of the two is turned over");
}

}  // namespace

void read_domain(DriverState& s) {
  // The widest record is a circle: three E25.15 fields, columns 1-75.
  RecordFile in("./domain", 3 * kEw);

  // Block 1: the counts.
  s.nnode = read_count(in, "nnode", 0, s.nmax, "nmax");
  s.nedge = read_count(in, "nedge", 0, s.maxedge, "maxedge");
  s.ntri = read_count(in, "ntri", 0, s.maxtri, "maxtri");
  s.nfree = read_count(in, "nfree", 0, s.nnode, "nnode");
  s.ncurve = read_count(in, "ncurve", 1, INT32_MAX, "the integer range");

  // Blocks 2 and 3: coordinates.
  Vec<double> x = s.xnode.vec(), y = s.ynode.vec();
  for (i32 n = 1; n <= s.nnode; ++n) x(n) = in.read_real(kEw, kEd);
  for (i32 n = 1; n <= s.nnode; ++n) y(n) = in.read_real(kEw, kEd);

  Blocks blocks;
  blocks.free = in.record() + 1;

  // Block 4: free nodes, ascending, each once.
  Vec<i32> fl = s.freelist.vec();
  for (i32 k = 1; k <= s.nfree; ++k) {
    fl(k) = in.read_int();
    if (fl(k) < 1 || fl(k) > s.nnode)
      in.reject("free node " + str(fl(k)) + " lies outside 1.." + str(s.nnode));
    if (k > 1 && fl(k) <= fl(k - 1))
      in.reject("free node " + str(fl(k)) + " does not follow " + str(fl(k - 1)) +
                " in ascending order");
  }

  check_free_count(in, s);

  // Block 5: curve numbers, the first the smallest and the last the largest.
  try {
    s.curveid.reset(s.ncurve);
  } catch (const std::bad_alloc&) {
    in.reject_at(5, "not enough memory for the ncurve = " + str(s.ncurve) + " curve numbers");
  }
  Vec<i32> cid = s.curveid.vec();
  const i32 rec5 = in.record() + 1;
  for (i32 k = 1; k <= s.ncurve; ++k) cid(k) = in.read_int();
  const std::int64_t nslot = static_cast<std::int64_t>(cid(s.ncurve)) - cid(1) + 1;
  if (nslot < 1)
    in.reject_at(rec5 + s.ncurve - 1, "last curve number " + str(cid(s.ncurve)) +
                                          " is below the first " + str(cid(1)));
  if (nslot > INT32_MAX)
    in.reject_at(rec5 + s.ncurve - 1, "curve numbers span more than the integer range");
  for (i32 k = 1; k <= s.ncurve; ++k)
    if (cid(k) < cid(1) || cid(k) > cid(s.ncurve))
      in.reject_at(rec5 + k - 1, "curve number " + str(cid(k)) + " lies outside the first " +
                                     str(cid(1)) + " and the last " + str(cid(s.ncurve)));
  s.curve0 = cid(1);
  s.nslot = static_cast<i32>(nslot);

  // Block 6: one circle per curve record; a number listed twice keeps its later record.
  // The table has a row for every number from the first to the last.
  try {
    s.curve.reset(extent(s.nslot, 3));
  } catch (const std::bad_alloc&) {
    in.reject_at(rec5 + s.ncurve - 1, "not enough memory for the curve table of curve numbers " +
                                          str(cid(1)) + " to " + str(cid(s.ncurve)) + " (" +
                                          str(s.nslot) + " rows)");
  }
  Mat<double> curve = s.curve_m();
  for (i32 k = 1; k <= s.ncurve; ++k) {
    in.next();
    const i32 row = cid(k) - s.curve0 + 1;
    for (i32 c = 1; c <= 3; ++c) curve(row, c) = in.real_field(c, kEw, kEd);
  }
  const i32 curve1 = cid(s.ncurve);

  // Block 7: edges, smaller node first.
  Mat<i32> en = s.edgenode_m();
  blocks.edges = in.record() + 1;
  for (i32 e = 1; e <= s.nedge; ++e) {
    in.next();
    const i32 a = in.int_field(1, kIw), b = in.int_field(2, kIw);
    for (i32 v : {a, b})
      if (v < 1 || v > s.nnode)
        in.reject("edge " + str(e) + ": node " + str(v) + " lies outside 1.." + str(s.nnode));
    if (a >= b)
      in.reject("edge " + str(e) + ": nodes " + str(a) + ", " + str(b) +
                " are not distinct with the smaller first");
    en(e, 1) = a;
    en(e, 2) = b;
  }

  // Block 8: boundary markers and refinement marks.
  Mat<i32> ef = s.edflag_m();
  for (i32 e = 1; e <= s.nedge; ++e) {
    in.next();
    const i32 marker = in.int_field(1, kIw), mark = in.int_field(2, kIw);
    // A curve number between the first and the last has its row even when
    // it is not listed; ugs stops if an edge on such a curve is bisected.
    if ((marker >= 2 || marker <= -2) && (marker < s.curve0 || marker > curve1))
      in.reject("edge " + str(e) + ": boundary curve " + str(marker) +
                " lies outside the curve numbers " + str(s.curve0) + " to " + str(curve1));
    if (mark != 0 && mark != 1)
      in.reject("edge " + str(e) + ": refinement mark " + str(mark) + " is neither 0 nor 1");
    ef(e, 1) = marker;
    ef(e, 2) = mark;
  }

  // Block 9: triangles as three edge numbers.
  Mat<i32> te = s.triedge_m();
  blocks.tris = in.record() + 1;
  for (i32 t = 1; t <= s.ntri; ++t) {
    in.next();
    for (i32 c = 1; c <= 3; ++c) {
      te(t, c) = in.int_field(c, kIw);
      if (te(t, c) < 1 || te(t, c) > s.nedge)
        in.reject("triangle " + str(t) + ": edge " + str(te(t, c)) + " lies outside 1.." +
                  str(s.nedge));
    }
  }

  // Block 10: kinds and generations; a first of a pair is followed by its second.
  Mat<i32> tf = s.trflag_m();
  for (i32 t = 1; t <= s.ntri; ++t) {
    in.next();
    tf(t, 1) = in.int_field(1, kIw);
    tf(t, 2) = in.int_field(2, kIw);
    if (tf(t, 1) < 0 || tf(t, 1) > 3)
      in.reject("triangle " + str(t) + ": kind " + str(tf(t, 1)) + " lies outside 0..3");
    if (t > 1 && (tf(t - 1, 1) == 1 || tf(t - 1, 1) == 2) && tf(t, 1) != 3)
      in.reject("triangle " + str(t) + ": kind " + str(tf(t, 1)) +
                " follows a first of a pair, which needs kind 3");
  }
  if (s.ntri >= 1 && (tf(s.ntri, 1) == 1 || tf(s.ntri, 1) == 2))
    in.reject("triangle " + str(s.ntri) + ": a first of a pair is the last triangle");

  in.close();
  check_mesh(in, s, blocks);
}

}  // namespace oxlip
