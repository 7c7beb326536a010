// The connected parts of a mesh that hold no Dirichlet node: the constants
// on each of them span the null space of the stiffness on the free nodes.
#include "common/arrays.hpp"
#include "common/stop.hpp"
#include "operators/operators.hpp"

namespace oxlip {

namespace {

// The root of node i, with every node on the way made to point at it.
i32 root_of(const Vec<i32>& up, i32 i) {
  i32 r = i;
  while (up(r) != r) r = up(r);
  while (up(i) != r) {
    const i32 next = up(i);
    up(i) = r;
    i = next;
  }
  return r;
}

}  // namespace

i32 natural_components(const i32& n, const i32* node1, const i32* node2, const i32& ne,
                       const i32* dirlist, const i32& ndir, i32* label) {
  Scratch<i32> parent;
  obtain_scratch("natural_components", {{"nodes", n}}, [&] { parent.reset(extent(n)); });
  const Vec<i32> up = parent.vec(), lab(label);
  const Vec<const i32> e1(node1), e2(node2), dl(dirlist);
  for (i32 i = 1; i <= n; ++i) up(i) = i;
  for (i32 e = 1; e <= ne; ++e) {
    const i32 a = root_of(up, e1(e)), b = root_of(up, e2(e));
    // The smaller node stays the root, so that roots come in node order.
    if (a < b) up(b) = a;
    if (b < a) up(a) = b;
  }
  // A root's label: -1 while its part is unnumbered, 0 once a Dirichlet
  // node is found in it.
  for (i32 i = 1; i <= n; ++i) lab(i) = -1;
  for (i32 k = 1; k <= ndir; ++k) lab(root_of(up, dl(k))) = 0;
  i32 count = 0;
  for (i32 i = 1; i <= n; ++i) {
    const i32 r = root_of(up, i);
    if (r == i) {
      if (lab(i) == -1) lab(i) = ++count;
    } else {
      lab(i) = lab(r);  // the root is a smaller node, labelled before i
    }
  }
  return count;
}

void remove_part_means(const i32& n, const i32* rows, const i32* part, const i32& nparts,
                       const i32* size, double* sum, double* x) {
  const Vec<const i32> pt(part), sz(size);
  const Vec<double> mean(sum), v(x);
  auto row = [rows](i32 k) { return rows != nullptr ? rows[k - 1] : k; };
  for (i32 p = 1; p <= nparts; ++p) mean(p) = 0.0;
  for (i32 k = 1; k <= n; ++k) {
    const i32 i = row(k), p = pt(i);
    if (p > 0) mean(p) = mean(p) + v(i);
  }
  for (i32 p = 1; p <= nparts; ++p) mean(p) = mean(p) / static_cast<double>(sz(p));
  for (i32 k = 1; k <= n; ++k) {
    const i32 i = row(k), p = pt(i);
    if (p > 0) v(i) = v(i) - mean(p);
  }
}

}  // namespace oxlip
