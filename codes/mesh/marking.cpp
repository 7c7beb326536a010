// Completion of the refinement marks before an edge pass.
#include "common/arrays.hpp"
#include "common/stop.hpp"
#include "mesh/refine.hpp"

namespace oxlip::refine {

void mark_every_edge(Tables& w, i32 nedge) {
  for (i32 e = 1; e <= nedge; ++e) w.ef(e, 2) = 1;
}

// One closure pass over the pairs, finest generation first: a marked edge
// inside a pair marks the parent edge that the pair's split needs.
void mark_closure(Tables& w, i32 ntri, i32 nlev) {
  if (ntri <= 0) return;
  Buf<i32> gencount_b, genstart_b;
  Scratch<i32> genrank_b, genorder_b;  // written before read
  obtain_scratch("ugs", {{"nlev", nlev}, {"ntri", ntri}}, [&] {
    gencount_b.reset(nlev);
    genstart_b.reset(nlev);
    genrank_b.reset(ntri);
    genorder_b.reset(ntri);
  });
  Vec<i32> gencount = gencount_b.vec(), genstart = genstart_b.vec();
  Vec<i32> genrank = genrank_b.vec(), genorder = genorder_b.vec();

  // Counting sort by generation, ascending, ties by triangle number.
  for (i32 t = 1; t <= ntri; ++t) ++gencount(w.tf(t, 2));
  for (i32 g = 2; g <= nlev; ++g) genstart(g) = genstart(g - 1) + gencount(g - 1);
  for (i32 t = 1; t <= ntri; ++t) {
    const i32 g = w.tf(t, 2);
    genrank(t) = ++genstart(g);
  }
  // Reversed: descending generation, ties by descending triangle number.
  for (i32 t = 1; t <= ntri; ++t) genorder(ntri + 1 - genrank(t)) = t;

  for (i32 l = 1; l <= ntri; ++l) {
    const i32 t = genorder(l);
    switch (w.tf(t, 1)) {
      case 1:  // green: a marked half marks the parent edge of its triangle
        if (w.refined(w.te(t + 1, 2))) w.ef(w.te(t + 1, 1), 2) = 1;
        if (w.refined(w.te(t, 3))) w.ef(w.te(t, 1), 2) = 1;
        break;
      case 2:  // blue: any marked edge but the temporary one marks P-Q
        if (w.refined(w.te(t + 1, 1)) || w.refined(w.te(t, 3)) || w.refined(w.te(t + 1, 2)))
          w.ef(w.te(t, 1), 2) = 1;
        break;
      default:
        break;
    }
  }
}

// Marks every parent edge of every pair, so that each pair is split red.
void mark_pairs_red(Tables& w, i32 ntri) {
  for (i32 t = 1; t <= ntri; ++t) {
    switch (w.tf(t, 1)) {
      case 1:
        w.ef(w.te(t, 1), 2) = 1;
        w.ef(w.te(t + 1, 1), 2) = 1;
        break;
      case 2:
        w.ef(w.te(t, 1), 2) = 1;
        break;
      default:
        break;
    }
  }
}

}  // namespace oxlip::refine
