// Check of the edge table: the smaller node first in every row.
#include "common/arrays.hpp"
#include "common/format.hpp"
#include "mesh/mesh.hpp"

namespace oxlip {

void ept(const std::int32_t* edgenode, const std::int32_t& maxedge, const std::int32_t& nedge) {
  const Mat<const i32> en(edgenode, maxedge);
  bool bad = false;
  for (i32 e = 1; e <= nedge; ++e) {
    const i32 ab[2] = {en(e, 1), en(e, 2)};
    if (ab[0] > ab[1]) {
      put_line(free_ints(ab, 2));
      bad = true;
    }
  }
  if (!bad) put_line(free_text("all edges checked"));
}

}  // namespace oxlip
