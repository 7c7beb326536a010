// How the program's heap obtains and hands back memory.
#pragma once

#include <cstddef>

namespace oxlip {

// Tells the C library to keep freed memory for reuse: every block comes
// from the heap (none from a mapping of its own) and the heap is never
// trimmed, so scratch obtained and released on every call lands on pages
// that are already mapped instead of faulting fresh ones in each time.
// Fresh heap pages still come zeroed from the kernel, so calloc of a large
// array that was never used before does not clear it again.  Called first
// thing in the process, before any large allocation.
void keep_freed_memory();

// Heap block of `bytes` bytes (at least 1), zero-filled or not; null when
// memory is short.  The whole 2 MiB pages inside a block of 32 MiB or more
// are offered to the kernel for transparent huge pages before the block is
// first written: a run of millions of nodes then takes one page fault per
// 2 MiB instead of 512, which halves what its fresh memory costs.  Pages
// stay unmapped until first written either way, so unused capacity costs
// at most the rest of one huge page per array.
void* obtain_memory(std::size_t bytes, bool zero);

}  // namespace oxlip
