#include "stop.hpp"

#include <cstdio>
#include <cstdlib>

namespace oxlip {

void fatal_stop() {
  std::fflush(stdout);
  std::exit(kExitFatal);
}

void count_stop() {
  std::fflush(stdout);
  std::exit(kExitCount);
}

void file_error(const std::string& file, const std::string& cause) {
  std::fflush(stdout);
  std::fprintf(stderr, "oxlip: %s: %s\n", file.c_str(), cause.c_str());
  std::exit(kExitFile);
}

void capacity_stop(const std::string& capacity, const std::string& need,
                   const std::string& param) {
  capacity_stop_fixed(capacity, need, "raise " + param + " in ./input");
}

void capacity_stop_fixed(const std::string& capacity, const std::string& need,
                         const std::string& advice) {
  std::fflush(stdout);
  std::fprintf(stderr, "oxlip: capacity %s exceeded (%s); %s\n", capacity.c_str(), need.c_str(),
               advice.c_str());
  std::exit(kExitCapacity);
}

void scratch_stop(const char* routine, std::initializer_list<Size> sizes) {
  std::string list;
  for (const Size& z : sizes)
    list += (list.empty() ? "" : ", ") + std::string(z.name) + " = " + std::to_string(z.value);
  std::fflush(stdout);
  std::fprintf(stderr,
               "oxlip: not enough memory for the scratch arrays of %s (%s); lower nmax in ./input\n",
               routine, list.c_str());
  std::exit(kExitFile);
}

}  // namespace oxlip
