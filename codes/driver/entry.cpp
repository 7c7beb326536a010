// Process entry of oxlip.
#include "common/memory.hpp"
#include "driver/driver.hpp"

int main() {
  // Before the first large allocation: scratch released by one call is
  // reused by the next without fresh page faults.
  oxlip::keep_freed_memory();
  return oxlip::mainprog();
}
