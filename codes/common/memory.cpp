#include "memory.hpp"

#include <climits>
#include <cstdint>
#include <cstdlib>

#include <malloc.h>
#include <sys/mman.h>

namespace oxlip {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Smaller blocks keep small pages: the last huge page of an array's used
// part is resident in full, up to 2 MiB more per array, which blocks of a
// few megabytes (a run of some 1e5 nodes) would pay for with a large share
// of their memory and gain little.
constexpr std::size_t kHugeMin = std::size_t{32} << 20;

// Marks the whole huge pages inside [p, p + bytes) for transparent huge
// pages; a kernel without them refuses and nothing changes.
void advise_huge(void* p, std::size_t bytes) {
  const std::uintptr_t lo = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t first = (lo + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (lo + bytes) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

void keep_freed_memory() {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

void* obtain_memory(std::size_t bytes, bool zero) {
  if (bytes == 0) bytes = 1;
  // calloc writes only memory that the heap reuses, which is mapped already;
  // fresh memory it leaves untouched for the advice to take effect.
  void* p = zero ? std::calloc(bytes, 1) : std::malloc(bytes);
  if (p != nullptr && bytes >= kHugeMin) advise_huge(p, bytes);
  return p;
}

}  // namespace oxlip
