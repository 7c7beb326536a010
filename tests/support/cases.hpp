// The parameters of the reported cases of tests/driver/cases/.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/run.hpp"

namespace oxlip::testing {

// The parameters of a case's ./input (every real there has its point).
inline InputParams case_params(const std::string& name) {
  std::istringstream in(case_file(name, "input"));
  std::vector<std::string> rec;
  for (std::string l; std::getline(in, l);) rec.push_back(l.substr(0, 10));
  std::size_t k = 0;
  auto i = [&] { return std::stoll(rec.at(k++)); };
  auto r = [&] { return std::stod(rec.at(k++)); };
  InputParams p;
  p.nstop = i(), p.nmax = i(), p.maxlev = i(), p.nev = i(), p.nsel = i();
  p.isel.clear();
  for (long long m = 0; m < p.nsel; ++m) p.isel.push_back(i());
  p.theta = r(), p.iest = i(), p.isolv = i(), p.iout = i(), p.nunif = i();
  p.tolfac = r(), p.finfac = r();
  p.maxpass = i(), p.nsweep0 = i(), p.nblock = i(), p.iprev = i();
  return p;
}

}  // namespace oxlip::testing
