// Sequential writer of the binary result file: records framed by their
// byte length before and after.
//
// A result that is a regular file, or does not exist yet, is written to a
// temporary file beside it, which replaces it only once it is complete:
// written, flushed to the disk, renamed into place and the rename flushed
// with its directory.  A failed write (a full disk, a file-size limit), a
// crash of the machine or a run killed while it writes leaves the previous
// result whole.  Every failure, and every signal that would end the process
// while the temporary file exists, removes it before the run ends.  Any
// other kind of file (a device, a FIFO) is written straight into, as a
// shell's redirection would, and stays what it is.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace oxlip {

// Called before every write of records to the file; a test sets it to act
// at that moment.
extern void (*record_write_hook)();

// While it lives, every signal whose default action ends the process (all
// that a handler can catch, SIGQUIT, SIGUSR1, SIGPIPE, SIGXCPU and the
// real-time ones among them) and that is at that default action removes the
// registered file, then ends the process by that signal as it would have
// ended without the handler.  A signal that the process ignores (a run
// under nohup) or handles itself is left as it is.  One at a time.
class SignalCleanup {
 public:
  SignalCleanup();
  ~SignalCleanup();
  SignalCleanup(const SignalCleanup&) = delete;
  SignalCleanup& operator=(const SignalCleanup&) = delete;

  // While a Hold lives those signals wait and arrive when it ends, so that
  // a file is created and registered, or renamed and forgotten, as one step.
  class Hold {
   public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    sigset_t old_;
  };
  // The file to remove (under a Hold); false when its name is too long to
  // be a file's.
  bool remember(const std::string& path);
  void forget();

 private:
  sigset_t installed_;
};

class RecordWriter {
 public:
  // Opens the temporary file beside `path`, or beside the target of `path`
  // when that is a symbolic link, existing or not; or, when that file is
  // not a regular file, the file itself.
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
  // Writes what is left and puts the file in place, durably.  Where this
  // user may not open the directory to flush the rename, says so on
  // standard error and goes on.
  void close();

 private:
  // Records go to the file a megabyte at a time: a final mesh of millions
  // of nodes is tens of millions of records of a few bytes.
  static constexpr std::size_t kChunk = std::size_t{1} << 20;

  void open_result();
  void open_temporary(mode_t mode);
  void discard();
  void open_record();
  void append(const void* p, std::size_t n);
  void write_bytes(std::size_t n);
  [[noreturn]] void fail(const char* what);

  const char* path_;
  std::optional<SignalCleanup> cleanup_;  // while a temporary file is used
  std::string target_;  // the file that the result replaces or is written into
  std::string temp_;    // the temporary file, while it exists
  bool direct_ = false;  // written straight into target_
  int fd_ = -1;
  std::vector<unsigned char> buf_;
  std::size_t used_ = 0;   // bytes in buf_
  std::size_t start_ = 0;  // where the open record's length goes
};

}  // namespace oxlip
