// ./domain: its blocks, the curve table, its failures and the values it may
// not hold.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "driver/state.hpp"
#include "support/files.hpp"
#include "support/run.hpp"

namespace oxlip::testing {
namespace {

// Reads `domain` in a temporary directory with the capacities of nmax.
void load(DriverState& s, const std::string& domain, i32 nmax = 50) {
  s.nmax = nmax;
  s.maxedge = 3 * nmax;
  s.maxtri = 2 * nmax;
  s.nev = 1;
  s.maxlev = 1;
  s.nblock = 1;
  s.ldsub = 1;
  s.stknmax = 6 * nmax;
  s.stkemax = 18 * nmax;
  allocate_work(s);
  TempDir dir;
  dir.write("domain", domain);
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  read_domain(s);
  ASSERT_EQ(chdir(old), 0);
}

// The fan square with its curve block replaced by these numbers and circles.
std::vector<std::string> with_curves(const std::vector<int>& ids) {
  auto r = fan_square_records();
  std::vector<std::string> out(r.begin(), r.begin() + 16);
  out[4] = i10(static_cast<long long>(ids.size()));
  for (int id : ids) out.push_back(i10(id));
  for (std::size_t k = 0; k < ids.size(); ++k)
    out.push_back(e25(ids[k]) + e25(10.0 * (k + 1)) + e25(0.5 + k));
  out.insert(out.end(), r.begin() + 18, r.end());
  return out;
}

TEST(DomainFile, ReadsEveryBlock) {
  DriverState s;
  load(s, join_records(fan_square_records()));
  EXPECT_EQ(s.nnode, 5);
  EXPECT_EQ(s.nedge, 8);
  EXPECT_EQ(s.ntri, 4);
  EXPECT_EQ(s.nfree, 1);
  EXPECT_EQ(s.ncurve, 1);
  EXPECT_EQ(s.curve0, 1);
  EXPECT_EQ(s.nslot, 1);
  EXPECT_EQ(s.xnode(2), 1.0);
  EXPECT_EQ(s.ynode(5), 0.5);
  EXPECT_EQ(s.freelist(1), 5);
  EXPECT_EQ(s.edgenode_m()(8, 1), 4);
  EXPECT_EQ(s.edgenode_m()(8, 2), 5);
  EXPECT_EQ(s.edflag_m()(4, 1), 1);
  EXPECT_EQ(s.edflag_m()(5, 1), 0);
  EXPECT_EQ(s.triedge_m()(4, 1), 5);
  EXPECT_EQ(s.triedge_m()(4, 3), 8);
  EXPECT_EQ(s.trflag_m()(3, 2), 1);
}

TEST(DomainFile, CurveTableSpansFirstToLastNumber) {
  DriverState s;
  load(s, join_records(with_curves({-3, 2, 5})));
  EXPECT_EQ(s.curve0, -3);
  EXPECT_EQ(s.nslot, 9);
  const Mat<double> c = s.curve_m();
  for (i32 row = 1; row <= 9; ++row) {
    const int k = row == 1 ? 0 : row == 6 ? 1 : row == 9 ? 2 : -1;
    if (k < 0) {
      for (i32 col = 1; col <= 3; ++col) EXPECT_EQ(c(row, col), 0.0) << row;
    } else {
      EXPECT_EQ(c(row, 2), 10.0 * (k + 1)) << row;
      EXPECT_EQ(c(row, 3), 0.5 + k) << row;
    }
  }
}

TEST(DomainFile, CurveListedTwiceKeepsItsLaterRecord) {
  DriverState s;
  load(s, join_records(with_curves({2, 2})));
  EXPECT_EQ(s.curve0, 2);
  EXPECT_EQ(s.nslot, 1);
  EXPECT_EQ(s.curve_m()(1, 2), 20.0);
  EXPECT_EQ(s.curve_m()(1, 3), 1.5);
}

TEST(DomainFile, FieldFormsOfItsRecords) {
  auto r = fan_square_records();
  // Coordinates that keep the square's fan a mesh: x(2) = 1.5 stretches it,
  // x(4) = 15e-15 leaves node 4 next to where it was.
  r[6] = "1.5";                              // x(2) with a point
  r[8] = "15";                               // x(4): fifteen implied decimals
  r[18] = "         1    2     99999 x";  // 2 in columns 11-15; from column 21 on ignored
  DriverState s;
  load(s, join_records(r));
  EXPECT_EQ(s.xnode(2), 1.5);
  EXPECT_DOUBLE_EQ(s.xnode(4), 15e-15);
  EXPECT_EQ(s.edgenode_m()(1, 1), 1);
  EXPECT_EQ(s.edgenode_m()(1, 2), 2);
}

// A record is read up to the columns of its fields (75 for a circle) and
// the rest of its line skipped: a comment of 10^7 characters after the
// circle, and lines that end in a carriage return, read as the plain file.
TEST(DomainFile, LinesAreReadUpToTheirFieldColumns) {
  auto plain = fan_square_records();
  plain[17] = e25(0.25) + e25(0.5) + e25(0.75);
  auto long_comment = plain;
  long_comment[17] += std::string(10000000, 'x');
  auto crlf = plain;
  for (auto& rec : crlf) rec += "\r";
  DriverState want;
  load(want, join_records(plain));
  for (const auto* recs : {&long_comment, &crlf}) {
    DriverState s;
    load(s, join_records(*recs));
    EXPECT_EQ(s.ntri, want.ntri);
    for (i32 c = 1; c <= 3; ++c) EXPECT_EQ(s.curve_m()(1, c), 0.25 * c) << c;
    for (i32 n = 1; n <= want.nnode; ++n) EXPECT_EQ(s.ynode(n), want.ynode(n)) << n;
    for (i32 e = 1; e <= want.nedge; ++e) {
      EXPECT_EQ(s.edgenode_m()(e, 2), want.edgenode_m()(e, 2)) << e;
      EXPECT_EQ(s.edflag_m()(e, 1), want.edflag_m()(e, 1)) << e;
    }
    for (i32 t = 1; t <= want.ntri; ++t) EXPECT_EQ(s.trflag_m()(t, 2), want.trflag_m()(t, 2)) << t;
  }
}

TEST(DomainFile, NoFreeNodeRecordWhenNfreeIsZero) {
  auto r = fan_square_records();
  r[3] = i10(0);
  r.erase(r.begin() + 15);  // the free-node record: the curve number follows at once
  DriverState s;
  load(s, join_records(r));
  EXPECT_EQ(s.nfree, 0);
  EXPECT_EQ(s.curve0, 1);
}

// A circle written as one integer (centre (0, 0), radius 0 from the blanks)
// right after the curve numbers is no sign of a free node more.
TEST(DomainFile, CircleOfOneIntegerFieldAfterTheCurveNumbers) {
  auto r = fan_square_records();
  r[17] = i10(0);
  DriverState s;
  load(s, join_records(r));
  EXPECT_EQ(s.nfree, 1);
  EXPECT_EQ(s.curve_m()(1, 3), 0.0);
  EXPECT_EQ(s.edgenode_m()(1, 2), 2);
}

const std::string kInput = InputParams().text();

TEST(DomainFile, EndInsideEdgeFlagsStopsAfterTheStartLine) {
  auto r = fan_square_records();
  r.resize(30);  // three of the eight edge-flag records
  const RunResult res = run_oxlip(kInput.c_str(), join_records(r).c_str());
  EXPECT_EQ(res.status, 2);
  EXPECT_EQ(res.out, " program started\n");
  EXPECT_EQ(res.err, "oxlip: ./domain: end of file at record 31\n");
}

TEST(DomainFile, ValuesOutsideTheDataModelAreRejected) {
  struct Case {
    int record;  // 1-based record to replace
    std::string text;
    std::string err;
  };
  // InputParams() has nmax = 200: maxedge = 600, maxtri = 400.
  const Case cases[] = {
      {1, i10(-1), "record 1: nnode = -1 must be at least 0"},
      {1, i10(201), "record 1: nnode = 201 exceeds nmax = 200"},
      {2, i10(601), "record 2: nedge = 601 exceeds maxedge = 600"},
      {3, i10(401), "record 3: ntri = 401 exceeds maxtri = 400"},
      {3, i10(-4), "record 3: ntri = -4 must be at least 0"},
      {4, i10(6), "record 4: nfree = 6 exceeds nnode = 5"},
      {5, i10(0), "record 5: ncurve = 0 must be at least 1"},
      {16, i10(6), "record 16: free node 6 lies outside 1..5"},
      {16, i10(0), "record 16: free node 0 lies outside 1..5"},
      {19, i10(2) + i10(1), "record 19: edge 1: nodes 2, 1 are not distinct with the smaller first"},
      {19, i10(2) + i10(2), "record 19: edge 1: nodes 2, 2 are not distinct with the smaller first"},
      {20, i10(2) + i10(6), "record 20: edge 2: node 6 lies outside 1..5"},
      {20, i10(0) + i10(3), "record 20: edge 2: node 0 lies outside 1..5"},
      {27, i10(2) + i10(0),
       "record 27: edge 1: boundary curve 2 lies outside the curve numbers 1 to 1"},
      {27, i10(-7) + i10(0),
       "record 27: edge 1: boundary curve -7 lies outside the curve numbers 1 to 1"},
      {28, i10(1) + i10(2), "record 28: edge 2: refinement mark 2 is neither 0 nor 1"},
      {28, i10(1) + i10(-1), "record 28: edge 2: refinement mark -1 is neither 0 nor 1"},
      {35, i10(5) + i10(1) + i10(9), "record 35: triangle 1: edge 9 lies outside 1..8"},
      {36, i10(0) + i10(2) + i10(7), "record 36: triangle 2: edge 0 lies outside 1..8"},
      {39, i10(4) + i10(1), "record 39: triangle 1: kind 4 lies outside 0..3"},
      {39, i10(-1) + i10(1), "record 39: triangle 1: kind -1 lies outside 0..3"},
      {39, i10(1) + i10(1), "record 40: triangle 2: kind 0 follows a first of a pair, which needs kind 3"},
      {42, i10(2) + i10(1), "record 42: triangle 4: a first of a pair is the last triangle"},
      {28, i10(-1) + i10(0),
       "record 36: triangle 2: edge 2 is a temporary edge outside the joint of a closure pair"},
      // The centre node moved below the side 1-2: the triangle on that side
      // turns over and lies on the same side of 2-5 as its neighbour.
      {15, e25(-0.5),
       "record 36: triangle 2 lies on the same side of its edge 6 (nodes 2-5) as triangle 1: one "
       "of the two is turned over"},
      // Node 1 moved beyond node 2: both triangles at node 1 turn over.
      {6, e25(1.5),
       "record 36: triangle 2 lies on the same side of its edge 6 (nodes 2-5) as triangle 1: one "
       "of the two is turned over"},
  };
  for (const auto& c : cases) {
    auto r = fan_square_records();
    r[static_cast<std::size_t>(c.record - 1)] = c.text;
    const RunResult res = run_oxlip(kInput.c_str(), join_records(r).c_str());
    EXPECT_EQ(res.status, 2) << c.err;
    EXPECT_EQ(res.out, " program started\n") << c.err;
    EXPECT_EQ(res.err, "oxlip: ./domain: " + c.err + "\n");
  }
}

// The fan square's nodes with edges, markers, triangles and free nodes of a
// test's choosing, to make meshes that no vertex-triple builder can; one
// curve record, number 2 or `curve`, whose circle nothing bisects.  With one free node
// and eight edges the records are those of fan_square_records: 16 free
// node, 19-26 edges, 27-34 edge flags, 35-38 triangles.
struct FanMesh {
  std::vector<std::array<int, 2>> edges = {{1, 2}, {2, 3}, {3, 4}, {1, 4},
                                           {1, 5}, {2, 5}, {3, 5}, {4, 5}};
  std::vector<int> markers = {1, 1, 1, 1, 0, 0, 0, 0};
  std::vector<std::array<int, 3>> tris = {{5, 1, 6}, {6, 2, 7}, {7, 3, 8}, {5, 4, 8}};
  std::vector<int> free = {5};
  int curve = 2;

