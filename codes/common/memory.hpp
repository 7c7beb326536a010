// How the program's heap hands memory back.
#pragma once

namespace oxlip {

// Tells the C library to keep freed memory for reuse: every block comes
// from the heap (none from a mapping of its own) and the heap is never
// trimmed, so scratch obtained and released on every call lands on pages
// that are already mapped instead of faulting fresh ones in each time.
// Fresh heap pages still come zeroed from the kernel, so calloc of a large
// array that was never used before does not clear it again.  Called first
// thing in the process, before any large allocation.
void keep_freed_memory();

}  // namespace oxlip
