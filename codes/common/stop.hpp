// The ways a run ends early.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <new>
#include <string>

namespace oxlip {

// Exit status of each kind of early end.
enum ExitStatus : int {
  kExitNormal = 0,
  kExitFatal = 1,     // fatal numerical stop: no result was written
  kExitFile = 2,      // a file could not be opened, read or written, or holds bad values
  kExitCapacity = 3,  // a count would outgrow the capacity set by ./input
  kExitCount = 4,     // the final mesh has eigenvalues that the run did not return
};

// The status with which the run ends, given the status of how it ended:
// where a write to standard output failed, one line "oxlip: standard
// output: write failed: CAUSE" on standard error, and status 2 in place of
// 0 or 4 (a run that reached its end); an early stop keeps its status.
// Every end of the process goes through it.
int exit_status(int status);

// Ends the process after a fatal numerical stop, whose line is already printed.
[[noreturn]] void fatal_stop();

// Ends the process after a failed eigenvalue count, whose lines are
// already printed and after ./output is written; exit status 4.
[[noreturn]] void count_stop();

// Ends the process on a failed file operation or a bad value in a file:
// one line "oxlip: FILE: CAUSE" on standard error, exit status 2.
[[noreturn]] void file_error(const std::string& file, const std::string& cause);

// Ends the process when a count would outgrow its capacity: names the
// capacity, what needed it and the ./input parameter to raise; exit status 3.
[[noreturn]] void capacity_stop(const std::string& capacity, const std::string& need,
                                const std::string& param);
// As capacity_stop, for a capacity that no parameter raises: `advice` says
// what the user can change instead.
[[noreturn]] void capacity_stop_fixed(const std::string& capacity, const std::string& need,
                                      const std::string& advice);

// A capacity as a diagnostic names it: "maxedge = 600".
struct Size {
  const char* name;
  std::int64_t value;
};

// Ends the process when `routine` cannot obtain its scratch arrays: one line
// "oxlip: not enough memory for the scratch arrays of ROUTINE (SIZES); lower
// nmax in ./input" on standard error, exit status 2 as for the work arrays.
[[noreturn]] void scratch_stop(const char* routine, std::initializer_list<Size> sizes);

// Runs `obtain`, which obtains the scratch arrays of `routine`, sized from
// `sizes`; a memory failure there ends the run through scratch_stop.
template <class Obtain>
void obtain_scratch(const char* routine, std::initializer_list<Size> sizes, Obtain&& obtain) {
  try {
    obtain();
  } catch (const std::bad_alloc&) {
    scratch_stop(routine, sizes);
  }
}

}  // namespace oxlip
