// Sequential reader of a fixed-column text file, one record per line.
// Every failure ends the run with a diagnostic naming the file.  A record
// keeps only the columns that its fields use; the rest of its line is
// skipped unread into memory, so a line of any length costs no memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace oxlip {

class RecordFile {
 public:
  // Opens `path` for reading records whose fields use columns 1 to
  // `columns`; a missing file is created empty first, so that there is
  // nothing to read, and its first read says so.
  RecordFile(std::string path, int columns);
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();

  // Reads the next record; ends the run at end of file.
  void next();
  // Reads the next record; false at end of file.
  bool next_or_end();

  // Where the next record starts, to read on from there again by rewind().
  struct Mark {
    long long offset = 0;
    std::int32_t record = 0;
  };
  // False when the file cannot be positioned (a pipe).
  bool mark(Mark& m);
  void rewind(const Mark& m);
  // The k-th field (1-based) of width `width` of the current record.
  std::int32_t int_field(int k, int width = 10) const;
  double real_field(int k, int width, int implied) const;
  // Whether the k-th field reads as an integer (into `v`).
  bool is_int_field(int k, int width, std::int32_t& v) const;

  // Reads one record holding one integer or real field.
  std::int32_t read_int() {
    next();
    return int_field(1);
  }
  double read_real(int width, int implied) {
    next();
    return real_field(1, width, implied);
  }

  void close();
  const std::string& path() const { return path_; }
  std::int32_t record() const { return record_; }

  // Ends the run with a diagnostic about the current record.
  [[noreturn]] void reject(const std::string& problem) const;
  // Ends the run with a diagnostic about an earlier record.
  [[noreturn]] void reject_at(std::int32_t record, const std::string& problem) const;

 private:
  // Skips what is left of the current record's line.
  void skip_rest();

  std::string path_;
  std::FILE* fp_ = nullptr;
  int columns_;
  bool created_ = false;    // the open made the file, which was missing
  bool rest_ = false;       // the current line goes on past its columns
  std::vector<char> buf_;   // the current record's columns and one more
  std::size_t len_ = 0;     // the record's length, at most columns_
  std::string_view line() const { return {buf_.data(), len_}; }
  std::int32_t record_ = 0;
};

}  // namespace oxlip
