// ./input: its records, its failures and the values it may not hold.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/output.hpp"
#include "support/run.hpp"

namespace oxlip::testing {
namespace {

const std::string kDomain = join_records(fan_square_records());

bool starts_with(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

TEST(InputFile, ValidFileStartsTheRun) {
  InputParams p;
  auto recs = p.records();
  recs[0] += "  nstop: a comment after the field";  // text from column 11 on is ignored
  recs.push_back("lines after the last record are never read: x y z");
  const RunResult r = run_oxlip(join_records(recs).c_str(), kDomain.c_str());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(starts_with(r.out, " program started\n"));
  EXPECT_EQ(r.err, "");
}

// A missing ./input or ./domain is created empty by its open, and the line
// says that it was missing; a file that is there and empty ends at record 1.
TEST(InputFile, MissingFileIsNamedAndCreatedEmpty) {
  struct Case {
    const char* name;    // the file left out or left empty
    bool empty;          // written empty rather than left out
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"input", false, "",
       "oxlip: ./input: the file did not exist; its open created it empty, so there is nothing "
       "to read\n"},
      {"domain", false, " program started\n",
       "oxlip: ./domain: the file did not exist; its open created it empty, so there is nothing "
       "to read\n"},
      {"domain", true, " program started\n", "oxlip: ./domain: end of file at record 1\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string name = c.name;
    if (name != "input") dir.write("input", InputParams().text());
    if (name != "domain") dir.write("domain", kDomain);
    if (c.empty) dir.write(name, "");
    const RunResult r = run_oxlip(dir);
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_TRUE(dir.exists(name)) << c.name;
    EXPECT_EQ(dir.read(name), "") << c.name;
    EXPECT_FALSE(r.has_output) << c.name;
  }
}

// A record is read up to the columns of its field and the rest of its line
// skipped: a comment of 10^7 characters after the field of nev, and lines
// that end in a carriage return (right after a field of nine columns) give
// the run of the plain file.
TEST(InputFile, LinesAreReadUpToTheirFieldColumns) {
  InputParams p;
  p.nstop = 100;
  p.nev = 3;
  const auto plain = p.records();
  auto long_comment = plain;
  long_comment[3] += std::string(10000000, 'x');
  auto crlf = plain;
  for (auto& rec : crlf) rec = rec.substr(1) + "\r";
  const RunResult base = run_oxlip(join_records(plain).c_str(), kDomain.c_str());
  ASSERT_EQ(base.status, 0) << base.err;
  Output want;
  ASSERT_TRUE(read_output(base.output, 3, 1, 2, want));
  for (const auto* recs : {&long_comment, &crlf}) {
    const RunResult r = run_oxlip(join_records(*recs).c_str(), kDomain.c_str());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    Output got;
    ASSERT_TRUE(read_output(r.output, 3, 1, 2, got));
    EXPECT_EQ(got.ritz, want.ritz);
    EXPECT_EQ(got.lvnode, want.lvnode);
    EXPECT_EQ(got.xnode, want.xnode);
  }
}

// ./input a link to /dev/zero, one endless line: its first record is ten
// NUL characters, no number, and the reading stops there, with the rest of
// the line unread, in an address space of 100 MiB that a reader keeping the
// line would soon fill.  Run from a child of the test, whose exit status
// tells whether the run ended so.  Only the plain 64-bit program: the
// emulator and the sanitizer reserve far more address space of their own.
#if !defined(__SANITIZE_ADDRESS__)
int endless_line_under_memory_limit() {
  TempDir dir;
  if (symlink("/dev/zero", (dir.path() + "/input").c_str()) != 0) return 3;
  dir.write("domain", kDomain);
  const struct rlimit space = {100ull << 20, 100ull << 20};
  if (setrlimit(RLIMIT_AS, &space) != 0) return 3;
  const RunResult r = run_oxlip(dir);
  std::fprintf(stderr, "status %d\n%s%s", r.status, r.out.c_str(), r.err.c_str());
  return r.status == 2 && r.out.empty() &&
                 r.err == "oxlip: ./input: record 1: not an integer in columns 1-10\n"
             ? 0
             : 1;
}
#endif

TEST(InputFile, EndlessLineEndsTheReadInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
#else
  if (emulated()) GTEST_SKIP() << "the emulator reserves more address space than the limit";
  EXPECT_EXIT(std::exit(endless_line_under_memory_limit()), ::testing::ExitedWithCode(0), "");
#endif
}

TEST(InputFile, FailedReadsNameFileAndRecord) {
  struct Case {
    const char* what;
    std::vector<std::string> recs;
    std::string err;
  };
  InputParams p;
  auto base = p.records();  // nsel = 1: theta is record 7, iprev record 17
  auto without_iprev = base;
  without_iprev.pop_back();
  auto letter = base;
  letter[3] = "     four";
  auto point = base;
  point[1] = "     200.0";
  auto big = base;
  big[0] = "3000000000";
  auto bad_theta = base;
  bad_theta[6] = "  0.5x";
  auto short_isel = base;
  short_isel[3] = i10(4);
  short_isel[4] = i10(3);  // three isel records wanted: the theta line is read as one
  const Case cases[] = {
      {"ends before iprev", without_iprev, "oxlip: ./input: end of file at record 17\n"},
      {"letter in an integer", letter, "oxlip: ./input: record 4: not an integer in columns 1-10\n"},
      {"point in an integer", point, "oxlip: ./input: record 2: not an integer in columns 1-10\n"},
      {"beyond 32 bits", big, "oxlip: ./input: record 1: not an integer in columns 1-10\n"},
      {"bad real", bad_theta, "oxlip: ./input: record 7: not a real number in columns 1-10\n"},
      {"nsel above the isel lines", short_isel,
       "oxlip: ./input: record 7: not an integer in columns 1-10\n"},
  };
  for (const auto& c : cases) {
    const RunResult r = run_oxlip(join_records(c.recs).c_str(), kDomain.c_str());
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
  }
}

TEST(InputFile, RecordCountFollowsNsel) {
  // With nsel = 0 theta is record 6, with nsel = 2 record 8.
  for (long long nsel : {0, 2}) {
    InputParams p;
    p.nsel = nsel;
    p.isel = nsel == 0 ? std::vector<long long>{} : std::vector<long long>{1, 2};
    auto recs = p.records();
    recs[5 + nsel] = "theta?";
    const RunResult r = run_oxlip(join_records(recs).c_str(), kDomain.c_str());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "oxlip: ./input: record " + std::to_string(6 + nsel) +
                         ": not a real number in columns 1-10\n");
  }
}

TEST(InputFile, ValuesOutsideTheDataModelAreRejected) {
  struct Case {
    const char* what;
    InputParams p;
    std::string err;
  };
  auto with = [](auto f) {
    InputParams p;
    f(p);
    return p;
  };
  const Case cases[] = {
      {"nev < 1", with([](InputParams& p) { p.nev = 0; }),
       "record 4: nev = 0 must be at least 1"},
      {"nsel < 0", with([](InputParams& p) { p.nsel = -1; p.isel = {}; }),
       "record 5: nsel = -1 must not be negative"},
      {"nsel > nev", with([](InputParams& p) { p.nsel = 3; p.isel = {1, 2, 1}; }),
       "record 5: nsel = 3 exceeds nev = 2"},
      {"isel above nev", with([](InputParams& p) { p.isel = {3}; }),
       "record 6: isel(1) = 3 lies outside 1..2"},
      {"isel zero", with([](InputParams& p) { p.isel = {0}; }),
       "record 6: isel(1) = 0 lies outside 1..2"},
      {"nblock < 1", with([](InputParams& p) { p.nblock = 0; }),
       "record 16: nblock = 0 must be at least 1"},
      {"nev*nblock > 350", with([](InputParams& p) { p.nev = 100; p.nblock = 4; }),
       "record 16: nev*nblock = 400 exceeds 350"},
      {"nmax < 1", with([](InputParams& p) { p.nmax = 0; }),
       "record 2: nmax = 0 must be at least 1"},
      {"maxlev < 1", with([](InputParams& p) { p.maxlev = -5; }),
       "record 3: maxlev = -5 must be at least 1"},
      {"18*nmax overflows", with([](InputParams& p) { p.nmax = 200000000; }),
       "record 2: nmax = 200000000 is too large: 18*nmax overflows"},
      {"15*maxlev overflows", with([](InputParams& p) { p.maxlev = 200000000; }),
       "record 3: maxlev = 200000000 is too large: 15*maxlev overflows"},
      // npass counts up to 16 outer steps of maxpass passes on a level.
      {"16*maxpass overflows", with([](InputParams& p) { p.maxpass = 134217728; }),
       "record 14: maxpass = 134217728 is too large: a level counts up to 16*maxpass passes; "
       "the largest value allowed is 134217727"},
      // nsweep grows once per outer step: 16 on each of maxlev - 1 = 9
      // refined levels, fewer than the 15*maxlev - 1 dense solves.
      {"nsweep0 grown past 32 bits",
       with([](InputParams& p) { p.nsweep0 = 2147483647; p.maxpass = 0; }),
       "record 15: nsweep0 = 2147483647 is too large: with maxpass = 0 and maxlev = 10 the sweep "
       "count can grow by 144; the largest value allowed is 2147483503"},
      // With many levels the dense solves bound the outer steps: 15*40 - 1.
      {"nsweep0 with many levels",
       with([](InputParams& p) { p.nsweep0 = 2147483100; p.maxlev = 40; }),
       "record 15: nsweep0 = 2147483100 is too large: with maxpass = 4 and maxlev = 40 the sweep "
       "count can grow by 599; the largest value allowed is 2147483048"},
  };
  for (const auto& c : cases) {
    const RunResult r = run_oxlip(c.p.text().c_str(), kDomain.c_str());
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, "oxlip: ./input: " + c.err + "\n") << c.what;
  }
}

// The largest nsweep0 that the run cannot drive past 32 bits is read,
// and so is any nsweep0 when maxpass is negative (nsweep never grows); a
// run that ends on its coarse level uses no sweep.
TEST(InputFile, LargestCountersAreAccepted) {
  struct Case {
    long long maxpass, nsweep0;
  };
  for (const Case c : {Case{0, 2147483503}, Case{-1, 2147483647}, Case{134217727, 2}}) {
    InputParams p;
    p.nstop = 1;
    p.maxpass = c.maxpass;
    p.nsweep0 = c.nsweep0;
    const RunResult r = run_oxlip(p.text().c_str(), kDomain.c_str());
    EXPECT_EQ(r.status, 0) << "maxpass " << c.maxpass << " nsweep0 " << c.nsweep0 << r.err;
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
}  // namespace oxlip::testing
