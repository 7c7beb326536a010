/*
 * Ends the process in each early-stop case. Each end passes its status through exit_status, which
 * checks standard output first. The stop routines flush standard output before writing to standard
 * error, so the two streams appear in order. A capacity stop points to an ./input parameter or
 * gives fixed advice.
 */
#include "stop.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "format.hpp"

namespace oxlip {

int exit_status(int status) {
  const int err = stdout_error();
  if (err == 0) return status;
  std::fprintf(stderr, "oxlip: standard output: write failed: %s\n", std::strerror(err));
  // Example: a run ending with 0 or 4 after a failed write exits with 2; a fatal stop keeps 1.
  return status == kExitNormal || status == kExitCount ? kExitFile : status;
}

void fatal_stop() {
  std::exit(exit_status(kExitFatal));
}

void count_stop() {
  std::exit(exit_status(kExitCount));
}

void file_error(const std::string& file, const std::string& cause) {
  stdout_error();  // flushes standard output before the lines on standard error
  std::fprintf(stderr, "oxlip: %s: %s\n", file.c_str(), cause.c_str());
  std::exit(exit_status(kExitFile));
}

void capacity_stop(const std::string& capacity, const std::string& need,
                   const std::string& param) {
  capacity_stop_fixed(capacity, need, "raise " + param + " in ./input");
}

void capacity_stop_fixed(const std::string& capacity, const std::string& need,
                         const std::string& advice) {
  stdout_error();  // flushes standard output before the lines on standard error
  std::fprintf(stderr, "oxlip: capacity %s exceeded (%s); %s\n", capacity.c_str(), need.c_str(),
               advice.c_str());
  std::exit(exit_status(kExitCapacity));
}

void scratch_stop(const char* routine, std::initializer_list<Size> sizes) {
  std::string list;
  for (const Size& z : sizes)
    list += (list.empty() ? "" : ", ") + std::string(z.name) + " = " + std::to_string(z.value);
  stdout_error();  // flushes standard output before the lines on standard error
  std::fprintf(stderr,
               "oxlip: not enough memory for the scratch arrays of %s (%s); lower nmax in ./input\n",
               routine, list.c_str());
  std::exit(exit_status(kExitFile));
}

}  // namespace oxlip
