#include "driver/io/outfile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/format.hpp"
#include "common/stop.hpp"

namespace oxlip {

void (*record_write_hook)() = nullptr;

namespace {

// The signals whose default action ends the process, apart from SIGKILL
// and SIGSTOP, which no handler can catch; the real-time signals follow.
constexpr int kEnding[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE,
    SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,   SIGTERM, SIGXCPU, SIGXFSZ,
    SIGVTALRM, SIGPROF, SIGIO, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : kEnding) sigaddset(&set, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
  return set;
}

// The file that the handler removes, while g_armed is set.  Its name lies
// in storage of its own: the handler reads nothing that the heap holds.
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads g_armed");
std::atomic<bool> g_armed{false};
char g_remove[PATH_MAX];

extern "C" void remove_and_reraise(int sig) {
  if (g_armed.load()) ::unlink(g_remove);
  // The signal's own action: it arrives again once the handler returns (a
  // fault, also by the instruction that made it).
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

// The directory part of a path: "." for a bare name.
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A file whose data reached the disk: syncing is not possible on some
// special files, and that is no failure.
bool synced(int fd) { return ::fsync(fd) == 0 || errno == EINVAL; }

}  // namespace

SignalCleanup::SignalCleanup() {
  sigemptyset(&installed_);
  struct sigaction act {};
  act.sa_handler = remove_and_reraise;
  act.sa_mask = ending_signals();
  const auto install = [&](int sig) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 ||
        old.sa_handler != SIG_DFL)
      return;
    if (::sigaction(sig, &act, nullptr) == 0) sigaddset(&installed_, sig);
  };
  for (const int sig : kEnding) install(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install(sig);
}

SignalCleanup::~SignalCleanup() {
  Hold h;
  forget();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig)
    if (sigismember(&installed_, sig) == 1) ::sigaction(sig, &dfl, nullptr);
}

SignalCleanup::Hold::Hold() {
  const sigset_t set = ending_signals();
  ::sigprocmask(SIG_BLOCK, &set, &old_);
}

SignalCleanup::Hold::~Hold() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

bool SignalCleanup::remember(const std::string& path) {
  if (path.size() >= sizeof g_remove) return false;
  std::memcpy(g_remove, path.c_str(), path.size() + 1);
  g_armed.store(true);
  return true;
}

void SignalCleanup::forget() { g_armed.store(false); }

RecordWriter::RecordWriter(const char* path) : path_(path), buf_(kChunk + kChunk / 4) {
  open_result();
  open_record();
}

RecordWriter::~RecordWriter() { discard(); }

void RecordWriter::end_record() {
  const std::int32_t n = static_cast<std::int32_t>(used_ - start_ - sizeof n);
  std::memcpy(buf_.data() + start_, &n, sizeof n);
  append(&n, sizeof n);
  if (used_ >= kChunk) {
    write_bytes(used_);
    used_ = 0;
  }
  open_record();
}

void RecordWriter::close() {
  write_bytes(start_);
  if (!synced(fd_)) fail("write failed");
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail("write failed");
  if (direct_) return;
  {
    SignalCleanup::Hold h;
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) fail("cannot replace it");
    cleanup_.reset();
    temp_.clear();
  }
  // The rename lasts once the directory that holds it is on the disk.  A
  // directory that this user may not read cannot be opened for that: the
  // result is in place all the same, and the system writes the directory
  // out in its own time.
  const int dir = ::open(directory_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 && (errno == EACCES || errno == EPERM)) {
    const int err = errno;
    stdout_error();  // flushes standard output before the line on standard error
    std::fprintf(stderr,
                 "oxlip: %s: written, but the rename may not yet be on the disk: its directory "
                 "cannot be opened to flush it: %s\n",
                 path_, std::strerror(err));
    return;
  }
  const bool ok = dir >= 0 && synced(dir);
  const int err = errno;
  if (dir >= 0) ::close(dir);
  errno = err;
  if (!ok) fail("cannot flush its directory to the disk");
}

// The result goes into the file that `path` names, the target of `path`
// when that is a symbolic link (or a chain of them), also when that file
// does not exist yet.  A regular file, or none, is replaced through a
// temporary file beside it; any other kind of file (a device, a FIFO) is
// opened and written into, as a shell's redirection would, and stays what
// it is.  An existing result that cannot be opened for writing stops the
// run as it would without the temporary file.
void RecordWriter::open_result() {
  target_ = path_;
  for (int hop = 0;; ++hop) {
    struct stat st {};
    if (::lstat(target_.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    if (hop == 40) {
      errno = ELOOP;
      fail("cannot open");
    }
    char link[PATH_MAX];
    const ssize_t n = ::readlink(target_.c_str(), link, sizeof link);
    if (n < 0 || n == static_cast<ssize_t>(sizeof link)) {
      if (n >= 0) errno = ENAMETOOLONG;
      fail("cannot open");
    }
    const std::string to(link, static_cast<std::size_t>(n));
    target_ = to[0] == '/' ? to : directory_of(target_) + "/" + to;
  }
  // Blocks, as a redirection does, until a FIFO has a reader.
  fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd_ < 0) {
    if (errno != ENOENT) fail("cannot open");
    // A new file, with the permissions that creating it would give.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    open_temporary(0666 & ~mask);
    return;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0) fail("cannot open");
  if (!S_ISREG(st.st_mode)) {
    direct_ = true;
    return;
  }
  // Its successor keeps its permissions.
  ::close(fd_);
  fd_ = -1;
  open_temporary(st.st_mode & 0777);
}

// The temporary file beside target_, removed by any signal that would end
// the run while it exists.
void RecordWriter::open_temporary(mode_t mode) {
  cleanup_.emplace();
  std::string name = target_ + ".XXXXXX";
  bool armed = false;
  {
    SignalCleanup::Hold h;
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ >= 0) {
      temp_ = name;
      armed = cleanup_->remember(temp_);
    }
  }
  if (fd_ < 0) fail("cannot open a temporary file beside it");
  if (!armed) {
    errno = ENAMETOOLONG;
    fail("cannot open a temporary file beside it");
  }
  if (::fchmod(fd_, mode) != 0) fail("cannot open a temporary file beside it");
}

// Closes the file and removes the temporary file, if any is left.
void RecordWriter::discard() {
  SignalCleanup::Hold h;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  cleanup_.reset();
  temp_.clear();
}

// Room for the length in front of the next record's data.
void RecordWriter::open_record() {
  start_ = used_;
  const std::int32_t n = 0;
  append(&n, sizeof n);
}

void RecordWriter::append(const void* p, std::size_t n) {
  if (used_ + n > buf_.size()) buf_.resize(2 * (used_ + n));
  std::memcpy(buf_.data() + used_, p, n);
  used_ += n;
}

void RecordWriter::write_bytes(std::size_t n) {
  if (record_write_hook != nullptr) record_write_hook();
  const unsigned char* p = buf_.data();
  while (n > 0) {
    const ssize_t k = ::write(fd_, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k == 0) errno = EIO;
    if (k <= 0) fail("write failed");
    // A write that stops short (a full disk) gives its cause on the next.
    p += k;
    n -= static_cast<std::size_t>(k);
  }
}

void RecordWriter::fail(const char* what) {
  const int err = errno;
  discard();
  file_error(path_, std::string(what) + ": " + std::strerror(err));
}

}  // namespace oxlip
