// Check of the triangle table: the edges of a triangle name three nodes.
#include "common/arrays.hpp"
#include "common/format.hpp"
#include "mesh/mesh.hpp"

namespace oxlip {

void trt(const std::int32_t* triedge, const std::int32_t* edgenode, const std::int32_t& maxedge,
         const std::int32_t& maxtri, const std::int32_t& /*nedge*/, const std::int32_t& ntri) {
  const Mat<const i32> te(triedge, maxtri), en(edgenode, maxedge);
  bool bad = false;
  for (i32 t = 1; t <= ntri; ++t) {
    i32 slot[6];
    const Vec<i32> s(slot);
    i32 k = 0;
    for (i32 c = 1; c <= 3; ++c) {
      s(++k) = en(te(t, c), 1);
      s(++k) = en(te(t, c), 2);
    }
    // Distinct nodes to the front, in the order they first appear.
    i32 d = 1;
    for (i32 i = 2; i <= 6; ++i) {
      bool seen = false;
      for (i32 j = 1; j <= d; ++j) seen = seen || s(j) == s(i);
      if (!seen) s(++d) = s(i);
    }
    if (d != 3) {
      put_line(free_ints(slot, 6));
      bad = true;
    }
  }
  if (!bad) put_line(free_text("all triangles checked"));
}

}  // namespace oxlip
