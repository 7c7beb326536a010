// Sequential writer of the binary result file: records framed by their
// byte length before and after.
//
// The records go to a temporary file beside the result, which replaces the
// result only once it is complete: written, flushed to the disk, renamed
// into place and the rename flushed with its directory.  A failed write (a
// full disk), a crash of the machine or a run killed while it writes leaves
// the previous result whole.  Every failure, and SIGINT, SIGTERM or SIGHUP
// while the temporary file exists, removes it before the run ends.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace oxlip {

// Called before every write to the temporary file; a test sets it to act
// at that moment.
extern void (*record_write_hook)();

// Removes a registered file when SIGINT, SIGTERM or SIGHUP arrives, then
// ends the process by that signal as it would have ended without the
// handler.  A signal that the process ignores stays ignored; the handlers
// live as long as the object.
class SignalCleanup {
 public:
  SignalCleanup();
  ~SignalCleanup();
  SignalCleanup(const SignalCleanup&) = delete;
  SignalCleanup& operator=(const SignalCleanup&) = delete;

  // While a Hold lives the three signals wait and arrive when it ends, so
  // that a file is created and registered, or renamed and forgotten, as
  // one step.
  class Hold {
   public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    sigset_t old_;
  };
  // The file to remove, which must outlive its registration (under a Hold).
  void remember(const std::string& path);
  void forget();

 private:
  struct sigaction old_[3];
  bool installed_[3] = {false, false, false};
};

class RecordWriter {
 public:
  // Opens the temporary file beside `path`, or beside the target of `path`
  // when that is a symbolic link, existing or not.
  explicit RecordWriter(const char* path);
  ~RecordWriter();
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  template <class T>
  RecordWriter& put(T v) {
    append(&v, sizeof v);
    return *this;
  }
  void end_record();
  // Writes what is left and puts the file in place, durably.
  void close();

 private:
  // Records go to the file a megabyte at a time: a final mesh of millions
  // of nodes is tens of millions of records of a few bytes.
  static constexpr std::size_t kChunk = std::size_t{1} << 20;

  void open_temporary();
  void discard();
  void open_record();
  void append(const void* p, std::size_t n);
  void write_bytes(std::size_t n);
  [[noreturn]] void fail(const char* what);

  const char* path_;
  SignalCleanup cleanup_;
  std::string target_;  // the file that the result replaces
  std::string temp_;    // the temporary file, while it exists
  int fd_ = -1;
  std::vector<unsigned char> buf_;
  std::size_t used_ = 0;   // bytes in buf_
  std::size_t start_ = 0;  // where the open record's length goes
};

}  // namespace oxlip
