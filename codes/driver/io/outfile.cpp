#include "driver/io/outfile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/stop.hpp"

namespace oxlip {

void (*record_write_hook)() = nullptr;

namespace {

constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};

// The file that the handler removes, while one is registered.
const char* volatile g_remove = nullptr;

extern "C" void remove_and_reraise(int sig) {
  const char* path = g_remove;
  if (path != nullptr) ::unlink(path);
  // The signal's own action: it arrives again once the handler returns.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

sigset_t signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : kSignals) sigaddset(&set, sig);
  return set;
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
  struct sigaction act {};
  act.sa_handler = remove_and_reraise;
  act.sa_mask = signal_set();
  for (int i = 0; i < 3; ++i) {
    if (::sigaction(kSignals[i], nullptr, &old_[i]) != 0 || old_[i].sa_handler == SIG_IGN) continue;
    installed_[i] = ::sigaction(kSignals[i], &act, nullptr) == 0;
  }
}

SignalCleanup::~SignalCleanup() {
  Hold h;
  forget();
  for (int i = 0; i < 3; ++i)
    if (installed_[i]) ::sigaction(kSignals[i], &old_[i], nullptr);
}

SignalCleanup::Hold::Hold() {
  const sigset_t set = signal_set();
  ::sigprocmask(SIG_BLOCK, &set, &old_);
}

SignalCleanup::Hold::~Hold() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

void SignalCleanup::remember(const std::string& path) { g_remove = path.c_str(); }

void SignalCleanup::forget() { g_remove = nullptr; }

RecordWriter::RecordWriter(const char* path) : path_(path), buf_(kChunk + kChunk / 4) {
  open_temporary();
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
  {
    SignalCleanup::Hold h;
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) fail("cannot replace it");
    cleanup_.forget();
    temp_.clear();
  }
  // The rename lasts once the directory that holds it is on the disk.
  const int dir = ::open(directory_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool ok = dir >= 0 && synced(dir);
  const int err = errno;
  if (dir >= 0) ::close(dir);
  errno = err;
  if (!ok) fail("cannot flush its directory to the disk");
}

// The temporary file goes into the directory of the file that it will
// replace: the target of `path` when that is a symbolic link, so that the
// result goes where the link points, also when the link's target does not
// exist yet.  An existing result that cannot be opened for writing stops
// the run as it would without the temporary file, and its permissions
// carry over to its successor.
void RecordWriter::open_temporary() {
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
  mode_t mode = 0;
  const int probe = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (probe >= 0) {
    const bool known = ::fstat(probe, &st) == 0;
    ::close(probe);
    if (!known) fail("cannot open");
    mode = st.st_mode & 0777;
  } else if (errno == ENOENT) {
    mode = ::umask(0);
    ::umask(mode);
    mode = 0666 & ~mode;
  } else {
    fail("cannot open");
  }
  std::string name = target_ + ".XXXXXX";
  {
    SignalCleanup::Hold h;
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ >= 0) {
      temp_ = name;
      cleanup_.remember(temp_);
    }
  }
  if (fd_ < 0) fail("cannot open a temporary file beside it");
  if (::fchmod(fd_, mode) != 0) fail("cannot open a temporary file beside it");
}

// Closes and removes the temporary file, if any is left.
void RecordWriter::discard() {
  SignalCleanup::Hold h;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  cleanup_.forget();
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
