/*
 * Reads a fixed-column text file one line at a time into a buffer of columns_ + 1 bytes, numbering
 * records from 1. The field readers slice the current line by column and parse it with the field
 * parsers. Any failure ends the run through file_error, naming the file and, where known, the
 * record. next() or next_or_end() must come before any field is read. mark() and rewind() save and
 * restore a byte offset together with the record count, so a stretch of records can be read again.
 */
#include "driver/io/recfile.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "common/stop.hpp"
#include "driver/io/fields.hpp"

namespace oxlip {

RecordFile::RecordFile(std::string path, int columns) : path_(std::move(path)), columns_(columns) {
  fp_ = std::fopen(path_.c_str(), "r");
  // A missing file is created empty and then reopened, so that the first next() can say so rather
  // than fail on the open; created_ keeps that fact.
  if (fp_ == nullptr && errno == ENOENT) {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT, 0666);
    if (fd >= 0) {
      ::close(fd);
      created_ = true;
    }
    fp_ = std::fopen(path_.c_str(), "r");
  }
  if (fp_ == nullptr) file_error(path_, std::string("cannot open: ") + std::strerror(errno));
  // One more column than the fields use, to tell a carriage return that
  // ends the line from one inside the fields.
  buf_.resize(static_cast<std::size_t>(columns_) + 1);
}

RecordFile::~RecordFile() { close(); }

void RecordFile::close() {
  if (fp_ != nullptr) std::fclose(fp_);
  fp_ = nullptr;
}

void RecordFile::next() {
  if (next_or_end()) return;
  if (created_ && record_ == 1)
    file_error(path_, "the file did not exist; its open created it empty, so there is nothing "
                      "to read");
  file_error(path_, "end of file at record " + std::to_string(record_));
}

void RecordFile::skip_rest() {
  if (!rest_) return;
  rest_ = false;
  int c;
  while ((c = getc_unlocked(fp_)) != EOF && c != '\n') {
  }
  if (c == EOF && std::ferror(fp_) != 0)
    file_error(path_, "read error at record " + std::to_string(record_) + ": " +
                          std::strerror(errno));
}

bool RecordFile::next_or_end() {
  skip_rest();
  ++record_;
  // Up to columns_ + 1 characters of the line: the columns of the fields
  // and one to see whether the line goes on.
  char* const b = buf_.data();
  const std::size_t keep = buf_.size();
  std::size_t n = 0;
  int c = 0;
  while (n < keep && (c = getc_unlocked(fp_)) != EOF && c != '\n')
    b[n++] = static_cast<char>(c);
  if (c == EOF && std::ferror(fp_) != 0)
    file_error(path_, "read error at record " + std::to_string(record_) + ": " +
                          std::strerror(errno));
  // End of file with nothing read ends the records; record_ has already moved one past the last
  // record, which is the number that next() reports (1 for an empty file).
  if (c == EOF && n == 0) {
    len_ = 0;
    return false;
  }
  // A line that fills all columns_ + 1 bytes goes on, so its extra byte is dropped and skip_rest()
  // discards the rest. For example, with columns_ = 10, ten columns then "\r\n" reads 11 bytes,
  // giving a length of 10 and leaving the '\n' to be skipped.
  if (n == keep) {
    rest_ = true;
    n = keep - 1;
  } else if (n > 0 && b[n - 1] == '\r') {
    --n;
  }
  len_ = n;
  return true;
}

bool RecordFile::mark(Mark& m) {
  // The rest of the current line is skipped first, so the offset is where the next line starts and
  // not a point inside this one.
  skip_rest();
  const off_t at = ::ftello(fp_);
  if (at < 0) return false;
  m.offset = at;
  m.record = record_;
  return true;
}

void RecordFile::rewind(const Mark& m) {
  // This clears an end-of-file state so that reading can go on after the seek. record_ is set back
  // so that the next read numbers its record m.record + 1.
  std::clearerr(fp_);
  if (::fseeko(fp_, static_cast<off_t>(m.offset), SEEK_SET) != 0)
    file_error(path_, "cannot read record " + std::to_string(m.record + 1) + " again: " +
                          std::strerror(errno));
  record_ = m.record;
  rest_ = false;
  len_ = 0;
}

void RecordFile::reject(const std::string& problem) const { reject_at(record_, problem); }

void RecordFile::reject_at(std::int32_t record, const std::string& problem) const {
  file_error(path_, "record " + std::to_string(record) + ": " + problem);
}

bool RecordFile::is_int_field(int k, int width, std::int32_t& v) const {
  return read_int_field(field_at(line(), (k - 1) * width + 1, width), v);
}

std::int32_t RecordFile::int_field(int k, int width) const {
  // For example, k = 3 and width = 10 gives columns 21-30.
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
  if (!read_real_field(field_at(line(), first, width), implied, v))
    reject("not a real number in columns " + std::to_string(first) + "-" +
           std::to_string(first + width - 1));
  return v;
}

}  // namespace oxlip