  std::string text() const {
    auto count = [](std::size_t n) { return i10(static_cast<long long>(n)); };
    std::vector<std::string> r = {i10(5), count(edges.size()), count(tris.size()),
                                  count(free.size()), i10(1)};
    for (double x : {0.0, 1.0, 1.0, 0.0, 0.5}) r.push_back(e25(x));
    for (double y : {0.0, 0.0, 1.0, 1.0, 0.5}) r.push_back(e25(y));
    for (int n : free) r.push_back(i10(n));
    r.push_back(i10(curve));
    r.push_back(e25(0.5) + e25(0.5) + e25(1));
    for (const auto& e : edges) r.push_back(i10(e[0]) + i10(e[1]));
    for (int m : markers) r.push_back(i10(m) + i10(0));
    for (const auto& t : tris) r.push_back(i10(t[0]) + i10(t[1]) + i10(t[2]));
    for (std::size_t t = 0; t < tris.size(); ++t) r.push_back(i10(0) + i10(1));
    return join_records(r);
  }
};

template <class Change>
FanMesh fan_with(Change change) {
  FanMesh m;
  change(m);
  return m;
}

// The meshes of three reported runs that ended with status 0 and wrong
// values: an edge in no triangle (the square's fan with its fourth triangle
// left out), a triangle given as edges 1-3, 2-3, 1-3, and a corner on two
// Dirichlet edges listed free.  Each is named before any computation.
TEST(MalformedMesh, ReportedCasesStopBeforeTheCoarseLevel) {
  struct Case {
    const char* name;
    std::string err;
  };
  const Case cases[] = {
      {"orphan-edge", "record 30: edge 8 (nodes 1-4) lies in no triangle"},
      {"open-triangle",
       "record 48: triangle 1: edges 3 (nodes 1-3), 2 (nodes 2-3) and 3 (nodes 1-3) do not close "
       "into a triangle: the third does not join nodes 1 and 2, the other ends of the first two"},
      {"dirichlet-node-free",
       "record 16: free node 1 lies on the Dirichlet edge 1 (nodes 1-2, marker 1): a node of a "
       "Dirichlet edge is held at 0, not free"},
  };
  for (const auto& c : cases) {
    const RunResult r =
        run_oxlip(case_file(c.name, "input").c_str(), case_file(c.name, "domain").c_str());
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.out, " program started\n") << c.name;
    EXPECT_EQ(r.err, "oxlip: ./domain: " + c.err + "\n");
    EXPECT_FALSE(r.has_output) << c.name;
  }
}

TEST(MalformedMesh, EachRuleNamesTheFirstRecordThatBreaksIt) {
  struct Case {
    const char* what;
    FanMesh mesh;
    std::string err;
  };
  const Case cases[] = {
      {"third edge elsewhere", fan_with([](FanMesh& m) { m.tris[0] = {5, 1, 7}; }),
       "record 35: triangle 1: edges 5 (nodes 1-5), 1 (nodes 1-2) and 7 (nodes 3-5) do not close "
       "into a triangle: the third does not join nodes 5 and 2, the other ends of the first two"},
      {"third edge repeats the first", fan_with([](FanMesh& m) { m.tris[3] = {5, 4, 5}; }),
       "record 38: triangle 4: edges 5 (nodes 1-5), 4 (nodes 1-4) and 5 (nodes 1-5) do not close "
       "into a triangle: the third does not join nodes 5 and 4, the other ends of the first two"},
      {"first two the same", fan_with([](FanMesh& m) { m.tris[1] = {6, 6, 7}; }),
       "record 36: triangle 2: edges 6 (nodes 2-5), 6 (nodes 2-5) and 7 (nodes 3-5) do not close "
       "into a triangle: the first two join the same two nodes"},
      {"first two apart", fan_with([](FanMesh& m) { m.tris[2] = {7, 1, 8}; }),
       "record 37: triangle 3: edges 7 (nodes 3-5), 1 (nodes 1-2) and 8 (nodes 4-5) do not close "
       "into a triangle: the first two share no node"},
      // Triangle 2 on a second copy of the diagonal 2-5: each copy lies in
      // one triangle, and the mesh is cut along it.
      {"duplicate edge", fan_with([](FanMesh& m) {
         m.edges.push_back({2, 5});
         m.markers.push_back(0);
         m.tris[1] = {9, 2, 7};
       }),
       "record 27: edge 9 (nodes 2-5) joins the same two nodes as edge 6"},
      {"edge in no triangle", fan_with([](FanMesh& m) {
         m.edges.push_back({1, 3});
         m.markers.push_back(0);
       }),
       "record 27: edge 9 (nodes 1-3) lies in no triangle"},
      {"edge in three triangles",
       fan_with([](FanMesh& m) { m.tris.push_back({6, 5, 1}); }),  // triangle 1 again
       "record 23: edge 5 (nodes 1-5) lies in 3 triangles, 1, 4 and 5; an edge lies in one or "
       "two"},
      {"edge in four triangles", fan_with([](FanMesh& m) {
         m.tris.push_back({6, 5, 1});  // triangle 1 again
         m.tris.push_back({8, 4, 5});  // triangle 4 again
       }),
       "record 23: edge 5 (nodes 1-5) lies in 4 triangles, 1, 4, 5 and 1 more; an edge lies in "
       "one or two"},
      // Node 3 is free in the second free-node record, on the straight
      // Dirichlet edges 2 and 3.
      {"free node on a straight Dirichlet edge", fan_with([](FanMesh& m) { m.free = {3, 5}; }),
       "record 16: free node 3 lies on the Dirichlet edge 2 (nodes 2-3, marker 1): a node of a "
       "Dirichlet edge is held at 0, not free"},
      {"free node on a Dirichlet curve", fan_with([](FanMesh& m) {
         m.markers = {0, 0, 2, 0, 0, 0, 0, 0};
         m.free = {2, 4, 5};
       }),
       "record 17: free node 4 lies on the Dirichlet edge 3 (nodes 3-4, marker 2): a node of a "
       "Dirichlet edge is held at 0, not free"},
  };
  for (const auto& c : cases) {
    const RunResult r = run_oxlip(kInput.c_str(), c.mesh.text().c_str());
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_EQ(r.out, " program started\n") << c.what;
    EXPECT_EQ(r.err, "oxlip: ./domain: " + c.err + "\n");
  }
}

// What the checks must let through: a triangle's edges in any order that
// closes (either turn), and free nodes on natural edges, straight or
// curved, and on an edge of marker 0 at the boundary.
TEST(MalformedMesh, ClosedTrianglesAndNaturalNodesPass) {
  std::vector<FanMesh> meshes;
  const std::array<int, 3> first = {5, 1, 6};
  std::array<int, 3> order = {0, 1, 2};
  do {
    meshes.push_back(fan_with([&](FanMesh& m) {
      m.tris[0] = {first[order[0]], first[order[1]], first[order[2]]};
    }));
  } while (std::next_permutation(order.begin(), order.end()));
  meshes.push_back(fan_with([](FanMesh& m) {
    m.markers = {1, 0, -2, 0, 0, 0, 0, 0};
    m.free = {3, 4, 5};
    m.curve = -2;
  }));
  for (std::size_t k = 0; k < meshes.size(); ++k) {
    DriverState s;
    load(s, meshes[k].text());
    EXPECT_EQ(s.ntri, 4) << k;
    EXPECT_EQ(s.nfree, static_cast<i32>(meshes[k].free.size())) << k;
  }
}

// A free-node count below the length of its list is named at its own
// record, not at the later record where the shifted blocks stop the reading.
TEST(DomainFile, FreeNodeCountBelowItsListIsNamedAtItsRecord) {
  // The fan square (free node 5 in record 16), and a 4 x 4 grid with the
  // four free nodes 6, 7, 10, 11 (records 38 to 41) and two curves.
  std::vector<std::pair<double, double>> grid;
  std::vector<std::array<int, 3>> tris;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) grid.push_back({i, j});
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      const int a = 4 * j + i + 1;
      tris.push_back({a, a + 1, a + 5});
      tris.push_back({a, a + 4, a + 5});
    }
  const auto boundary = [](int a, int b) {
    const auto side = [](int n) { return (n - 1) % 4 == 0 || n % 4 == 0 || n <= 4 || n >= 13; };
    return side(a) && side(b) && (b - a == 1 || b - a == 4) ? 1 : 0;
  };
  const auto grid_records =
      domain_records(grid, tris, boundary, {{2, 0, 0, 0}, {3, 5, 5, 1}});
  struct Case {
    std::vector<std::string> records;
    int nfree;
    std::string err;
  };
  const Case cases[] = {
      {fan_square_records(), 0,
       "record 4: nfree = 0 is too small: the free-node list goes on for 1 more record, to "
       "record 16, before the curve numbers"},
      {grid_records, 3,
       "record 4: nfree = 3 is too small: the free-node list goes on for 1 more record, to "
       "record 41, before the curve numbers"},
      {grid_records, 1,
       "record 4: nfree = 1 is too small: the free-node list goes on for 3 more records, to "
       "record 41, before the curve numbers"},
  };
  for (const auto& c : cases) {
    auto r = c.records;
    r[3] = i10(c.nfree);
    const RunResult res = run_oxlip(kInput.c_str(), join_records(r).c_str());
    EXPECT_EQ(res.status, 2) << c.err;
    EXPECT_EQ(res.err, "oxlip: ./domain: " + c.err + "\n");
  }
  // The grid as it is reads to its end.
  DriverState s;
  load(s, join_records(grid_records));
  EXPECT_EQ(s.nfree, 4);
  EXPECT_EQ(s.freelist(4), 11);
  EXPECT_EQ(s.ncurve, 2);
}

