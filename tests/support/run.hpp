// Runs the real oxlip program in a temporary directory.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace oxlip::testing {

struct RunResult {
  int status = -1;        // exit status, or -1 when the program did not exit normally
  std::string out, err;   // standard output and standard error
  bool has_output = false;
  std::string output;     // bytes of ./output, when it exists
};

// The bytes of the file `path` (empty when it cannot be read).
std::string read_file(const std::string& path);

// The names of the entries of the directory `path`, sorted, without "." and "..".
std::vector<std::string> dir_names(const std::string& path);

// A fresh temporary directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  void write(const std::string& name, const std::string& content) const;
  bool exists(const std::string& name) const;
  std::string read(const std::string& name) const;
  std::vector<std::string> names() const { return dir_names(path_); }

 private:
  std::string path_;
};

// A cap on the bytes of every file that a run writes (RLIMIT_FSIZE), with
// SIGXFSZ ignored, or with `default_action` at its default action, which
// ends a process at the write past the cap unless it keeps the signal off
// (as under a shell's ulimit -f).  A negative cap is none.
struct FileSizeCap {
  long long bytes = -1;
  bool default_action = false;
};

// The user id (and group id of the same number) that a run takes before
// the program starts; -1 keeps the test's own.
constexpr int kSameUser = -1;
constexpr int kNobody = 65534;

// Runs oxlip in `dir` (which holds whatever input files the test wrote).
RunResult run_oxlip(const TempDir& dir, FileSizeCap cap = {}, int user = kSameUser);

// Starts oxlip in the directory `path` with its standard output and error
// going to the files `out` and `err` (opened with the test's own user id),
// and returns at once with its process id (-1 when it could not be started).
pid_t start_oxlip(const std::string& path, const std::string& out, const std::string& err,
                  FileSizeCap cap = {}, int user = kSameUser);

// Writes ./input and ./domain (either may be null to leave it out) into a
// fresh directory and runs oxlip there.
RunResult run_oxlip(const char* input, const char* domain);

// The lines of a text (standard output, standard error), without their
// newlines.
std::vector<std::string> lines_of(const std::string& text);

// Whether `text` is `count` times one or more blanks and a number of two
// decimals (digits, the point, two digits): the time columns of the table.
bool blank_led_times(const std::string& text, int count);

// Contents of a file of the examples directory.
std::string example_file(const std::string& example, const std::string& name);

// Contents of a file of a reported case in tests/driver/cases; a test
// failure when there is none.
std::string case_file(const std::string& name, const std::string& file);

// True for the 32-bit program, which runs under an emulator here.
bool emulated();

}  // namespace oxlip::testing
