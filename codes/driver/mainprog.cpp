#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <string>

#include "common/arrays.hpp"
#include "common/limits.hpp"
#include "common/stop.hpp"
#include "driver/driver.hpp"
#include "driver/io/recfile.hpp"

namespace oxlip {

namespace {

constexpr std::int64_t kIntMax = std::numeric_limits<i32>::max();

// Rejects the current record of ./input unless `ok`.
void require(const RecordFile& in, bool ok, const std::string& problem) {
  if (!ok) in.reject(problem);
}

std::string named(const char* name, i32 v) { return std::string(name) + " = " + std::to_string(v); }

}  // namespace

int mainprog() {
  // One field per record, in columns 1-10.
  RecordFile in("./input", 10);
  const i32 nstop = in.read_int();
  const i32 nmax = in.read_int();
  // The largest multiple of nmax that the run uses is stkemax = 18*nmax;
  // the refinement's scratch tables need 12*nmax rows.
  require(in, nmax >= 1, named("nmax", nmax) + " must be at least 1");
  require(in, nmax <= kIntMax / 18, named("nmax", nmax) + " is too large: 18*nmax overflows");
  const i32 maxlev = in.read_int();
  require(in, maxlev >= 1, named("maxlev", maxlev) + " must be at least 1");
  require(in, maxlev <= kIntMax / 15, named("maxlev", maxlev) + " is too large: 15*maxlev overflows");
  const i32 nev = in.read_int();
  require(in, nev >= 1, named("nev", nev) + " must be at least 1");
  require(in, nev <= kLdat, named("nev", nev) + " exceeds 350");
  const i32 nsel = in.read_int();
  require(in, nsel >= 0, named("nsel", nsel) + " must not be negative");
  require(in, nsel <= nev, named("nsel", nsel) + " exceeds nev = " + std::to_string(nev));

  Buf<i32> isel(nsel);
  for (i32 k = 1; k <= nsel; ++k) {
    isel(k) = in.read_int();
    require(in, isel(k) >= 1 && isel(k) <= nev,
            "isel(" + std::to_string(k) + ") = " + std::to_string(isel(k)) +
                " lies outside 1.." + std::to_string(nev));
  }
  const double theta = in.read_real(10, 5);
  const i32 iest = in.read_int();
  const i32 isolv = in.read_int();
  const i32 iout = in.read_int();
  const i32 nunif = in.read_int();
  const double tolfac = in.read_real(10, 5);
  const double finfac = in.read_real(10, 5);
  // npass counts the inner passes of a level: up to 16 outer steps of
  // maxpass passes each.
  const i32 maxpass = in.read_int();
  require(in, maxpass <= kIntMax / 16,
          named("maxpass", maxpass) + " is too large: a level counts up to 16*maxpass passes; " +
              "the largest value allowed is " + std::to_string(kIntMax / 16));
  // nsweep grows by one after every outer step that uses all maxpass passes
  // (with maxpass of 0 or more): at most 16 on each refined level, and at
  // most once per dense solve of the 15*maxlev that the run can record.
  const i32 nsweep0 = in.read_int();
  if (maxpass >= 0) {
    const std::int64_t growth = std::min(std::int64_t{16} * (maxlev - 1),
                                         std::int64_t{15} * maxlev - 1);
    require(in, nsweep0 <= kIntMax - growth,
            named("nsweep0", nsweep0) + " is too large: with maxpass = " +
                std::to_string(maxpass) + " and maxlev = " + std::to_string(maxlev) +
                " the sweep count can grow by " + std::to_string(growth) +
                "; the largest value allowed is " + std::to_string(kIntMax - growth));
  }
  const i32 nblock = in.read_int();
  require(in, nblock >= 1, named("nblock", nblock) + " must be at least 1");
  require(in, static_cast<std::int64_t>(nev) * nblock <= kLdat,
          "nev*nblock = " + std::to_string(static_cast<std::int64_t>(nev) * nblock) +
              " exceeds 350");
  const i32 iprev = in.read_int();
  in.close();

  const i32 maxtri = 2 * nmax;
  const i32 maxedge = 3 * nmax;
  const i32 ldsub = nev * nblock;
  const i32 stknmax = 6 * nmax;
  const i32 stkemax = 18 * nmax;

  // A memory failure that reaches here is one of the work arrays, sized
  // from ./input; the curve table and the routines' scratch name their own.
  try {
    main(nstop, nmax, maxedge, maxtri, nev, ldsub, maxlev, nsel, isel.data(), iest, iout, nunif,
         maxpass, nsweep0, nblock, iprev, isolv, stknmax, stkemax, theta, tolfac, finfac);
  } catch (const std::bad_alloc&) {
    file_error("./input", "not enough memory for the work arrays of nmax = " +
                              std::to_string(nmax) + ", maxlev = " + std::to_string(maxlev));
  }
  isel.release();
  return kExitNormal;
}

}  // namespace oxlip