TEST(DomainFile, CurveNumbersMustSpanFirstToLast) {
  struct Case {
    std::vector<int> ids;
    std::string err;
  };
  const Case cases[] = {
      {{5, 2}, "record 18: last curve number 2 is below the first 5"},
      {{2, 9, 5}, "record 18: curve number 9 lies outside the first 2 and the last 5"},
      {{-2147483647, 2147483647}, "record 18: curve numbers span more than the integer range"},
  };
  for (const auto& c : cases) {
    const RunResult res =
        run_oxlip(kInput.c_str(), join_records(with_curves(c.ids)).c_str());
    EXPECT_EQ(res.status, 2) << c.err;
    EXPECT_EQ(res.err, "oxlip: ./domain: " + c.err + "\n");
  }
}

// Standard error without the address sanitizer's warning of an allocation
// that it refused.
std::string without_refusals(const std::string& err) {
  std::string kept;
  for (std::size_t at = 0; at < err.size();) {
    std::size_t end = err.find('\n', at);
    end = end == std::string::npos ? err.size() : end + 1;
    const std::string line = err.substr(at, end - at);
    if (line.find("AddressSanitizer failed to allocate") == std::string::npos) kept += line;
    at = end;
  }
  return kept;
}

TEST(DomainFile, CurveTableTooLargeForMemoryNamesTheFile) {
  const RunResult res =
      run_oxlip(kInput.c_str(), join_records(with_curves({2, 2000000000})).c_str());
  EXPECT_EQ(res.status, 2);
  EXPECT_EQ(res.out, " program started\n");
  EXPECT_EQ(without_refusals(res.err),
            "oxlip: ./domain: record 18: not enough memory for the curve table of curve numbers 2 "
            "to 2000000000 (1999999999 rows)\n");
  EXPECT_FALSE(res.has_output);
}

