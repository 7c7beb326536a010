// End of a run: total time, mesh checks and the result file ./output.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/format.hpp"
#include "common/stop.hpp"
#include "driver/count/evcount.hpp"
#include "driver/io/console.hpp"
#include "driver/cputime.hpp"
#include "driver/state.hpp"
#include "mesh/mesh.hpp"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "./output is written in the machine's byte order, which must be little-endian"
#endif

namespace oxlip {

namespace {

// Sequential writer of records framed by their byte length before and after.
// The records gather in one buffer that goes to the file a megabyte at a
// time: a final mesh of millions of nodes is tens of millions of records of
// a few bytes, which one library call each would cost more than the rest of
// the file's writing.
//
// The records go to a temporary file beside the result, which replaces the
// result by a rename only once it is complete and closed: a failed write
// (a full disk) or a killed run leaves the previous result whole.  Every
// failure removes the temporary file before the run stops.
class RecordWriter {
 public:
  explicit RecordWriter(const char* path) : path_(path), buf_(kChunk + kChunk / 4) {
    open_temporary();
    open_record();
  }
  ~RecordWriter() { discard(); }
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  template <class T>
  RecordWriter& put(T v) {
    append(&v, sizeof v);
    return *this;
  }
  void end_record() {
    const std::int32_t n = static_cast<std::int32_t>(used_ - start_ - sizeof n);
    std::memcpy(buf_.data() + start_, &n, sizeof n);
    append(&n, sizeof n);
    if (used_ >= kChunk) {
      write_bytes(used_);
      used_ = 0;
    }
    open_record();
  }
  // Writes what is left, closes the temporary file and puts it in place.
  void close() {
    write_bytes(start_);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail("write failed");
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) fail("cannot replace it");
    temp_.clear();
  }

 private:
  static constexpr std::size_t kChunk = std::size_t{1} << 20;

  // The temporary file goes into the directory of the file that it will
  // replace: the target of `path` when that is a symbolic link, so that the
  // result still goes where the link points.  An existing result that
  // cannot be opened for writing stops the run as it would without the
  // temporary file, and its permissions carry over to its successor.
  void open_temporary() {
    target_ = path_;
    if (char* real = ::realpath(path_, nullptr)) {
      target_ = real;
      std::free(real);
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
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) fail("cannot open a temporary file beside it");
    temp_ = name;
    if (::fchmod(fd_, mode) != 0) fail("cannot open a temporary file beside it");
  }
  // Closes and removes the temporary file, if any is left.
  void discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
  }
  // Room for the length in front of the next record's data.
  void open_record() {
    start_ = used_;
    const std::int32_t n = 0;
    append(&n, sizeof n);
  }
  void append(const void* p, std::size_t n) {
    if (used_ + n > buf_.size()) buf_.resize(2 * (used_ + n));
    std::memcpy(buf_.data() + used_, p, n);
    used_ += n;
  }
  void write_bytes(std::size_t n) {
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
  [[noreturn]] void fail(const char* what) {
    const int err = errno;
    discard();
    file_error(path_, std::string(what) + ": " + std::strerror(err));
  }
  const char* path_;
  std::string target_;  // the file that the result replaces
  std::string temp_;    // the temporary file, while it exists
  int fd_ = -1;
  std::vector<unsigned char> buf_;
  std::size_t used_ = 0;   // bytes in buf_
  std::size_t start_ = 0;  // where the open record's length goes
};

// A Ritz value as the file keeps it: a zero is +0, whatever its sign (the
// eigenvalue 0 of a mesh part without a Dirichlet node can come out of the
// dense solve as -0); every other value keeps its bits.
double ritz_value(double v) { return v == 0.0 ? 0.0 : v; }

}  // namespace

void write_output(DriverState& s) {
  const Mat<double> lvest = s.lvest_m(), lvtol = s.lvtol_m(), lvres = s.lvres_m();
  for (i32 k = 1; k <= s.nsel; ++k) {
    lvtol(1, k) = 0.0;
    lvres(1, k) = 0.0;
  }
  RecordWriter w("./output");
  w.put(s.nnode).put(s.nedge).put(s.ntri).put(s.nlev).put(s.ndir).end_record();
  for (i32 i = 1; i <= s.nev; ++i) w.put(ritz_value(s.ritz(i))).end_record();
  for (i32 l = 1; l <= s.nlev; ++l) w.put(s.lvnode(l)).put(s.lvfree(l)).put(s.lvstep(l)).end_record();
  for (i32 l = 1; l <= s.nlev; ++l) w.put(s.lvtime(l)).end_record();
  const Mat<double> hist = s.ritzhist_m();
  for (i32 i = 1; i <= s.nev; ++i)
    for (i32 st = 1; st <= s.nstep; ++st) w.put(ritz_value(hist(st, i))).end_record();
  for (i32 k = 1; k <= s.nsel; ++k)
    for (i32 l = 1; l <= s.nlev; ++l) w.put(lvest(l, k)).put(lvtol(l, k)).put(lvres(l, k)).end_record();

  if (s.iout > 1) {
    const Mat<i32> te = s.triedge_m(), en = s.edgenode_m();
    for (i32 t = 1; t <= s.ntri; ++t) w.put(te(t, 1)).put(te(t, 2)).put(te(t, 3)).end_record();
    for (i32 e = 1; e <= s.nedge; ++e) w.put(en(e, 1)).put(en(e, 2)).end_record();
    for (i32 n = 1; n <= s.nnode; ++n) w.put(s.xnode(n)).put(s.ynode(n)).end_record();
    const Mat<double> evec = s.evec_m();
    for (i32 i = 1; i <= s.nev; ++i)
      for (i32 n = 1; n <= s.nnode; ++n) w.put(evec(n, i)).end_record();
    for (i32 k = 1; k <= s.ndir; ++k) w.put(s.dirlist(k)).end_record();
  }
  if (s.iout > 2) {
    const Mat<i32> tf = s.trflag_m();
    for (i32 t = 1; t <= s.ntri; ++t) w.put(tf(t, 1)).put(tf(t, 2)).end_record();
  }
  if (s.iout > 3) {
    for (i32 k = 1; k <= s.nfree; ++k) w.put(s.freelist(k)).end_record();
    const Mat<i32> ef = s.edflag_m();
    for (i32 e = 1; e <= s.nedge; ++e) w.put(ef(e, 1)).put(ef(e, 2)).end_record();
  }
  w.close();
}

void end_of_run(DriverState& s) {
  s.t4 = cputime();
  put_line(line_total(s.t4 - s.t0));
  ept(s.edgenode.data(), s.maxedge, s.nedge);
  trt(s.triedge.data(), s.edgenode.data(), s.maxedge, s.maxtri, s.nedge, s.ntri);
  std::fflush(stdout);
  write_output(s);
  report_unconverged(s);
  eigencount(s);
}

}  // namespace oxlip
