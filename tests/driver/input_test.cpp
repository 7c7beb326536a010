// ./input: its records, its failures and the values it may not hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run.hpp"
#include "support/files.hpp"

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

TEST(InputFile, MissingFileIsCreatedAndEndsAtRecordOne) {
  TempDir dir;
  const RunResult r = run_oxlip(dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "oxlip: ./input: end of file at record 1\n");
  EXPECT_TRUE(dir.exists("input"));
  EXPECT_EQ(dir.read("input"), "");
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
