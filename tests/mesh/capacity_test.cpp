// A refinement that would not fit stops the run before it writes out of
// bounds; one that fits exactly goes through.  Scratch that cannot be
// obtained stops the run naming the routine.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "common/stop.hpp"
#include "mesh/tight.hpp"
#include "mesh/triangle.hpp"
#include "support/meshes.hpp"

namespace oxlip::testing {
namespace {

struct CapCase {
  const char* name;
  // A factory rather than a mesh, because each test refines its own fresh copy and must start from
  // the same marked state as SetUp did.
  std::function<Mesh()> start;  // the mesh before the call, marks set
  i32 mode;
};
// Gives Google Test the case name to print when a case fails.
void PrintTo(const CapCase& c, std::ostream* os) { *os << c.name; }

// Takes the mesh by value, sets column 2 of the edge flags to 1 on each listed edge as its
// refinement mark, and returns the marked copy.
Mesh marked(Mesh m, std::initializer_list<i32> edges) {
  for (i32 e : edges) m.ef()(e, 2) = 1;
  return m;
}

// Only edge 3 marked turns the triangle into a green pair on a mode 1 call; edges 2 and 3 marked
// give a blue pair.
Mesh green() { return marked(triangle(1), {3}); }
Mesh blue() { return marked(triangle(1), {2, 3}); }
Mesh refined(Mesh m, i32 mode, i32 nlev) {
  m.refine(mode, nlev);
  return m;
}

// The closed cases first make a pair, then mark one edge of it before the mode 1 call being
// measured.
const CapCase kCapCases[] = {
    {"SquareMode2", [] { return unit_square(64); }, 2},
    {"GreenPairMode2", [] { return refined(green(), 1, 2); }, 2},
    {"BluePairMode2", [] { return refined(blue(), 1, 2); }, 2},
    {"GreenPairCornerClosed", [] { return marked(refined(green(), 1, 2), {4}); }, 1},
    {"BluePairMiddleClosed", [] { return marked(refined(blue(), 1, 2), {6}); }, 1},
    {"GreenPairMode0", [] { return refined(green(), 1, 2); }, 0},
    {"DiskMode1", [] { return marked(disk(64), {1, 2, 5}); }, 1},
};

// SetUp refines with the capacities of the starting mesh, then keeps the resulting counts and mesh
// as the exact sizes and the reference for the tests.
class Capacity : public ::testing::TestWithParam<CapCase> {
 protected:
  // The counts of the refined mesh, from a refinement with room to spare.
  void SetUp() override {
    Mesh m = GetParam().start();
    // nlev 4 must match the level each test passes to Tight::refine, or the counts would not
    // describe the same refinement.
    m.refine(GetParam().mode, 4);
    nnode = m.nnode;
    nedge = m.nedge;
    ntri = m.ntri;
    big = std::make_unique<Mesh>(std::move(m));
  }
  i32 nnode = 0, nedge = 0, ntri = 0;
  std::unique_ptr<Mesh> big;
};

// Tight arrays sized exactly to nnode, nedge and ntri must still hold the refinement, and differs
// returns an empty string when its mesh matches the reference.
TEST_P(Capacity, ExactFitGoesThrough) {
  const Mesh m = GetParam().start();
  Tight t(m, nnode, nedge, ntri);
  t.refine(m, GetParam().mode, 4);
  EXPECT_EQ(t.differs(*big), "");
}

// Each short-by-one test expects exit code 3 and a message naming the exhausted capacity; the
// three messages all end by asking to raise nmax.
TEST_P(Capacity, OneNodeShortStopsNamingNmax) {
  const Mesh m = GetParam().start();
  EXPECT_EXIT(
      {
        Tight t(m, nnode - 1, nedge, ntri);
        t.refine(m, GetParam().mode, 4);
      },
      ::testing::ExitedWithCode(3), "capacity nmax exceeded.*raise nmax in ./input");
}

TEST_P(Capacity, OneEdgeShortStopsNamingMaxedge) {
  const Mesh m = GetParam().start();
  EXPECT_EXIT(
      {
        Tight t(m, nnode, nedge - 1, ntri);
        t.refine(m, GetParam().mode, 4);
      },
      ::testing::ExitedWithCode(3), "capacity maxedge exceeded.*raise nmax in ./input");
}

TEST_P(Capacity, OneTriangleShortStopsNamingMaxtri) {
  const Mesh m = GetParam().start();
  EXPECT_EXIT(
      {
        Tight t(m, nnode, nedge, ntri - 1);
        t.refine(m, GetParam().mode, 4);
      },
      ::testing::ExitedWithCode(3), "capacity maxtri exceeded.*raise nmax in ./input");
}

INSTANTIATE_TEST_SUITE_P(Cases, Capacity, ::testing::ValuesIn(kCapCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A Buf of PTRDIFF_MAX i32 elements cannot be allocated, so obtain_scratch must exit with code 2,
// naming the routine and each capacity in the order given.
TEST(Scratch, MemoryFailureNamesTheRoutineAndItsCapacities) {
  EXPECT_EXIT(obtain_scratch("ugs", {{"maxedge", 600}, {"maxtri", 400}},
                             [] { Buf<i32> b(PTRDIFF_MAX); }),
              ::testing::ExitedWithCode(2),
              "oxlip: not enough memory for the scratch arrays of ugs \\(maxedge = 600, "
              "maxtri = 400\\); lower nmax in \\./input");
}

}  // namespace
}  // namespace oxlip::testing
