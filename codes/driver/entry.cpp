// Process entry of oxlip.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "common/memory.hpp"
#include "common/stop.hpp"
#include "driver/driver.hpp"

namespace {

// A standard stream that the run was started without (closed) gets
// /dev/null, open the wrong way round so that its writes fail and are
// reported: no file that the run opens can take its place and receive the
// lines meant for it.
void hold_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int got = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (got >= 0 && got != fd) ::close(got);
  }
}

}  // namespace

int main() {
  hold_standard_streams();
  // A write past a file-size limit fails with "File too large", which the
  // run reports for ./output and standard output alike, in place of
  // SIGXFSZ ending the run in the middle of a write.
  std::signal(SIGXFSZ, SIG_IGN);
  // Before the first large allocation: scratch released by one call is
  // reused by the next without fresh page faults.
  oxlip::keep_freed_memory();
  return oxlip::exit_status(oxlip::mainprog());
}
