#include "driver/io/recfile.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "common/stop.hpp"
#include "driver/io/fields.hpp"

namespace oxlip {

RecordFile::RecordFile(std::string path) : path_(std::move(path)) {
  fp_ = std::fopen(path_.c_str(), "r");
  if (fp_ == nullptr && errno == ENOENT) {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT, 0666);
    if (fd >= 0) ::close(fd);
    fp_ = std::fopen(path_.c_str(), "r");
  }
  if (fp_ == nullptr) file_error(path_, std::string("cannot open: ") + std::strerror(errno));
}

RecordFile::~RecordFile() { close(); }

void RecordFile::close() {
  if (fp_ != nullptr) std::fclose(fp_);
  fp_ = nullptr;
  std::free(buf_);
  buf_ = nullptr;
  cap_ = 0;
}

void RecordFile::next() {
  if (!next_or_end()) file_error(path_, "end of file at record " + std::to_string(record_));
}

bool RecordFile::next_or_end() {
  ++record_;
  const ssize_t n = ::getline(&buf_, &cap_, fp_);
  if (n < 0) {
    const bool failed = std::ferror(fp_) != 0;
    if (failed)
      file_error(path_, "read error at record " + std::to_string(record_) + ": " +
                            std::strerror(errno));
    line_.clear();
    return false;
  }
  line_.assign(buf_, static_cast<std::size_t>(n));
  if (!line_.empty() && line_.back() == '\n') line_.pop_back();
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  return true;
}

bool RecordFile::mark(Mark& m) const {
  const off_t at = ::ftello(fp_);
  if (at < 0) return false;
  m.offset = at;
  m.record = record_;
  return true;
}

void RecordFile::rewind(const Mark& m) {
  std::clearerr(fp_);
  if (::fseeko(fp_, static_cast<off_t>(m.offset), SEEK_SET) != 0)
    file_error(path_, "cannot read record " + std::to_string(m.record + 1) + " again: " +
                          std::strerror(errno));
  record_ = m.record;
  line_.clear();
}

void RecordFile::reject(const std::string& problem) const { reject_at(record_, problem); }

void RecordFile::reject_at(std::int32_t record, const std::string& problem) const {
  file_error(path_, "record " + std::to_string(record) + ": " + problem);
}

bool RecordFile::is_int_field(int k, int width, std::int32_t& v) const {
  return read_int_field(field_at(line_, (k - 1) * width + 1, width), v);
}

std::int32_t RecordFile::int_field(int k, int width) const {
  const int first = (k - 1) * width + 1;
  std::int32_t v = 0;
  if (!is_int_field(k, width, v))
    reject("not an integer in columns " + std::to_string(first) + "-" +
           std::to_string(first + width - 1));
  return v;
}

double RecordFile::real_field(int k, int width, int implied) const {
  const int first = (k - 1) * width + 1;
  double v = 0.0;
  if (!read_real_field(field_at(line_, first, width), implied, v))
    reject("not a real number in columns " + std::to_string(first) + "-" +
           std::to_string(first + width - 1));
  return v;
}

}  // namespace oxlip
