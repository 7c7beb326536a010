/*
 * Adds the user and system CPU times that getrusage reports for the process, returned as float
 * seconds.
 */
#include "driver/cputime.hpp"

#include <sys/resource.h>

namespace oxlip {

float cputime() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  const double s = static_cast<double>(ru.ru_utime.tv_sec) + static_cast<double>(ru.ru_stime.tv_sec) +
                   1e-6 * static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
  return static_cast<float>(s);
}

}  // namespace oxlip
