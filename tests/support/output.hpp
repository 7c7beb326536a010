// Reader of ./output for the tests: framed records and their payloads.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace oxlip::testing {

// The payload of one record, without its two length fields; items are read with memcpy at byte
// offset k * sizeof(T), so the string's buffer needs no alignment.
struct Record {
  std::string bytes;
  template <class T>
  T at(std::size_t k) const {  // k-th item of type T, 0-based
    T v{};
    std::memcpy(&v, bytes.data() + k * sizeof(T), sizeof(T));
    return v;
  }
  std::int32_t i(std::size_t k) const { return at<std::int32_t>(k); }
  double d(std::size_t k) const { return at<double>(k); }
  float f(std::size_t k) const { return at<float>(k); }
};

// Splits the file into records; false when the framing is broken.
inline bool split_records(const std::string& file, std::vector<Record>& out) {
  // Each record is a 4-byte length n, n payload bytes and the same n again, so a 20-byte header
  // record takes 28 bytes of the file.
  out.clear();
  std::size_t pos = 0;
  while (pos < file.size()) {
    // Fewer than 8 bytes left cannot hold both length fields.
    if (file.size() - pos < 8) return false;
    std::int32_t n = 0, m = 0;
    std::memcpy(&n, file.data() + pos, 4);
    // Comparing n against the bytes left after the two fields, rather than adding pos + 8 + n,
    // keeps a huge n from overflowing.
    if (n < 0 || file.size() - pos - 8 < static_cast<std::size_t>(n)) return false;
    std::memcpy(&m, file.data() + pos + 4 + n, 4);
    // The trailing length must repeat the leading one.
    if (m != n) return false;
    out.push_back({file.substr(pos + 4, static_cast<std::size_t>(n))});
    pos += static_cast<std::size_t>(n) + 8;
  }
  return true;
}

// The groups of ./output, given what the reader knows from ./input.
struct Output {
  std::int32_t nnode = 0, nedge = 0, ntri = 0, nlev = 0, ndir = 0, nstep = 0;
  std::vector<double> ritz;
  std::vector<std::int32_t> lvnode, lvfree, lvstep;
  std::vector<float> lvtime;
  std::vector<std::vector<double>> ritzhist;  // [i][s]
  std::vector<std::vector<double>> lvest, lvtol, lvres;  // [k][l]
  std::vector<std::int32_t> triedge, edgenode;  // 3 and 2 per row, row-major
  std::vector<double> xnode, ynode;
  std::vector<std::vector<double>> evec;  // [i][n]
  std::vector<std::int32_t> dirlist, trflag, freelist, edflag;
  std::size_t records = 0;
};

// Reads the groups in order; false on any mismatch of framing or sizes.
inline bool read_output(const std::string& file, int nev, int nsel, int iout, Output& o) {
  std::vector<Record> r;
  // The file must begin with the 20-byte header record, so next(20) below cannot return null.
  if (!split_records(file, r) || r.empty() || r[0].bytes.size() != 20) return false;
  o.records = r.size();
  std::size_t k = 0;
  // next returns records in file order and advances k only when the size matches; a null means the
  // record is missing or has the wrong size.
  auto next = [&](std::size_t size) -> const Record* {
    if (k >= r.size() || r[k].bytes.size() != size) return nullptr;
    return &r[k++];
  };
  const Record* c = next(20);
  o.nnode = c->i(0), o.nedge = c->i(1), o.ntri = c->i(2), o.nlev = c->i(3), o.ndir = c->i(4);
  for (int i = 0; i < nev; ++i) {
    const Record* x = next(8);
    if (!x) return false;
    o.ritz.push_back(x->d(0));
  }
  for (int l = 0; l < o.nlev; ++l) {
    const Record* x = next(12);
    if (!x) return false;
    o.lvnode.push_back(x->i(0)), o.lvfree.push_back(x->i(1)), o.lvstep.push_back(x->i(2));
  }
  for (int l = 0; l < o.nlev; ++l) {
    const Record* x = next(4);
    if (!x) return false;
    o.lvtime.push_back(x->f(0));
  }
  // nstep is the step count of the last level; with no levels, no history records are expected.
  o.nstep = o.nlev > 0 ? o.lvstep.back() : 0;
  o.ritzhist.assign(static_cast<std::size_t>(nev), {});
  for (int i = 0; i < nev; ++i)
    for (int s = 0; s < o.nstep; ++s) {
      const Record* x = next(8);
      if (!x) return false;
      o.ritzhist[static_cast<std::size_t>(i)].push_back(x->d(0));
    }
  o.lvest.assign(static_cast<std::size_t>(nsel), {});
  // lvtol and lvres start as copies of the nsel empty rows.
  o.lvtol = o.lvres = o.lvest;
  for (int q = 0; q < nsel; ++q)
    for (int l = 0; l < o.nlev; ++l) {
      const Record* x = next(24);
      if (!x) return false;
      o.lvest[static_cast<std::size_t>(q)].push_back(x->d(0));
      o.lvtol[static_cast<std::size_t>(q)].push_back(x->d(1));
      o.lvres[static_cast<std::size_t>(q)].push_back(x->d(2));
    }
  // ints reads count records of per int32 values each, for example 12-byte records when per is 3,
  // and appends them row-major.
  auto ints = [&](int count, int per, std::vector<std::int32_t>& v) {
    for (int t = 0; t < count; ++t) {
      const Record* x = next(4 * static_cast<std::size_t>(per));
      if (!x) return false;
      for (int j = 0; j < per; ++j) v.push_back(x->i(static_cast<std::size_t>(j)));
    }
    return true;
  };
  // iout above 1 adds triangle and edge tables, coordinates as 16-byte (x, y) records, nev
  // eigenvectors of nnode values and the Dirichlet list; above 2 the triangle flags; above 3 the
  // nnode - ndir free nodes and the edge flags.
  if (iout > 1) {
    if (!ints(o.ntri, 3, o.triedge) || !ints(o.nedge, 2, o.edgenode)) return false;
    for (int n = 0; n < o.nnode; ++n) {
      const Record* x = next(16);
      if (!x) return false;
      o.xnode.push_back(x->d(0)), o.ynode.push_back(x->d(1));
    }
    o.evec.assign(static_cast<std::size_t>(nev), {});
    for (int i = 0; i < nev; ++i)
      for (int n = 0; n < o.nnode; ++n) {
        const Record* x = next(8);
        if (!x) return false;
        o.evec[static_cast<std::size_t>(i)].push_back(x->d(0));
      }
    if (!ints(o.ndir, 1, o.dirlist)) return false;
  }
  if (iout > 2 && !ints(o.ntri, 2, o.trflag)) return false;
  if (iout > 3) {
    const int nfree = o.nnode - o.ndir;
    if (!ints(nfree, 1, o.freelist) || !ints(o.nedge, 2, o.edflag)) return false;
  }
  // Records left over after the last expected group make the read fail.
  return k == r.size();
}

}  // namespace oxlip::testing