// Edge 1 of the fan square lies on curve 3, between the listed curves 2 and
// 5 but not listed itself.  With nev = 1 the file's mesh is the coarse mesh
// and nothing is bisected; with nev = 2 the first uniform refinement would
// bisect edge 1.
TEST(DomainFile, UnlistedCurveInRangeStopsOnlyWhenItsEdgeIsBisected) {
  struct Case {
    long long nev;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {1, 0, ""},
      {2, 2,
       "oxlip: ./domain: edge 1 (nodes 1-2) of the mesh being refined lies on curve 3, which "
       "has no circle (no curve record, or a record of three zeros), and is to be bisected\n"},
  };
  auto r = with_curves({2, 5});
  r[28] = i10(3) + i10(0);  // record 29, edge 1: Dirichlet edge on curve 3
  for (const auto& c : cases) {
    InputParams p;
    p.nev = c.nev;
    const RunResult res = run_oxlip(p.text().c_str(), join_records(r).c_str());
    EXPECT_EQ(res.status, c.status) << c.nev << res.err;
    EXPECT_EQ(res.err, c.err);
    EXPECT_EQ(res.has_output, c.status == 0) << c.nev;
    if (c.status != 0) {
      EXPECT_EQ(res.out, " program started\n");
    }
  }
}

}  // namespace
}  // namespace oxlip::testing
