// ./output of a run large enough that its records fill the writer's buffer
// several times over: every record stays framed and in its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/output.hpp"
#include "support/run.hpp"

namespace oxlip::testing {
namespace {

bool within(const std::vector<std::int32_t>& v, std::int32_t lo, std::int32_t hi) {
  return std::all_of(v.begin(), v.end(), [&](std::int32_t x) { return x >= lo && x <= hi; });
}

TEST(ResultFile, RecordsStayInPlaceAcrossManyBufferFills) {
  InputParams p;
  p.nstop = 30000;
  p.nmax = 90000;
  p.maxlev = 40;
  p.nev = 2;
  p.nsel = 1;
  p.isel = {1};
  p.theta = 0.0;
  p.iout = 4;
  p.nunif = 1;
  const RunResult r = run_oxlip(p.text().c_str(), example_file("lshape", "domain").c_str());
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  // Well beyond one buffer of a megabyte, and not a whole number of them.
  EXPECT_GT(r.output.size(), std::size_t{3} << 20);

  Output o;
  ASSERT_TRUE(read_output(r.output, 2, 1, 4, o));
  EXPECT_GE(o.nnode, p.nstop);
  EXPECT_EQ(o.ritz.size(), 2u);
  EXPECT_NEAR(o.ritz[0], 9.6397238440219, 1e-2);
  // Shifted bytes would show as indices outside their ranges or
  // coordinates outside the L-shape.
  EXPECT_TRUE(within(o.triedge, 1, o.nedge));
  EXPECT_TRUE(within(o.edgenode, 1, o.nnode));
  EXPECT_TRUE(within(o.dirlist, 1, o.nnode));
  EXPECT_TRUE(within(o.freelist, 1, o.nnode));
  EXPECT_TRUE(std::is_sorted(o.dirlist.begin(), o.dirlist.end()));
  EXPECT_TRUE(std::is_sorted(o.freelist.begin(), o.freelist.end()));
  const auto inside = [](double v) { return v >= -1.0 && v <= 1.0; };
  EXPECT_TRUE(std::all_of(o.xnode.begin(), o.xnode.end(), inside));
  EXPECT_TRUE(std::all_of(o.ynode.begin(), o.ynode.end(), inside));
  for (std::size_t e = 0; e < static_cast<std::size_t>(o.nedge); ++e)
    ASSERT_LT(o.edgenode[2 * e], o.edgenode[2 * e + 1]) << "edge " << e + 1;
}

}  // namespace
}  // namespace oxlip::testing
