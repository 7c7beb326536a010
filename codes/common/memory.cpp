#include "memory.hpp"

#include <climits>

#include <malloc.h>

namespace oxlip {

void keep_freed_memory() {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

}  // namespace oxlip
