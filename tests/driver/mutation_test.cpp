// Damaged ./input and ./domain files end the run with a diagnostic, never
// with a crash.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/run.hpp"

namespace oxlip::testing {
namespace {

// Statuses a damaged file may lead to: a normal end, a rejected file, and
// the stops of a readable file's run: a fatal numerical stop (a degenerate
// mesh) and a capacity stop.
const std::set<int> kAllowed = {0, 1, 2, 3};

std::string mutate(const std::string& text, std::mt19937& rng) {
  auto pick = [&](std::size_t n) {
    return static_cast<std::size_t>(std::uniform_int_distribution<std::size_t>(0, n - 1)(rng));
  };
  std::string s = text;
  switch (pick(6)) {
    case 0:  // truncated anywhere
      s.resize(pick(s.size() + 1));
      break;
    case 1:  // random bytes
      for (std::size_t k = 0, n = 1 + pick(8); k < n && !s.empty(); ++k)
        s[pick(s.size())] = static_cast<char>(pick(256));
      break;
    case 2:  // a huge or negative number over some field
    case 3: {
      static const char* numbers[] = {"2147483647", "-2147483648", "-1", "0", "99999999",
                                      "1E308", "-5", "1000000", "3"};
      const std::string num = numbers[pick(sizeof numbers / sizeof *numbers)];
      const std::size_t line = s.empty() ? 0 : s.rfind('\n', pick(s.size()));
      const std::size_t at = line == std::string::npos ? 0 : line + 1;
      const std::size_t col = pick(3) * 10;
      std::string field = std::string(10 - std::min<std::size_t>(10, num.size()), ' ') + num;
      if (at + col <= s.size()) s.replace(at + col, std::min(field.size(), s.size() - at - col), field);
      break;
    }
    case 4: {  // a line deleted
      const std::size_t a = s.rfind('\n', pick(s.size() + 1));
      const std::size_t b = s.find('\n', a == std::string::npos ? 0 : a + 1);
      if (a != std::string::npos && b != std::string::npos) s.erase(a, b - a);
      break;
    }
    default:  // a line doubled
      if (!s.empty()) {
        const std::size_t a = s.find('\n', pick(s.size()));
        if (a != std::string::npos) {
          const std::size_t b = s.find('\n', a + 1);
          if (b != std::string::npos) s.insert(a, s.substr(a, b - a));
        }
      }
  }
  return s;
}

TEST(DamagedFiles, OnlyDiagnosticsNeverCrashes) {
  std::mt19937 rng(20261216);
  const std::string input = InputParams().text();
  const std::string domain = join_records(fan_square_records());
  for (int k = 0; k < 240; ++k) {
    const bool damage_input = k % 2 == 0;
    const std::string in = damage_input ? mutate(input, rng) : input;
    const std::string dom = damage_input ? domain : mutate(domain, rng);
    const RunResult r = run_oxlip(in.c_str(), dom.c_str());
    ASSERT_TRUE(kAllowed.count(r.status)) << "status " << r.status << "\n" << r.err
                                          << "\n--- input\n" << in << "\n--- domain\n" << dom;
    if (r.status == 2) {
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // exactly one line
      EXPECT_EQ(r.err.compare(0, 7, "oxlip: "), 0) << r.err;
    }
  }
}

}  // namespace
}  // namespace oxlip::testing
