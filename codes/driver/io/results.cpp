// End of a run: total time, mesh checks and the result file ./output.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/format.hpp"
#include "common/stop.hpp"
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
class RecordWriter {
 public:
  explicit RecordWriter(const char* path) : path_(path), buf_(kChunk + kChunk / 4) {
    fp_ = std::fopen(path, "wb");
    if (fp_ == nullptr) fail("cannot open");
    open_record();
  }
  ~RecordWriter() {
    if (fp_ != nullptr) std::fclose(fp_);
  }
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
  void close() {
    write_bytes(start_);
    std::FILE* fp = fp_;
    fp_ = nullptr;
    if (std::fclose(fp) != 0) fail("write failed");
  }

 private:
  static constexpr std::size_t kChunk = std::size_t{1} << 20;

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
    if (n > 0 && std::fwrite(buf_.data(), 1, n, fp_) != n) fail("write failed");
  }
  [[noreturn]] void fail(const char* what) const {
    file_error(path_, std::string(what) + ": " + std::strerror(errno));
  }
  const char* path_;
  std::FILE* fp_ = nullptr;
  std::vector<unsigned char> buf_;
  std::size_t used_ = 0;   // bytes in buf_
  std::size_t start_ = 0;  // where the open record's length goes
};

}  // namespace

void write_output(DriverState& s) {
  const Mat<double> lvest = s.lvest_m(), lvtol = s.lvtol_m(), lvres = s.lvres_m();
  for (i32 k = 1; k <= s.nsel; ++k) {
    lvtol(1, k) = 0.0;
    lvres(1, k) = 0.0;
  }
  RecordWriter w("./output");
  w.put(s.nnode).put(s.nedge).put(s.ntri).put(s.nlev).put(s.ndir).end_record();
  for (i32 i = 1; i <= s.nev; ++i) w.put(s.ritz(i)).end_record();
  for (i32 l = 1; l <= s.nlev; ++l) w.put(s.lvnode(l)).put(s.lvfree(l)).put(s.lvstep(l)).end_record();
  for (i32 l = 1; l <= s.nlev; ++l) w.put(s.lvtime(l)).end_record();
  const Mat<double> hist = s.ritzhist_m();
  for (i32 i = 1; i <= s.nev; ++i)
    for (i32 st = 1; st <= s.nstep; ++st) w.put(hist(st, i)).end_record();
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
  eigencount(s);
}

}  // namespace oxlip
