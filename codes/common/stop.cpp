#include "stop.hpp"

#include <cstdio>
#include <cstdlib>

namespace oxlip {

void fatal_stop() {
  std::fflush(stdout);
  std::exit(kExitFatal);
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

}  // namespace oxlip
