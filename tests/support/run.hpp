// Runs the real oxlip program in a temporary directory.
#pragma once

#include <string>
#include <vector>

namespace oxlip::testing {

struct RunResult {
  int status = -1;        // exit status, or -1 when the program did not exit normally
  std::string out, err;   // standard output and standard error
  bool has_output = false;
  std::string output;     // bytes of ./output, when it exists
};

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

 private:
  std::string path_;
};

// Runs oxlip in `dir` (which holds whatever input files the test wrote).
RunResult run_oxlip(const TempDir& dir);

// Writes ./input and ./domain (either may be null to leave it out) into a
// fresh directory and runs oxlip there.
RunResult run_oxlip(const char* input, const char* domain);

// The lines of a text (standard output, standard error), without their
// newlines.
std::vector<std::string> lines_of(const std::string& text);

// Contents of a file of the examples directory.
std::string example_file(const std::string& example, const std::string& name);

// Contents of a file of a reported case in tests/driver/cases; a test
// failure when there is none.
std::string case_file(const std::string& name, const std::string& file);

// True for the 32-bit program, which runs under an emulator here.
bool emulated();

}  // namespace oxlip::testing
